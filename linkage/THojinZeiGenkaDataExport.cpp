/*
 * Runs the asset maker on the given document and turns its two failure states into exceptions, so
 * a normal return means that neither state came back.
 */
#include "linkage/THojinZeiGenkaDataExport.h"

#include "linkage/EDataExportError.h"
#include "linkage/THojinZeiGenka19DataMake.h"
#include "core/TACCINF.h"
#include "core/TDM.h"

void THojinZeiGenkaDataExport::Export(TXmlSaveDoc& doc)
{
    THojinZeiGenka19DataMake maker(dm().IBTransactionDAT, AccInf());
    const int status = maker.Make(doc);
    if (status == THojinZeiGenka19DataMake::stNoAsset)
        throw EDataExportError(QStringLiteral("対象の減価償却資産が登録されていません。"), 16, {});
    if (status == THojinZeiGenka19DataMake::stFailed)
        throw EDataExportError(QStringLiteral("減価償却資産の取得に失敗しました。"), 7, {});
}
