#include "dbupdate/TDbUpdateRunRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QUuid>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"

namespace {

const char kRecordName[] = "dataup.run";
const char kBackupName[] = "dataup.fbk";

} // namespace

bool TDbUpdateRunRecord::MakeFolder()
{
    const TSystemDef& sd = SystemDef();
    fnForceDirectories(sd.TEMPDIR);
    Folder.clear();
    Hold.reset();
    QByteArray name = QFile::encodeName(JoinPath(sd.TEMPDIR, QStringLiteral("dataup-XXXXXX")));
    if (!::mkdtemp(name.data()))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // Taken at once; a run that clears dead folders may hold it for a moment, and may have
    // removed the folder, which then is made anew by the next run.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        if (fd >= 0)
            ::close(fd);
        ::rmdir(name.constData());
        return false;
    }
    Folder = QFile::decodeName(name);
    Hold = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    return true;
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
        QStringLiteral("OBJECTS=") + Identity.Objects,
        QStringLiteral("START=") + StartVersion.Text(),
        QStringLiteral("TARGET=") + TargetVersion.Text(),
        QStringLiteral("TOKEN=") + Identity.Token,
        QStringLiteral("BEGUN=") + Begun.Text(),
    };
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    AtomicFile f(File(), 0600);
    f.Write(text.constData(), static_cast<size_t>(text.size()));
    f.Commit();
}

bool TDbUpdateRunRecord::Read(const QString& folder, TDbUpdateRunRecord& record, const QString& name)
{
    record = {};
    record.Folder = folder;
    const QString file = name.isEmpty() ? record.File() : JoinPath(folder, name);
    // Never waiting on something that is not a plain file; who owns it is judged elsewhere.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    record.Identity.Objects = values.value(QStringLiteral("OBJECTS"));
    record.Identity.Token = values.value(QStringLiteral("TOKEN"));
    record.Earlier = !values.contains(QStringLiteral("TOKEN")) && !values.contains(QStringLiteral("BEGUN"));
    return kindOk && deviceOk && inodeOk && !record.DatabaseFile.isEmpty() && !record.Identity.Created.isEmpty()
           && (record.Earlier || !record.Identity.Token.isEmpty())
           && TDbVersion::FromText(values.value(QStringLiteral("START")), record.StartVersion)
           && TDbVersion::FromText(values.value(QStringLiteral("TARGET")), record.TargetVersion)
           && (record.Earlier || TDbVersion::FromText(values.value(QStringLiteral("BEGUN")), record.Begun));
}

QString TDbUpdateRunRecord::NewToken()
{
    return QStringLiteral("QXDATAUP%1").arg(QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()));
}

bool TDbUpdateRunRecord::IsRunOf(const TDbIdentity& identity) const
{
    return !Earlier && Identity.Token == identity.Token;
}

bool TDbUpdateRunRecord::NamesFile(const TDbIdentity& identity, const QString& host, const QString& databaseFile) const
{
    if (Identity.Device != 0 || identity.Device != 0)
        return Identity.Device == identity.Device && Identity.Inode == identity.Inode;
    return Host == host && DatabaseFile == databaseFile;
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

QStringList TDbUpdateRunRecord::SetAsideNames(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("dataup-*.run")}, QDir::Files | QDir::System | QDir::Hidden);
}

void TDbUpdateRunRecord::RemoveWithSetAside() const
{
    for (const QString& name : SetAsideNames(Folder))
        QFile::remove(JoinPath(Folder, name));
    Remove();
}

void TDbUpdateRunRecord::RemoveCutBeforeRecord(const QString& tempFolder)
{
    const QDir temp(tempFolder);
    for (const QString& name : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = temp.filePath(name);
        if (!IsOwnFolder(folder))
            continue;
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (!entries.isEmpty() && entries != QStringList{QLatin1String(kBackupName)})
            continue; // a record, set aside or not, or something else: not a run cut before its record
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat backup {};
        // Held: its run is alive. A backup that is not a plain file of this account's own with
        // one name is left with its folder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && IsOwnFolder(held, fd)
            && (entries.isEmpty()
                || (::fstatat(fd, kBackupName, &backup, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnPlainFile(backup)
                    && ::unlinkat(fd, kBackupName, 0) == 0)))
            ::rmdir(QFile::encodeName(folder).constData());
        ::close(fd);
    }
}
