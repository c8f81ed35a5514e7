/*
 * Holds the one table of replaceable transfer routines, filled on construction with calls that
 * forward to the form or to the free cloud upload.
 */
#include "exchange/datatusin/DataTusinTransfers.h"

#include "exchange/datatusin/TFtpWebDbSqlDump.h"
#include "exchange/datatusin/TfmDataTusin.h"

ETransferNotBuilt::ETransferNotBuilt()
    : std::runtime_error("この転送処理は組み込まれていません。")
{
}

TDataTusinTransfers& DataTusinTransfers()
{
    // Built on the first call, so it does not depend on the initialisation order of other globals.
    static TDataTusinTransfers transfers;
    return transfers;
}

// CashBookVersionUpOpen stays empty here, and calling an empty std::function throws, so test it
// first.
TDataTusinTransfers::TDataTusinTransfers()
    : SendData([](TfmDataTusin& form) { return form.SendData(); })
    , ReceiveData([](TfmDataTusin& form) { return form.ReceiveData(); })
    , SendCashBook([](TfmDataTusin& form) { return form.SendCashBook(); })
    , ReceiveCashBook([](TfmDataTusin& form, int entry) { return form.ReceiveCashBook(entry); })
    , SendToCloud([](TfmDataTusin& form) { return ::SendToCloud(form); })
{
}
