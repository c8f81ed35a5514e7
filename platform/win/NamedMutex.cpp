#include "platform/win/NamedMutex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QUrl>

#include "platform/win/PathUtil.h"
#include "platform/win/SystemInfo.h"

namespace {

// Lock files this process holds: Exists() speaks of other processes only, and a
// probe of our own lock through a second descriptor would report it as taken.
std::mutex g_heldGuard;
std::set<QString> g_held;

} // namespace

QString NamedMutex::LockPath(const QString& name)
{
    // Percent-encoding keeps every name (with "\", "/" or Japanese) one distinct file name.
    const QString file = QStringLiteral("qxmutex-") + QString::fromLatin1(QUrl::toPercentEncoding(name))
                         + QStringLiteral(".lock");
    return PathUtil::Join(SystemInfo::RuntimeFolder(), file);
}

bool NamedMutex::Exists(const QString& name)
{
    const QString path = LockPath(name);
    {
        std::lock_guard<std::mutex> lock(g_heldGuard);
        if (g_held.count(path))
            return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // never taken since the folder was cleared
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the probe's shared lock
    return held;
}

NamedMutex::NamedMutex(const QString& name) : m_path(LockPath(name))
{
    // open + flock: whoever gets the lock first owns the mutex; there is no
    // window between testing and taking it.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            m_error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    m_fd = fd;
    std::lock_guard<std::mutex> lock(g_heldGuard);
    g_held.insert(m_path);
}

NamedMutex::~NamedMutex()
{
    Release();
}

void NamedMutex::Release()
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(g_heldGuard);
        g_held.erase(m_path);
    }
    // The file stays: unlinking it while another process has it open would let
    // two processes lock two different files of one name.
    ::close(m_fd);
    m_fd = -1;
}
