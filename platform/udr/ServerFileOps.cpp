#include "platform/udr/ServerFileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/udr/FileRoots.h"

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool isDirectory(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

int copyFile(const FileRoots& roots, const std::string& source, const std::string& target)
{
    const auto from = roots.Inside(source);
    const auto into = roots.Inside(target);
    if (!from || !into || !isRegularFile(*from))
        return 0;
    const fs::path to = isDirectory(*into) ? *into / from->filename() : *into;
    if (to == *from)
        return 0;
    const int in = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0;
    AtomicFileWriter out(roots, to.string());
    ok = ok && out.IsOpen();
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.Write(buffer.data(), static_cast<size_t>(n));
    }
    ::close(in);
    return ok && out.Commit(st.st_mode & 07777) ? 1 : 0;
}

} // namespace

int FileOperation(const FileRoots& roots, const std::string& mode, const std::string& path1,
                  const std::string& path2)
{
    if (mode == "FEXIST") {
        const auto p = roots.Inside(path1);
        return p && isRegularFile(*p) ? 1 : 0;
    }
    if (mode == "FCOPY")
        return copyFile(roots, path1, path2);
    if (mode == "FDEL") {
        const auto p = roots.StrictlyInside(path1);
        std::error_code ec;
        return p && isRegularFile(*p) && fs::remove(*p, ec) ? 1 : 0;
    }
    return 0;
}

int DirectoryTest(const FileRoots& roots, const std::string& mode, const std::string& path)
{
    if (mode == "DEXIST") {
        const auto p = roots.Inside(path);
        return p && isDirectory(*p) ? 1 : 0;
    }
    if (mode == "MKDIR") {
        const auto p = roots.Inside(path);
        if (!p)
            return 0;
        std::error_code ec;
        fs::create_directories(*p, ec);
        return isDirectory(*p) ? 1 : 0;
    }
    if (mode == "RMDIR") {
        const auto p = roots.StrictlyInside(path);
        if (!p || !isDirectory(*p))
            return 0;
        std::error_code ec;
        fs::remove_all(*p, ec); // links inside are removed, never followed
        return ec ? 0 : 1;
    }
    return 0;
}

int OpenFileInside(const FileRoots& roots, const std::string& path)
{
    const auto p = roots.Inside(path);
    if (!p || !isRegularFile(*p))
        return -1;
    return ::open(p->c_str(), O_RDONLY | O_CLOEXEC);
}

AtomicFileWriter::AtomicFileWriter(const FileRoots& roots, const std::string& path)
{
    const auto p = roots.StrictlyInside(path);
    if (!p || isDirectory(*p))
        return;
    m_target = p->string();
    std::string pattern = m_target + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd >= 0)
        m_temp = pattern;
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (!m_failed && size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_failed = true;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return IsOpen() && !m_failed;
}

bool AtomicFileWriter::Commit(unsigned permissions)
{
    if (!IsOpen() || m_failed)
        return false;
    const bool written = ::fchmod(m_fd, permissions) == 0 && ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (written && closed && ::rename(m_temp.c_str(), m_target.c_str()) == 0)
        return true;
    ::unlink(m_temp.c_str());
    return false;
}
