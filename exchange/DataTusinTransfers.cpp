/*
 * Every caller shares one transfers object, created on the first call.
 */
#include "exchange/DataTusinTransfers.h"

ETransferNotBuilt::ETransferNotBuilt()
    : std::runtime_error("この転送処理は組み込まれていません。")
{
}

TDataTusinTransfers& DataTusinTransfers()
{
    static TDataTusinTransfers transfers;
    return transfers;
}
