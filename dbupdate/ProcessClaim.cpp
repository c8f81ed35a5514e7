/*
 * Claims a name by creating a file first and listing the folder only afterwards, so overlapping
 * claimants cannot miss each other, though both may then back off. The process identity in each
 * file name lets a later claimant clear away what an ended process left. A successful Take keeps
 * the file's name and a folder descriptor in the object, from which the destructor removes the
 * file.
 */
#include "dbupdate/ProcessClaim.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/text/ProcessIdentity.h"

ProcessClaim::~ProcessClaim()
{
    // Still -1 unless Take ended in Taken, so a refused claim removes nothing here.
    if (m_folderFd < 0)
        return;
    ::unlinkat(m_folderFd, m_own.constData(), 0);
    ::close(m_folderFd);
}

QString ProcessClaim::UnjudgedReason()
{
    if (ProcessIdentity::This().CanBeJudged())
        return {};
    return QStringLiteral("このフォルダではファイルのロックが使えず、このプログラムからはコンピュータの起動の識別"
                          "（/proc/sys/kernel/random/boot_id）または処理の開始時刻が読めないため、"
                          "処理中のプログラムを確かめられません。ロックの使えるフォルダを一時フォルダにするか、"
                          "/proc を制限なしで使える環境で実行して下さい。");
}

QString ProcessClaim::FileName(const QString& name, const ProcessIdentity& process)
{
    return name + QLatin1Char('.') + process.Text();
}

ProcessClaim::Outcome ProcessClaim::Take(int folderFd, const QString& name, QString& holder)
{
    const QByteArray own = QFile::encodeName(FileName(name, ProcessIdentity::This()));
    // O_EXCL makes a second claim of the same name by this process end as Failed with EEXIST, not
    // as Held.
    const int fd = ::openat(folderFd, own.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome::Failed;
    ::close(fd);
    // Opened anew because closedir closes the descriptor it was given, and folderFd belongs to the
    // caller.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listFd >= 0)
            ::close(listFd);
        ::unlinkat(folderFd, own.constData(), 0);
        // The clean-up calls may overwrite errno, which the caller reads as the reason.
        errno = error;
        return Outcome::Failed;
    }
    // Every claimant's file that stood while this one was made is read below.
    const QString prefix = name + QLatin1Char('.');
    holder.clear();
    while (const dirent* entry = ::readdir(dir)) {
        const QString other = QFile::decodeName(entry->d_name);
        if (QFile::encodeName(other) == own || !other.startsWith(prefix))
            continue;
        // A name that tells no process (written by hand, or by an earlier build) holds until
        // it is removed, as the operator is told.
        ProcessIdentity process;
        if (ProcessIdentity::FromText(other.mid(prefix.size()), process) && process.IsGone())
            ::unlinkat(folderFd, entry->d_name, 0);
        else if (holder.isEmpty())
            holder = other;
    }
    ::closedir(dir);
    if (!holder.isEmpty()) {
        ::unlinkat(folderFd, own.constData(), 0);
        return Outcome::Held;
    }
    // A duplicate of its own lets the destructor remove the file even after the caller has closed
    // folderFd.
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0) { // it could not be removed at the end
        const int error = errno;
        ::unlinkat(folderFd, own.constData(), 0);
        errno = error;
        return Outcome::Failed;
    }
    m_own = own;
    return Outcome::Taken;
}
