#include "dbupdate/TDbUpdateRunRecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "dbupdate/ProcessClaim.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "platform/text/ProcessIdentity.h"

namespace {

const char kRecordName[] = "dataup.run";
const char kBackupName[] = "dataup.fbk";
// Where the folder's file system gives no locks: the file that names the run's process.
const char kProcessName[] = "dataup.pid";

bool lockless(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

// Holds the folder open as fd for this run: its flock, else the file naming this process. 0, or
// the errno of the failure; ENOENT when a run that cleared dead folders took it away meanwhile.
int holdFolder(int fd)
{
    // wait: this run's own folder; other runs only try it without waiting
    if (::flock(fd, LOCK_EX) != 0) {
        if (!lockless(errno))
            return errno;
        if (!ProcessClaim::UnjudgedReason().isEmpty())
            return ENOLCK; // a name no other run could judge cannot stand for a lock
        const QByteArray self = ProcessIdentity::This().Text().toLatin1();
        const int file = ::openat(fd, kProcessName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            return errno;
        const bool written = ::write(file, self.constData(), size_t(self.size())) == self.size();
        const int error = errno;
        if (::close(file) != 0 || !written) {
            ::unlinkat(fd, kProcessName, 0);
            return written ? EIO : error;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    return st.st_nlink == 0 ? ENOENT : 0;
}

} // namespace

QString TDbUpdateRunRecord::MakeFolder()
{
    const TSystemDef& sd = SystemDef();
    fnForceDirectories(sd.TEMPDIR);
    Folder.clear();
    Hold.reset();
    int error = 0;
    // A run clearing dead folders may take a new one away before it is held: then once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray name = QFile::encodeName(JoinPath(sd.TEMPDIR, QStringLiteral("dataup-XXXXXX")));
        if (!::mkdtemp(name.data())) {
            error = errno;
            break;
        }
        // The folder made is the one held: its identity is proven before anything goes in it,
        // and from here on the run reaches it only through its hold (heldPath).
        struct stat made {};
        const bool found = ::lstat(name.constData(), &made) == 0;
        const int fd = found ? OpenOwnFolder(QFile::decodeName(name)) : -1;
        struct stat opened {};
        if (!found || fd < 0)
            error = errno;
        else if (::fstat(fd, &opened) != 0 || opened.st_dev != made.st_dev || opened.st_ino != made.st_ino)
            error = EEXIST;
        else
            error = holdFolder(fd);
        if (error == 0) {
            Folder = QFile::decodeName(name);
            Hold = std::shared_ptr<const int>(new int(fd), [](const int* held) {
                ::unlinkat(*held, kProcessName, 0); // a folder without locks is let go as well
                ::close(*held);
                delete held;
            });
            return {};
        }
        if (fd >= 0) {
            ::unlinkat(fd, kProcessName, 0);
            ::close(fd);
        }
        if (error != EEXIST) // a folder put in its place is not the run's to remove
            ::rmdir(name.constData());
        if (error != ENOENT)
            break;
    }
    const QString unjudged = error == ENOLCK ? ProcessClaim::UnjudgedReason() : QString();
    return QStringLiteral("データベースの更新の作業用フォルダを作成できないため、データベースの更新を行うことが出来ません。\r"
                          "%1\r%2")
        .arg(JoinPath(sd.TEMPDIR, QStringLiteral("dataup-*")), unjudged.isEmpty() ? SystemErrorText(error) : unjudged);
}

namespace {

// The bytes of the file naming a run's process in the folder: false when there is none; a file
// that is no plain file of this account's own reads as empty (it names no process).
bool readProcessFile(int folderFd, QByteArray& text)
{
    text.clear();
    const int file = ::openat(folderFd, kProcessName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return errno != ENOENT;
    struct stat st {};
    char bytes[256] = {};
    const ssize_t got = ::fstat(file, &st) == 0 && IsOwnPlainFile(st) ? ::read(file, bytes, sizeof bytes - 1) : -1;
    ::close(file);
    if (got > 0)
        text = QByteArray(bytes, int(got));
    return true;
}

} // namespace

TDbUpdateRunRecord::RunState TDbUpdateRunRecord::StateOf(int folderFd, QByteArray* named)
{
    if (::flock(folderFd, LOCK_EX | LOCK_NB) != 0 && !lockless(errno))
        return RunState::Live; // held by its run
    // Whether or not this process gets locks there, a run that got none names its process.
    QByteArray text;
    if (!readProcessFile(folderFd, text))
        return RunState::Gone; // none: the run let it go, or never held it
    ProcessIdentity process;
    const bool read = ProcessIdentity::FromText(QString::fromLatin1(text), process);
    if (read && process.IsGone())
        return RunState::Gone;
    if (read && process.IsRunning())
        return RunState::Live;
    // A file that names no process, or one this computer cannot judge, proves nothing either way.
    if (named)
        *named = text;
    return RunState::Unproven;
}

QString TDbUpdateRunRecord::ShownProcessFile() const
{
    return JoinPath(Folder, QLatin1String(kProcessName));
}

bool TDbUpdateRunRecord::ReleaseProcessFile(int folderFd, const QByteArray& named)
{
    QByteArray now;
    return readProcessFile(folderFd, now) && now == named && ::unlinkat(folderFd, kProcessName, 0) == 0;
}

QString TDbUpdateRunRecord::heldPath(const char* name) const
{
    // Through this process's descriptor of the folder, which a child it starts (or the engine's
    // server on this computer) reaches as well: a folder renamed away and replaced under its name
    // is still the one reached. The process is named as /proc itself names it (its link "self"):
    // in a process-id namespace without a /proc of its own, getpid() is another process's id there.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self"));
    if (Hold && !self.isEmpty())
        return QStringLiteral("%1/fd/%2/%3").arg(self).arg(*Hold).arg(QLatin1String(name));
    return JoinPath(Folder, QLatin1String(name));
}

QString TDbUpdateRunRecord::File() const
{
    return heldPath(kRecordName);
}

QString TDbUpdateRunRecord::BackupFile() const
{
    return heldPath(kBackupName);
}

QString TDbUpdateRunRecord::ShownFile() const
{
    return JoinPath(Folder, QLatin1String(kRecordName));
}

QString TDbUpdateRunRecord::ShownBackupFile() const
{
    return JoinPath(Folder, QLatin1String(kBackupName));
}

bool TDbUpdateRunRecord::namesHeldFolder() const
{
    if (!Hold)
        return true;
    struct stat named {};
    struct stat held {};
    return ::lstat(QFile::encodeName(Folder).constData(), &named) == 0 && ::fstat(*Hold, &held) == 0
           && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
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

bool TDbUpdateRunRecord::Read(const QString& folder, TDbUpdateRunRecord& record, const QString& name,
                              std::shared_ptr<const int> hold)
{
    record = {};
    record.Folder = folder;
    record.Hold = std::move(hold);
    const QString file = record.heldPath(name.isEmpty() ? kRecordName : QFile::encodeName(name).constData());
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
    QFile::remove(heldPath(kProcessName));
    // Only when nothing else is left in it, and only the run's own folder, not one put under its name.
    if (namesHeldFolder())
        QDir().rmdir(Folder);
}

QString TDbUpdateRunRecord::SetAside() const
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QByteArray name = QStringLiteral("dataup-%1.run").arg(time).toLatin1();
    return QFile::rename(File(), heldPath(name.constData())) ? JoinPath(Folder, QLatin1String(name)) : QString();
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
    const QSet<QString> leftBeforeRecord = {QLatin1String(kBackupName), QLatin1String(kProcessName)};
    // Only a backup and the run's process, nothing else (a record, set aside or not, or
    // something else is not a run cut before its record).
    const auto cutBeforeRecord = [&](const QString& folder) {
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        return leftBeforeRecord.contains(QSet<QString>(entries.begin(), entries.end()));
    };
    for (const QString& name : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = temp.filePath(name);
        if (!cutBeforeRecord(folder))
            continue;
        FaultPause("run-folder-listed");
        const int fd = OpenOwnFolder(folder);
        if (fd < 0)
            continue;
        // Listed again once the hold is had: a run that wrote its record between the first
        // look and the hold is not cut. A backup that is not a plain file of this account's own
        // with one name is left with its folder.
        if (RunGone(fd) && cutBeforeRecord(folder)) {
            for (const char* file : {kBackupName, kProcessName}) {
                struct stat st {};
                if (::fstatat(fd, file, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnPlainFile(st))
                    ::unlinkat(fd, file, 0);
            }
            ::rmdir(QFile::encodeName(folder).constData());
        }
        ::close(fd);
    }
}
