#include "core/ShareClaim.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/RunStamp.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/TempFileName.h"

namespace {

constexpr char kClaimName[] = ".qxshare-claim";

// The run the claim in the folder names; false when there is none (ENOENT) or it cannot be read.
bool readClaim(int dirFd, QString& run, struct stat& st)
{
    const int fd = ::openat(dirFd, kClaimName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[256];
    const ssize_t got = ::fstat(fd, &st) == 0 ? ::read(fd, text, sizeof text) : -1;
    const int err = errno;
    ::close(fd);
    if (got < 0) {
        errno = err;
        return false;
    }
    run = QString::fromLatin1(text, got);
    return true;
}

// Removes the claim in the folder when its run is proven gone; true when no claim is left there.
// Two runs may judge the same gone claim at once: the claim is first moved aside under a name of
// this run's, and put back when what was moved is no longer the claim that was judged (the other
// run removed it and claimed anew in between).
bool removeGoneClaim(int dirFd)
{
    QString run;
    struct stat judged {};
    if (!readClaim(dirFd, run, judged))
        return errno == ENOENT;
    if (!RunStampEnded(run))
        return false;
    std::string aside;
    const int placeholder = MakeLockedTempFileAt(dirFd, aside);
    if (placeholder < 0)
        return false;
    ::close(placeholder);
    if (::renameat(dirFd, kClaimName, dirFd, aside.c_str()) != 0) {
        const bool gone = errno == ENOENT;
        ::unlinkat(dirFd, aside.c_str(), 0);
        return gone;
    }
    struct stat moved {};
    const bool same = ::fstatat(dirFd, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(moved, judged);
    if (!same)
        ::linkat(dirFd, aside.c_str(), dirFd, kClaimName, 0);
    ::unlinkat(dirFd, aside.c_str(), 0);
    return same;
}

} // namespace

ShareClaim::ShareClaim(const QString& sharedFolder)
{
    m_dirFd = ::open(QFile::encodeName(sharedFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_dirFd < 0) {
        m_error = errno;
        return;
    }
    // Written whole before it takes the claim's name, so that a claim is never seen without its run.
    std::string prepared;
    const int fd = MakeLockedTempFileAt(m_dirFd, prepared);
    if (fd < 0) {
        m_error = errno;
        return;
    }
    const QByteArray run = ThisRunStamp().toLatin1();
    if (::write(fd, run.constData(), size_t(run.size())) != run.size() || ::fsync(fd) != 0) {
        m_error = errno != 0 ? errno : EIO;
    } else {
        for (int attempt = 0; attempt < 2 && !m_taken; ++attempt) {
            // A link is made only where the name is free. Over NFS the answer to link() may be lost
            // when the link was made: the prepared file's second name tells.
            const int linked = ::linkat(m_dirFd, prepared.c_str(), m_dirFd, kClaimName, 0);
            const int err = errno;
            m_taken = ::fstat(fd, &m_claim) == 0 && m_claim.st_nlink == 2;
            if (!m_taken && linked != 0 && err != EEXIST) {
                m_error = err; // a share that gives no second names to a file
                break;
            }
            if (!m_taken && !removeGoneClaim(m_dirFd))
                break;
        }
    }
    ::unlinkat(m_dirFd, prepared.c_str(), 0);
    ::close(fd);
}

ShareClaim::~ShareClaim()
{
    struct stat now {};
    if (m_taken && ::fstatat(m_dirFd, kClaimName, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, m_claim))
        ::unlinkat(m_dirFd, kClaimName, 0);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool ShareClaim::Claimed(const QString& sharedFolder)
{
    const int dirFd = ::open(QFile::encodeName(sharedFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool claimed = !removeGoneClaim(dirFd);
    ::close(dirFd);
    return claimed;
}

bool ShareClaim::ClaimOf(const QString& sharedFolder, QString& run, QDateTime& made)
{
    const int dirFd = ::open(QFile::encodeName(sharedFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    struct stat st {};
    const bool read = readClaim(dirFd, run, st);
    ::close(dirFd);
    if (read)
        made = QDateTime::fromSecsSinceEpoch(st.st_mtime);
    return read;
}

void ShareClaim::Release(const QString& sharedFolder)
{
    const int dirFd = ::open(QFile::encodeName(sharedFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    ::unlinkat(dirFd, kClaimName, 0);
    ::close(dirFd);
}
