#include "platform/text/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "platform/text/TempFileName.h"

namespace {

// A large file asks the kernel to start writing what it has every few megabytes, so
// the flush at Commit waits only for the tail instead of the whole file.
constexpr size_t kWritebackStep = size_t(8) << 20;

std::string folderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return target.substr(0, slash == 0 ? 1 : slash);
}

// Makes the temporary file in the folder (see TempFileName.h); its full path goes to temp.
int makeLockedTemporary(const std::string& folder, std::string& temp)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    std::string name;
    const int fd = MakeLockedTempFileAt(dirFd, name);
    const int err = errno;
    ::close(dirFd);
    if (fd >= 0)
        temp = folder + "/" + name;
    errno = err;
    return fd;
}

} // namespace

EFileWrite::EFileWrite(const QString& path, const char* step, int err)
    : std::runtime_error(std::string("cannot write ") + path.toStdString() + " (" + step + ": "
                         + std::strerror(err) + ")"),
      m_path(path), m_errno(err)
{
}

AtomicFile::AtomicFile(const QString& path, int createMode, Replaced replaced) : m_path(path)
{
    if (path.isEmpty())
        throw EFileWrite(path, "create temporary file", ENOENT);
    const QFileInfo info(path);
    m_target = QFile::encodeName(info.absoluteFilePath()).toStdString();

    // A file of this account's that exists keeps its mode, so a private file stays private;
    // another account's file (one planted open to all) gives its mode to nothing. A folder, or a
    // link to anything, is refused before anything is written: the rename would fail on a
    // folder, and replace a link with a file where the caller meant the file it names.
    mode_t mode = static_cast<mode_t>(createMode);
    struct stat st {};
    if (::lstat(m_target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            struct stat named {};
            const bool folder = ::stat(m_target.c_str(), &named) == 0 && S_ISDIR(named.st_mode);
            throw EFileWrite(path, "create temporary file", folder ? EISDIR : ELOOP);
        }
        if (S_ISDIR(st.st_mode))
            throw EFileWrite(path, "create temporary file", EISDIR);
        if (st.st_uid == ::geteuid())
            mode = st.st_mode & (replaced == Replaced::OwnerOnly ? 07700 : 07777);
    }

    const std::string folder = folderOf(m_target);
    RemoveDeadTemporaries(folder);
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
    if (::fstat(m_fd, &m_committedState) != 0)
        m_committedState = {};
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
