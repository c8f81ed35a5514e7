#include "platform/text/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/text/FaultSeam.h"

namespace {

// A large file asks the kernel to start writing what it has every few megabytes, so
// the flush at Commit waits only for the tail instead of the whole file.
constexpr size_t kWritebackStep = size_t(8) << 20;

// The temporary files of a target are "<target>.tmp" and six characters (mkostemp's).
constexpr char kTempInfix[] = ".tmp";
constexpr size_t kTempSuffix = 6;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files of the target that no live writer holds: a writer keeps its
// file locked from the moment it is made until it is renamed, so a file whose lock can be
// taken was left by a run that died (or was killed) while it wrote.
void removeDeadTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = target.substr(slash + 1) + kTempInfix;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return; // the writing reports the folder's trouble
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named))
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes the locked temporary file beside the target. The lock is taken after the file is
// made, so a cleaner may have taken (and removed) it in between: the name is checked to
// still be this file, and another is made when it is not.
int makeLockedTemporary(const std::string& target, std::string& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = target + kTempInfix + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(pattern.c_str(), &named) == 0
            && sameFile(held, named)) {
            temp = pattern;
            return fd;
        }
        ::close(fd); // a cleaner holds it and removes it
    }
    errno = EEXIST;
    return -1;
}

} // namespace

EFileWrite::EFileWrite(const QString& path, const char* step, int err)
    : std::runtime_error(std::string("cannot write ") + path.toStdString() + " (" + step + ": "
                         + std::strerror(err) + ")"),
      m_path(path), m_errno(err)
{
}

AtomicFile::AtomicFile(const QString& path, int createMode) : m_path(path)
{
    if (path.isEmpty())
        throw EFileWrite(path, "create temporary file", ENOENT);
    const QFileInfo info(path);
    m_target = QFile::encodeName(info.absoluteFilePath()).toStdString();

    // A file that exists keeps its mode, so a private file stays private. A folder, or a
    // link to one, is refused before anything is written: the rename would fail on a
    // folder and replace a link.
    mode_t mode = static_cast<mode_t>(createMode);
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw EFileWrite(path, "create temporary file", EISDIR);
        mode = st.st_mode & 07777;
    }

    removeDeadTemporaries(m_target);
    std::string temp;
    m_fd = makeLockedTemporary(m_target, temp);
    if (m_fd < 0)
        throw EFileWrite(path, "create temporary file", errno);
    if (::fchmod(m_fd, mode) != 0) {
        const int err = errno;
        ::close(m_fd); // a constructor that throws runs no destructor
        ::unlink(temp.c_str());
        throw EFileWrite(path, "set mode", err);
    }
    m_temp = temp;
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temp.empty())
        ::unlink(m_temp.c_str());
}

void AtomicFile::Write(const char* data, size_t size)
{
    if (const int err = FaultWriteError(m_target.c_str()))
        throw EFileWrite(m_path, "write", err);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileWrite(m_path, "write", errno);
        }
        data += n;
        size -= static_cast<size_t>(n);
        m_written += static_cast<size_t>(n);
    }
    if (m_written - m_syncStarted >= kWritebackStep) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_syncStarted), static_cast<off_t>(m_written - m_syncStarted),
                          SYNC_FILE_RANGE_WRITE);
        m_syncStarted = m_written;
    }
}

void AtomicFile::Truncate(size_t size)
{
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0 || ::lseek(m_fd, static_cast<off_t>(size), SEEK_SET) < 0)
        throw EFileWrite(m_path, "truncate", errno);
    m_written = size;
    if (m_syncStarted > size)
        m_syncStarted = size;
}

void AtomicFile::Commit()
{
    if (::fsync(m_fd) != 0)
        throw EFileWrite(m_path, "flush", errno);
    // Renamed while still open and locked, so that no cleaner takes it for a dead run's.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        throw EFileWrite(m_path, "rename", errno);
    m_committed = true;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        throw EFileWrite(m_path, "close", errno);

    // Make the rename itself durable.
    const std::string folder = QFile::encodeName(QFileInfo(m_path).absolutePath()).toStdString();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
