#include "core/InfoFileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/text/FaultSeam.h"
#include "platform/text/FileIdentity.h"

namespace {

// How often a held lock is asked again.
constexpr std::chrono::milliseconds kAskEvery{20};

} // namespace

// Each write replaces the file by another, so the lock is on the file that stands under the
// name once it is had: a rewrite that waited for a file meanwhile replaced takes the new one's.
InfoFileLock::InfoFileLock(const QString& path, std::chrono::milliseconds bound)
{
    const QByteArray name = QFile::encodeName(path);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        m_fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return;
        int locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            FaultPause("info-file-lock-busy"); // a test lets the holder go from here
            errno = EWOULDBLOCK;
        }
        while (locked != 0 && errno == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kAskEvery);
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        }
        if (locked != 0 && errno == EWOULDBLOCK)
            m_heldByAnother = true;
        struct stat held {}, named {};
        if (locked != 0 || ::fstat(m_fd, &held) != 0)
            return;
        if (::stat(name.constData(), &named) == 0 && SameFile(held, named))
            return;
        ::close(m_fd); // replaced while this one waited: the lock goes to the file now named
    }
}

InfoFileLock::~InfoFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
