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
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

namespace {

// A large file asks the kernel to start writing what it has every few megabytes, so
// the flush at Commit waits only for the tail instead of the whole file.
constexpr size_t kWritebackStep = size_t(8) << 20;

// The program's temporary files: hidden, ".qxtmp-" and six characters of mkostemp's, the
// same length whatever the target's name (a target whose name is as long as the file system
// allows is written like any other). Only this class makes names of that form.
constexpr char kTempPrefix[] = ".qxtmp-";
constexpr size_t kTempSuffix = 6;

// A writer holds its temporary file locked (flock) from the moment it is made until it is
// renamed. Busy: someone holds it. NoLocks: the file system gives no locks (an NFS share
// whose lock service does not answer, ENOLCK; one that has none, EOPNOTSUPP): that is no
// sign of another writer.
enum class LockResult { Held, Busy, NoLocks };

LockResult tryLock(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockResult::Held;
    return errno == EWOULDBLOCK || errno == EINTR ? LockResult::Busy : LockResult::NoLocks;
}

std::string folderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return target.substr(0, slash == 0 ? 1 : slash);
}

// Removes the temporary files in the folder that no live writer holds: a file of this
// account whose lock can be taken was left by a run that died (or was killed) while it
// wrote. Where the file system gives no locks nothing tells a dead writer from a live one,
// and nothing is removed.
void removeDeadTemporaries(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return; // the writing reports the folder's trouble
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const size_t prefix = sizeof kTempPrefix - 1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix + kTempSuffix && name.compare(0, prefix, kTempPrefix) == 0)
            RemoveIfWriterGone(dirFd, name.c_str());
    }
    ::closedir(dir);
}

// Removes the file just made under temp when the name still stands for it.
void removeMade(int fd, const std::string& temp)
{
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 && SameFile(held, named))
        ::unlink(temp.c_str());
    ::close(fd);
}

// Makes the temporary file in the folder, locked where the file system gives locks. The
// lock is taken after the file is made, so a cleaner may have taken (and removed) it in
// between: the name is checked to still be this file, and another is made when it is not.
// No file made here is left behind when it fails.
int makeLockedTemporary(const std::string& folder, std::string& temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = folder + "/" + kTempPrefix + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        const LockResult lock = tryLock(fd);
        struct stat held {};
        struct stat named {};
        if (lock != LockResult::Busy && ::fstat(fd, &held) == 0 && ::lstat(pattern.c_str(), &named) == 0
            && SameFile(held, named)) {
            temp = pattern;
            return fd;
        }
        if (lock == LockResult::Busy)
            removeMade(fd, pattern); // a cleaner holds it: gone either way
        else
            ::close(fd); // the name is no longer this file: a cleaner removed it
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

    const std::string folder = folderOf(m_target);
    removeDeadTemporaries(folder);
    std::string temp;
    m_fd = makeLockedTemporary(folder, temp);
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
