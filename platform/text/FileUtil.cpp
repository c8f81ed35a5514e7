#include "platform/text/FileUtil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

namespace {

[[noreturn]] void fail(const QString& path, const char* what, int err)
{
    throw std::runtime_error(std::string("cannot write ") + path.toStdString() + " (" + what + ": "
                             + std::strerror(err) + ")");
}

// Closes the descriptor and removes the temporary file unless the rename happened.
struct TempFile
{
    int fd = -1;
    std::string path;
    bool renamed = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!renamed && !path.empty())
            ::unlink(path.c_str());
    }
};

} // namespace

void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode)
{
    const QFileInfo info(path);
    const std::string target = QFile::encodeName(info.absoluteFilePath()).toStdString();
    const std::string folder = QFile::encodeName(info.absolutePath()).toStdString();

    // A file that exists keeps its mode, so a private file stays private.
    mode_t mode = static_cast<mode_t>(createMode);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    TempFile tmp;
    std::string pattern = target + ".tmpXXXXXX";
    tmp.fd = ::mkstemp(pattern.data());
    if (tmp.fd < 0)
        fail(path, "create temporary file", errno);
    tmp.path = pattern;
    if (::fchmod(tmp.fd, mode) != 0)
        fail(path, "set mode", errno);

    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, "write", errno);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(tmp.fd) != 0)
        fail(path, "flush", errno);
    if (::close(tmp.fd) != 0) {
        tmp.fd = -1;
        fail(path, "close", errno);
    }
    tmp.fd = -1;
    if (::rename(tmp.path.c_str(), target.c_str()) != 0)
        fail(path, "rename", errno);
    tmp.renamed = true;

    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
