/*
 * Turns a catalogue row into the folder its data has on this computer, and answers a few small
 * lookups on codes and table names. DataPathOf does the work and MakeDataPath only stores its
 * result in the row.
 */
#include "core/TDataListRec.h"

#include <iterator>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"

namespace {

QString folderNumber(int rec)
{
    return QStringLiteral("%1").arg(rec, 4, 10, QLatin1Char('0'));
}

} // namespace

QString DataPathOf(const TDataListRec& rec)
{
    const QString pasName = fnExcludeBackslash(rec.PASNAME);
    if (rec.NETDRIVE != 1 || rec.PASNAME.isEmpty())
        return pasName;
    const QString working = JoinPath(SystemDef().SYSDIR, folderNumber(rec.REC));
    // With REC 12, a parent gets SYSDIR/0012; a child whose stored path ends in 03 gets
    // SYSDIR/0012/03.
    if (IsParentKind(rec.GASSAN))
        return working;
    // Stored paths may still carry the suite's "\" separators.
    const QString lastPart = ToHostPath(pasName).section(QLatin1Char('/'), -1);
    return JoinPath(working, lastPart);
}

void MakeDataPath(TDataListRec& rec)
{
    rec.DATAPATH = DataPathOf(rec);
}

void fnGetDataStatusText(int code, QString& text)
{
    static const QString kTexts[] = {
        QStringLiteral("－"), QStringLiteral("－"), QStringLiteral("使用中"), QStringLiteral("データロック中"),
        QStringLiteral("保存中"), QStringLiteral("復元中"), QStringLiteral("コピー中"), QStringLiteral("貼り付け中"),
        QStringLiteral("削除中"), QStringLiteral("新規作成中"), QStringLiteral("破損"),
    };
    if (code >= 0 && code < static_cast<int>(std::size(kTexts)))
        text = kTexts[code];
    else
        text = QStringLiteral("状態不明");
}

int32_t LoginCodeOfOpNo(int32_t opNo, int32_t groupId)
{
    if (groupId == 0)
        return opNo;
    // Number 30012 in group 3 gives 30012 % 30000 = 12.
    return opNo % (groupId * 10000);
}

QString CatalogueTableOfFolder(const QString& folder)
{
    // The slashes on both sides keep a folder such as /mydata/ from matching; upper-casing lets
    // /data/ match.
    return folder.toUpper().contains(QStringLiteral("/DATA/")) ? QStringLiteral("DATALIST") : QStringLiteral("DATALIST_EX");
}
