#include "platform/udr/ServerFileOps.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/TempFileName.h"
#include "platform/udr/FileRoots.h"
#include "platform/udr/FolderTree.h"

std::function<void()> ServerFileOpsSeams::afterSourceOpened;

namespace {

// A path inside the roots as the folder holding its last name, opened by walking from the
// root one name at a time; `name` is empty for a root itself (then `dir` is the root).
// `error` keeps why the last name could not be looked at (0 when it could).
struct Entry
{
    UniqueFd dir;
    std::string name;

    std::optional<struct stat> stat() const
    {
        struct stat st {};
        const int rc = name.empty() ? ::fstat(dir.get(), &st)
                                    : ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        return rc == 0 ? std::optional<struct stat>(st) : std::nullopt;
    }
    bool is(mode_t type) const
    {
        const auto st = stat();
        return st && (st->st_mode & S_IFMT) == type;
    }
    // What a routine answers when its entry is not what it looks for: "not there" (0) only
    // when the name is surely absent, "cannot look" (-1) when the folder may not be searched.
    int notFound() const
    {
        struct stat st {};
        if (name.empty() || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return 0;
        return errno == ENOENT || errno == ENOTDIR ? 0 : kCannotLook;
    }
};

// Links followed on one walk at the most, as the system itself allows.
constexpr int kMaxLinks = 40;

// An absolute path with "." and ".." worked out by its text: the folder it is taken in holds
// no link (every link met has been replaced by its target), so ".." is that folder's parent.
std::optional<std::string> lexicallyResolved(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? std::string("/") : out;
}

// The path a link found at `folder`/`name` leads to, with `rest` after it; nullopt when it
// cannot be read or leads above "/".
std::optional<std::string> throughLink(int dir, const std::string& folder, const std::string& name, const std::string& rest)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return std::nullopt;
    target.resize(static_cast<size_t>(n));
    const std::string joined = (target.front() == '/' ? target : folder + "/" + target) + rest;
    return lexicallyResolved(joined);
}

// Walks a path from its root. A symbolic link on the way (and at the last name when
// followLast) is followed only by its target's text: the target is checked against the roots
// and walked again from its own opened root, so no link leads outside them and a folder
// swapped for a link meanwhile leads nowhere the roots do not cover. Without an entry,
// `failure` says why: 0 for a name surely not there, kCannotLook for a link leading outside
// the roots, a folder this account may not search, or any other failure to look.
// makeFolders: the folders on the way are made when missing (MKDIR).
std::optional<Entry> locate(const FileRoots& roots, const std::string& path, int& failure, bool followLast,
                            bool makeFolders = false)
{
    failure = kCannotLook;
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const auto location = roots.Locate(current);
        if (!location) {
            // A path that is not plain and absolute names nothing; a link's target outside
            // the roots cannot be looked at.
            failure = links == 0 && !PathParts(current) ? 0 : kCannotLook;
            return std::nullopt;
        }
        UniqueFd dir(::open(location->root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir)
            return std::nullopt;
        const auto& parts = location->parts;
        std::string folder = location->root;
        std::optional<std::string> redirected;
        size_t i = 0;
        for (; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            struct stat st {};
            const bool link = ::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            if (link && (!last || followLast)) {
                std::string rest;
                for (size_t j = i + 1; j < parts.size(); ++j)
                    rest += "/" + parts[j];
                redirected = throughLink(dir.get(), folder, parts[i], rest);
                if (!redirected)
                    return std::nullopt;
                break;
            }
            if (last)
                break;
            if (makeFolders)
                ::mkdirat(dir.get(), parts[i].c_str(), 0755); // an existing entry is judged by the open
            UniqueFd next = OpenFolderAt(dir.get(), parts[i]);
            if (!next) {
                failure = errno == ENOENT || errno == ENOTDIR ? 0 : kCannotLook;
                return std::nullopt;
            }
            dir = std::move(next);
            folder += "/" + parts[i];
        }
        if (!redirected)
            return Entry{std::move(dir), parts.empty() ? std::string() : parts.back()};
        current = *redirected;
    }
    return std::nullopt; // a loop of links
}

// A regular file opened for reading (never through a link, never blocking on a pipe).
UniqueFd openRegular(const Entry& e, struct stat& st)
{
    if (e.name.empty())
        return UniqueFd();
    UniqueFd fd(::openat(e.dir.get(), e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

// A plain absolute path below none of the roots: the routines cannot answer for it. (A path
// that is not plain and absolute names nothing: it is no.)
bool outsideRoots(const FileRoots& roots, const std::string& path)
{
    return PathParts(path) && !roots.Locate(path);
}

// Why a copy failed goes to reason.
int copyFile(const FileRoots& roots, const std::string& source, const std::string& target, std::string& reason)
{
    const auto refused = [&](const std::string& why) {
        reason = why;
        return 0;
    };
    int fromFailure = 0, intoFailure = 0;
    const auto from = locate(roots, source, fromFailure, true);
    auto into = locate(roots, target, intoFailure, true);
    if (!from || !into) {
        const int failure = from ? intoFailure : fromFailure;
        reason = (failure == kCannotLook ? "cannot look at: " : "not there: ") + (from ? target : source);
        return failure;
    }
    struct stat st {};
    const UniqueFd in = openRegular(*from, st);
    if (!in)
        return refused(source + ": not a regular file");
    // Into a folder (a root or one inside) under the source's name, else over the target.
    UniqueFd dir;
    std::string name = into->name;
    if (into->name.empty() || into->is(S_IFDIR)) {
        dir = into->name.empty() ? std::move(into->dir) : OpenFolderAt(into->dir.get(), into->name);
        name = from->name;
    } else {
        dir = std::move(into->dir);
    }
    if (!dir)
        return refused(target + ": not a folder inside the roots");
    struct stat old {};
    const bool replacing = ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && old.st_dev == st.st_dev && old.st_ino == st.st_ino)
        return refused(target + ": the source itself"); // a file copied over itself
    // A file written over keeps the permissions its owner gave it (a system database shared
    // with the engine's group stays so), never its setuid/setgid bits; content others may not
    // read never becomes readable by them.
    const bool privateSource = !(st.st_mode & S_IROTH);
    unsigned permissions = privateSource ? 0600 : 0644;
    if (replacing && S_ISREG(old.st_mode))
        permissions = (old.st_mode & 0777) & (privateSource ? 0770u : 0777u);
    AtomicFileWriter out(dir.release(), name);
    if (!out.IsOpen())
        return refused(out.Reason());
    if (ServerFileOpsSeams::afterSourceOpened)
        ServerFileOpsSeams::afterSourceOpened();
    std::vector<char> buffer(1 << 16);
    off_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refused(source + ": cannot read: " + std::strerror(errno));
        if (n == 0)
            break;
        if (!out.Write(buffer.data(), static_cast<size_t>(n)))
            return refused(out.Reason());
        copied += n;
    }
    // A source that changed size while it was read is no copy of anything.
    if (copied != st.st_size)
        return refused(source + ": changed while it was copied");
    return out.Commit(permissions) ? 1 : refused(out.Reason());
}

} // namespace

int FileOperation(const FileRoots& roots, const std::string& mode, const std::string& path1,
                  const std::string& path2, std::string* reason)
{
    std::string ignored;
    if ((mode == "FEXIST" || mode == "FDEL") && outsideRoots(roots, path1))
        return kCannotLook;
    if (mode == "FCOPY" && (outsideRoots(roots, path1) || outsideRoots(roots, path2)))
        return kCannotLook;
    int failure = 0;
    if (mode == "FEXIST") {
        const auto e = locate(roots, path1, failure, true);
        if (!e)
            return failure;
        return !e->name.empty() && e->is(S_IFREG) ? 1 : e->notFound();
    }
    if (mode == "FCOPY")
        return copyFile(roots, path1, path2, reason ? *reason : ignored);
    if (mode == "FDEL") {
        const auto e = locate(roots, path1, failure, false);
        if (!e)
            return failure;
        if (e->name.empty() || !(e->is(S_IFREG) || e->is(S_IFLNK)))
            return e->notFound();
        // A copy killed while it wrote left its temporary file here: a clean-up removes it
        // with the work file it removes, before any later writer comes into the folder.
        RemoveDeadTempFilesAt(e->dir.get());
        return ::unlinkat(e->dir.get(), e->name.c_str(), 0) == 0 ? 1 : 0;
    }
    return 0;
}

int DirectoryTest(const FileRoots& roots, const std::string& mode, const std::string& path)
{
    if ((mode == "DEXIST" || mode == "MKDIR" || mode == "RMDIR") && outsideRoots(roots, path))
        return kCannotLook;
    int failure = 0;
    if (mode == "DEXIST") {
        const auto e = locate(roots, path, failure, true);
        if (!e)
            return failure;
        return e->is(S_IFDIR) ? 1 : e->notFound();
    }
    if (mode == "MKDIR") {
        const auto e = locate(roots, path, failure, true, true);
        if (!e)
            return failure;
        if (!e->name.empty())
            ::mkdirat(e->dir.get(), e->name.c_str(), 0755);
        return e->is(S_IFDIR) ? 1 : e->notFound();
    }
    if (mode == "RMDIR") {
        // A link is removed neither as a folder nor through it.
        const auto e = locate(roots, path, failure, false);
        if (!e)
            return failure;
        if (e->is(S_IFLNK))
            return kCannotLook;
        if (e->name.empty() || !e->is(S_IFDIR))
            return e->notFound();
        return RemoveFolderAt(e->dir.get(), e->name, path) ? 1 : 0;
    }
    return 0;
}

int OpenFileInside(const FileRoots& roots, const std::string& path)
{
    int failure = 0;
    const auto e = locate(roots, path, failure, true);
    struct stat st {};
    return e ? openRegular(*e, st).release() : -1;
}

AtomicFileWriter::AtomicFileWriter(const FileRoots& roots, const std::string& path)
    : m_path(path)
{
    int failure = 0;
    auto e = locate(roots, path, failure, true);
    if (!e || e->name.empty()) {
        fail("not a file inside the roots", 0);
        return;
    }
    m_dirFd = e->dir.release();
    m_target = e->name;
    openTemp();
}

AtomicFileWriter::AtomicFileWriter(int dirFd, std::string name)
    : m_dirFd(dirFd)
    , m_path(name)
    , m_target(std::move(name))
{
    openTemp();
}

// Only a regular file or nothing may stand at the target: a folder or a link is left alone.
// The temporary file has the client's writer's fixed-length name (TempFileName.h), so a target
// as long as the file system allows is written like any other.
void AtomicFileWriter::openTemp()
{
    struct stat st {};
    if (m_dirFd < 0 || m_target.empty())
        fail("no such folder inside the roots", ENOENT);
    else if (::fstatat(m_dirFd, m_target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        fail("not a regular file", 0);
    else {
        // A copy killed while it wrote left its temporary file here: the next writer removes it.
        RemoveDeadTempFilesAt(m_dirFd);
        if ((m_fd = MakeLockedTempFileAt(m_dirFd, m_temp)) < 0)
            fail("cannot make a temporary file", errno);
    }
}

void AtomicFileWriter::fail(const char* step, int err)
{
    m_failed = true;
    if (m_reason.empty())
        m_reason = m_path + ": " + step + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlinkat(m_dirFd, m_temp.c_str(), 0);
    }
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool AtomicFileWriter::Write(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (IsOpen() && !m_failed && size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("cannot write", n < 0 ? errno : ENOSPC);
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
    if (::fchmod(m_fd, permissions & 0777) != 0)
        fail("cannot set the permissions", errno);
    else if (::fsync(m_fd) != 0)
        fail("cannot flush", errno);
    // Renamed while still open and locked, so that no cleaner takes it for a dead run's.
    else if (::renameat(m_dirFd, m_temp.c_str(), m_dirFd, m_target.c_str()) != 0)
        fail("cannot rename the temporary file over it", errno);
    const int fd = std::exchange(m_fd, -1);
    if (m_failed) {
        ::unlinkat(m_dirFd, m_temp.c_str(), 0);
        ::close(fd);
        return false;
    }
    ::close(fd);
    ::fsync(m_dirFd); // the rename itself survives a power cut
    return true;
}
