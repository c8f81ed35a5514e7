#include "dbupdate/TDbUpdateClaim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "dbupdate/ProcessClaim.h"
#include "dbupdate/StepDatabase.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

namespace {

const char kFolderName[] = "qxdataup";

// The lock file's name for the database of the kind; empty when the database's folder cannot
// be found.
QString lockName(int kind)
{
    const TSystemDef& sd = SystemDef();
    const QString folder = kind == 0 ? sd.SYSDIR : sd.DataDir;
    if (!DatabaseIsLocal()) {
        const QByteArray key =
            (sd.HOSTNAME + QLatin1Char('\n') + folder + QLatin1Char('\n') + QString::number(kind)).toUtf8();
        return QStringLiteral("qxdataup-%1.lock")
            .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return QStringLiteral("qxdataup-%1-%2-%3.lock").arg(st.st_dev).arg(st.st_ino).arg(kind);
}

// Makes the claims' folder owner-only when missing, whatever the umask: 0, or the errno of why
// it cannot be made (a read-only home, a cache folder under a file or nowhere).
// The folders above are made as a plain mkdir would (the umask decides); 0, or the errno of
// the first that could not be made, the real reason (a read-only disk, not the missing folder
// the next level then finds).
int makeParents(const QByteArray& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) == 0)
        return 0;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0)
        if (const int error = makeParents(path.left(slash)); error != 0)
            return error;
    return ::mkdir(path.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

int makeFolder(const QString& folder)
{
    if (const int error = makeParents(QFile::encodeName(QFileInfo(folder).path())); error != 0)
        return error;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

} // namespace

QString TDbUpdateClaim::Busy()
{
    return QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                          "更新が終わってから、もう一度実行して下さい。");
}

TDbUpdateClaim::TDbUpdateClaim() = default;

TDbUpdateClaim::~TDbUpdateClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TDbUpdateClaim::Folder()
{
    // Not the runtime folder: a desktop session has one and an ssh session, a scheduled job or
    // a service has none, and the account's runs must all meet in one place.
    return JoinPath(UserCacheFolder(), QLatin1String(kFolderName));
}

QString TDbUpdateClaim::Take(int kind)
{
    const TSystemDef& sd = SystemDef();
    const QString name = lockName(kind);
    if (name.isEmpty())
        return QStringLiteral("データベースのフォルダが見つかりません。\r%1").arg(kind == 0 ? sd.SYSDIR : sd.DataDir);
    QString folder = Folder();
    // Where the cache folder cannot be made, the runs of this account meet in its runtime
    // folder instead: the same reason stops every run of it from making the cache folder.
    if (const int error = makeFolder(folder); error != 0) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString fallback = runtime.isEmpty() ? QString() : JoinPath(runtime, QLatin1String(kFolderName));
        if (fallback.isEmpty() || makeFolder(fallback) != 0)
            return QStringLiteral("データベースの更新の排他制御用フォルダを作成できないため、"
                                  "データベースの更新を行うことが出来ません。\r%1\r%2")
                .arg(folder, SystemErrorText(error));
        folder = fallback;
    }
    const int dirFd = OpenOwnFolder(folder);
    if (dirFd < 0)
        return QStringLiteral("データベースの更新の排他制御用フォルダが、この利用者のものでないか、他の利用者も書き込めるため、"
                              "データベースの更新を行うことが出来ません。\r%1\r"
                              "このフォルダを削除するか、この利用者だけが書き込めるようにしてから、もう一度実行して下さい。")
            .arg(folder);
    struct CloseAtEnd { int fd; ~CloseAtEnd() { ::close(fd); } } closeDir{dirFd};
    const QString path = JoinPath(folder, name);
    const QString unusable = QStringLiteral("データベースの更新の排他制御用ファイルを使えないため、"
                                            "データベースの更新を行うことが出来ません。\r%1\r%2\r"
                                            "このファイルを削除してから、もう一度実行して下さい。");
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(dirFd, encoded.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return unusable.arg(path, SystemErrorText(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !IsOwnPlainFile(opened)) {
        ::close(fd);
        return unusable.arg(path, QStringLiteral("この利用者の通常のファイルではありません。"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Busy();
        if (error != ENOLCK && error != EOPNOTSUPP)
            return unusable.arg(path, SystemErrorText(error));
        // A file system that gives no locks (an NFS share without its lock service).
        if (const QString reason = ProcessClaim::UnjudgedReason(); !reason.isEmpty())
            return unusable.arg(path, reason);
        auto claim = std::make_unique<ProcessClaim>();
        QString holder;
        switch (claim->Take(dirFd, name, holder)) {
        case ProcessClaim::Outcome::Taken:
            m_withoutLocks = std::move(claim);
            return {};
        case ProcessClaim::Outcome::Held:
            return Busy() + QStringLiteral("\r更新中のプログラムがないのにこの表示が続く場合は、次のファイルを削除してから、"
                                           "もう一度実行して下さい。\r%1")
                                .arg(JoinPath(folder, holder));
        case ProcessClaim::Outcome::Failed:
            break;
        }
        return unusable.arg(folder, SystemErrorText(errno));
    }
    m_fd = fd;
    return {};
}
