#include "dbupdate/TDbUpdateRunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"

namespace {

const char kRecordName[] = "dataup.run";

QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
}

QString bootId()
{
    return QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

// Field 22 of /proc/<pid>/stat (after the name in parentheses, which may hold blanks); 0
// when the process does not exist.
quint64 processStart(qint64 pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toULongLong() : 0; // fields from the state (3rd) on
}

bool parseVersion(const QString& text, TDbVersion& v)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    bool a = false, b = false, c = false;
    v = {parts[0].toInt(&a), parts[1].toInt(&b), parts[2].toInt(&c)};
    return a && b && c;
}

} // namespace

QString TDbUpdateRunRecord::FileIn(const QString& folder)
{
    return JoinPath(folder, QLatin1String(kRecordName));
}

void TDbUpdateRunRecord::Write(const QString& path)
{
    Pid = ::getpid();
    PidStart = processStart(Pid);
    BootId = bootId();
    Path = path;
    const QStringList lines = {
        QStringLiteral("KIND=%1").arg(Kind),
        QStringLiteral("SERVER=%1").arg(Server ? 1 : 0),
        QStringLiteral("HOST=") + Host,
        QStringLiteral("DATABASE=") + DatabaseFile,
        QStringLiteral("BACKUP=") + BackupFile,
        QStringLiteral("USEMYNUMBER=%1").arg(UseMyNumber),
        QStringLiteral("START=") + StartVersion.Text(),
        QStringLiteral("TARGET=") + TargetVersion.Text(),
        QStringLiteral("PID=%1").arg(Pid),
        QStringLiteral("PIDSTART=%1").arg(PidStart),
        QStringLiteral("BOOT=") + BootId,
    };
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    AtomicFile f(path, 0600);
    f.Write(text.constData(), static_cast<size_t>(text.size()));
    f.Commit();
}

void TDbUpdateRunRecord::Remove() const
{
    QFile::remove(Path);
    QDir().rmdir(QFileInfo(Path).path()); // only when nothing else is left in it
}

bool TDbUpdateRunRecord::read(const QString& path, TDbUpdateRunRecord& record)
{
    QMap<QString, QString> values;
    for (const QByteArray& line : readSmallFile(path).split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    bool kindOk = false, pidOk = false;
    record.Kind = values.value(QStringLiteral("KIND")).toInt(&kindOk);
    record.Server = values.value(QStringLiteral("SERVER")) == QLatin1String("1");
    record.Host = values.value(QStringLiteral("HOST"));
    record.DatabaseFile = values.value(QStringLiteral("DATABASE"));
    record.BackupFile = values.value(QStringLiteral("BACKUP"));
    record.UseMyNumber = values.value(QStringLiteral("USEMYNUMBER")).toInt();
    record.Pid = values.value(QStringLiteral("PID")).toLongLong(&pidOk);
    record.PidStart = values.value(QStringLiteral("PIDSTART")).toULongLong();
    record.BootId = values.value(QStringLiteral("BOOT"));
    record.Path = path;
    return kindOk && pidOk && !record.DatabaseFile.isEmpty() && !record.BackupFile.isEmpty()
           && parseVersion(values.value(QStringLiteral("START")), record.StartVersion)
           && parseVersion(values.value(QStringLiteral("TARGET")), record.TargetVersion);
}

bool TDbUpdateRunRecord::runUnderWay() const
{
    if (Pid == ::getpid())
        return false; // this process runs one version-up at a time, and is not in one now
    return BootId == bootId() && PidStart != 0 && processStart(Pid) == PidStart;
}

std::vector<TDbUpdateRunRecord> TDbUpdateRunRecord::FindUnfinished(int kind, const QString& host,
                                                                   const QString& databaseFile)
{
    std::vector<TDbUpdateRunRecord> found;
    const QDir temp(SystemDef().TEMPDIR);
    for (const QString& folder : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        TDbUpdateRunRecord record;
        const QString path = FileIn(temp.filePath(folder));
        if (!QFileInfo::exists(path) || !read(path, record))
            continue;
        if (record.Kind == kind && record.Host == host && record.DatabaseFile == databaseFile && !record.runUnderWay())
            found.push_back(record);
    }
    return found;
}
