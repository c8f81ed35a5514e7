#include "dbupdate/TDbUpdateClaim.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "dbupdate/StepDatabase.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

namespace {

// The lock file's name for the database of the kind, this account's own (its user id in the
// name: in a temp folder shared by accounts each claims through a file it owns); empty when
// the database's folder cannot be found.
QString lockName(int kind)
{
    const TSystemDef& sd = SystemDef();
    const QString folder = kind == 0 ? sd.SYSDIR : sd.DataDir;
    if (!DatabaseIsLocal()) {
        const QByteArray key =
            (sd.HOSTNAME + QLatin1Char('\n') + folder + QLatin1Char('\n') + QString::number(kind)).toUtf8();
        return QStringLiteral("qxdataup-%1-%2.lock")
            .arg(::geteuid())
            .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return QStringLiteral("qxdataup-%1-%2-%3-%4.lock").arg(::geteuid()).arg(st.st_dev).arg(st.st_ino).arg(kind);
}

} // namespace

TDbUpdateClaim::~TDbUpdateClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TDbUpdateClaim::Take(int kind)
{
    const QString busy = QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                        "更新が終わってから、もう一度実行して下さい。");
    const TSystemDef& sd = SystemDef();
    fnForceDirectories(sd.TEMPDIR);
    const QString name = lockName(kind);
    const QString path = JoinPath(sd.TEMPDIR, name);
    const QString unproven = QStringLiteral("データベースの更新の排他制御用ファイルを、この利用者のものと確認できないため、"
                                            "データベースの更新を行うことが出来ません。\r%1")
                                 .arg(path);
    if (name.isEmpty())
        return QStringLiteral("データベースのフォルダが見つかりません。\r%1").arg(kind == 0 ? sd.SYSDIR : sd.DataDir);
    // The temp folder: when others may write it, they must not be able to take our file away.
    struct stat dir {};
    if (::stat(QFile::encodeName(sd.TEMPDIR).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode)
        || (dir.st_uid != ::geteuid() && dir.st_uid != 0)
        || !OthersCannotRenameIn(dir))
        return unproven;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return unproven;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !IsOwnPlainFile(opened) || WritableByOthers(opened)) {
        ::close(fd);
        return unproven;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == ENOLCK || error == EOPNOTSUPP) {
            // A file system that gives no locks (an NFS share without its lock service):
            // the run goes on with the check for other attachments alone, which stays.
            ::close(fd);
            WriteErrorLog(QStringLiteral("TDbUpdateClaim.Take"),
                          QStringLiteral("一時フォルダのファイルシステムがファイルのロックに対応していないため、"
                                         "他のプログラムでの同時更新は、データベースの接続の確認だけで防ぎます。%1 (%2)")
                              .arg(path, SystemErrorText(error)));
            return {};
        }
        ::close(fd);
        return error == EWOULDBLOCK ? busy : unproven;
    }
    // The name must still stand for the file locked, or a second run could lock another.
    struct stat named {};
    if (::lstat(encoded.constData(), &named) != 0 || !SameFile(named, opened)) {
        ::close(fd);
        return unproven;
    }
    m_fd = fd;
    return {};
}
