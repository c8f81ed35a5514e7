#include "dbupdate/TDbUpdateRunRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"

namespace {

const char kRecordName[] = "dataup.run";
const char kBackupName[] = "dataup.fbk";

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

QString TDbUpdateRunRecord::MakeFolder()
{
    const TSystemDef& sd = SystemDef();
    fnForceDirectories(sd.TEMPDIR);
    QByteArray name = QFile::encodeName(JoinPath(sd.TEMPDIR, QStringLiteral("dataup-XXXXXX")));
    return ::mkdtemp(name.data()) ? QFile::decodeName(name) : QString();
}

QString TDbUpdateRunRecord::File() const
{
    return JoinPath(Folder, QLatin1String(kRecordName));
}

QString TDbUpdateRunRecord::BackupFile() const
{
    return JoinPath(Folder, QLatin1String(kBackupName));
}

void TDbUpdateRunRecord::Write() const
{
    const QStringList lines = {
        QStringLiteral("KIND=%1").arg(Kind),
        QStringLiteral("SERVER=%1").arg(Server ? 1 : 0),
        QStringLiteral("HOST=") + Host,
        QStringLiteral("DATABASE=") + DatabaseFile,
        QStringLiteral("CREATED=") + Identity.Created,
        QStringLiteral("DEVICE=%1").arg(Identity.Device),
        QStringLiteral("INODE=%1").arg(Identity.Inode),
        QStringLiteral("USEMYNUMBER=%1").arg(UseMyNumber),
        QStringLiteral("START=") + StartVersion.Text(),
        QStringLiteral("TARGET=") + TargetVersion.Text(),
    };
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    AtomicFile f(File(), 0600);
    f.Write(text.constData(), static_cast<size_t>(text.size()));
    f.Commit();
}

bool TDbUpdateRunRecord::Read(const QString& folder, TDbUpdateRunRecord& record)
{
    record = {};
    record.Folder = folder;
    // Never waiting on something that is not a plain file; who owns it is judged elsewhere.
    const int fd = ::open(QFile::encodeName(record.File()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray text(64 * 1024, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::read(fd, text.data(), static_cast<size_t>(text.size()));
    ::close(fd);
    if (got < 0)
        return false;
    text.truncate(static_cast<int>(got));
    QMap<QString, QString> values;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    bool kindOk = false, deviceOk = false, inodeOk = false;
    record.Kind = values.value(QStringLiteral("KIND")).toInt(&kindOk);
    record.Server = values.value(QStringLiteral("SERVER")) == QLatin1String("1");
    record.Host = values.value(QStringLiteral("HOST"));
    record.DatabaseFile = values.value(QStringLiteral("DATABASE"));
    record.Identity.Created = values.value(QStringLiteral("CREATED"));
    record.Identity.Device = values.value(QStringLiteral("DEVICE")).toULongLong(&deviceOk);
    record.Identity.Inode = values.value(QStringLiteral("INODE")).toULongLong(&inodeOk);
    record.UseMyNumber = values.value(QStringLiteral("USEMYNUMBER")).toInt();
    return kindOk && deviceOk && inodeOk && !record.DatabaseFile.isEmpty() && !record.Identity.Created.isEmpty()
           && parseVersion(values.value(QStringLiteral("START")), record.StartVersion)
           && parseVersion(values.value(QStringLiteral("TARGET")), record.TargetVersion);
}

bool TDbUpdateRunRecord::Names(int kind, const QString& host, const QString& databaseFile) const
{
    return Kind == kind && Host == host && DatabaseFile == databaseFile;
}

bool TDbUpdateRunRecord::Matches(const TDbIdentity& identity) const
{
    return Identity.Created == identity.Created && Identity.Device == identity.Device
           && Identity.Inode == identity.Inode;
}

void TDbUpdateRunRecord::Remove() const
{
    // The backup goes first: a run cut in between leaves a record without a backup at its
    // target, which the next run removes.
    QFile::remove(BackupFile());
    QFile::remove(File());
    QDir().rmdir(Folder); // only when nothing else is left in it
}

QString TDbUpdateRunRecord::SetAside() const
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString aside = JoinPath(Folder, QStringLiteral("dataup-%1.run").arg(time));
    return QFile::rename(File(), aside) ? aside : QString();
}
