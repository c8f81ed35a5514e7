// TBackupRestoreThread: the zone block at the end of a backup file.
//
// The block is found only in the file's last 512 bytes: a marker that happens to stand in
// the database's own data further up is never taken for it, and a cut never shortens the
// backup itself.

#include "core/TBackupRestoreThread.h"

#include <QFile>
#include <QStringList>

#include "core/FileUtils.h"
#include "platform/text/Cp932.h"

namespace {

const QByteArray kMarker = QByteArrayLiteral("## TalvineZone");
constexpr qint64 kZoneWindow = 512;

int intValue(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

void TBackupRestoreThread::ClearZoneInfo()
{
    SHOUGOU.clear();
    KISHU.clear();
    KIMATU.clear();
    SIWAKE = 0;
    TOTALSIWAKE = 0;
    DATAVARSION.clear();
    GASSAN = 0;
    USEMYNUMBER = 0;
}

bool TBackupRestoreThread::ReadZoneInfo(const QString& backupFile, bool cut)
{
    ClearZoneInfo();
    QFile file(backupFile);
    if (!file.open(cut ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 windowStart = size > kZoneWindow ? size - kZoneWindow : 0;
    if (!file.seek(windowStart))
        return false;
    const QByteArray window = file.read(kZoneWindow);
    const qsizetype at = window.indexOf(kMarker);
    const qint64 offset = at < 0 ? -1 : windowStart + at;
    if (offset <= 0) // none, or the file is nothing but the block
        return false;
    const QStringList lines = Cp932::ToUnicode(window.mid(at)).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (name == QLatin1String("SHOUGOU"))
            SHOUGOU = value;
        else if (name == QLatin1String("KISHU"))
            KISHU = value;
        else if (name == QLatin1String("KIMATU"))
            KIMATU = value;
        else if (name == QLatin1String("SIWAKE"))
            SIWAKE = intValue(value);
        else if (name == QLatin1String("TOTALSIWAKE"))
            TOTALSIWAKE = intValue(value);
        else if (name == QLatin1String("DATAVARSION"))
            DATAVARSION = value;
        else if (name == QLatin1String("GASSAN"))
            GASSAN = intValue(value);
        else if (name == QLatin1String("USEMYNUMBER"))
            USEMYNUMBER = intValue(value);
    }
    // gate: the zone record cut from the end of a backup file, never a data set's file
    if (cut && !file.resize(offset))
        return false;
    return !SHOUGOU.isEmpty();
}

bool TBackupRestoreThread::WriteZoneInfo(const QString& backupFile)
{
    if (SHOUGOU.isEmpty())
        return true;
    const QStringList lines = {
        QString::fromLatin1(kMarker),
        QStringLiteral("SHOUGOU=") + SHOUGOU,
        QStringLiteral("KISHU=") + KISHU,
        QStringLiteral("KIMATU=") + KIMATU,
        QStringLiteral("SIWAKE=%1").arg(SIWAKE),
        QStringLiteral("TOTALSIWAKE=%1").arg(TOTALSIWAKE),
        QStringLiteral("DATAVARSION=") + DATAVARSION,
        QStringLiteral("GASSAN=%1").arg(GASSAN),
        QStringLiteral("USEMYNUMBER=%1").arg(USEMYNUMBER),
    };
    return fnAppendTextToFile(backupFile, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}
