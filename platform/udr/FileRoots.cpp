/*
 * Reads the roots file into accepted root folders, account names, database paths and refusals,
 * then answers two questions from them: under which root a path lies, and whether an account may
 * call from a database. Both Load and the public constructor pass roots through addRoot, which
 * checks the folders on disk at that moment; Locate later compares text alone and does not look at
 * the disk. PathParts is the shared splitter, so roots and requested paths are compared in the
 * same form.
 */
#include "platform/udr/FileRoots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/text/FileIdentity.h"

namespace {

const char* const kDefaultUsers[] = {"AMBREL", "SYSDBA"};
const char* const kSuiteDatabases[] = {"qxaccdef.fdb", "qxfileman.fdb"};

// The set includes the carriage return, so a roots file with CRLF line ends reads the same.
std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Why a folder may not carry a root, or empty when it may.
std::string unsafeFolder(const std::string& folder)
{
    // lstat looks at the last part itself instead of following it; the parts before it were
    // checked by earlier turns of the loop in addRoot.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return folder + " does not exist";
    if (S_ISLNK(st.st_mode))
        return folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return folder + " is owned by another account";
    // A member of the folder's group could rename or replace what lies in it as well.
    if (!OthersCannotRenameIn(st, folder.c_str()))
        return folder + " is writable by others";
    return {};
}

// Compares what the paths lead to, so another spelling or a link to the same file matches; false
// when either cannot be looked up.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && SameFile(sa, sb);
}

} // namespace

std::optional<std::vector<std::string>> PathParts(const std::string& path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::istringstream in(path);
    std::string part;
    // "//srv//data/" gives srv and data; "/" gives an empty list, not nullopt.
    while (std::getline(in, part, '/')) {
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

FileRoots FileRoots::Load(const std::string& configFile)
{
    FileRoots r;
    std::ifstream in(configFile);
    std::string line;
    while (std::getline(in, line)) {
        // A "#" anywhere cuts the line, so a path containing one cannot be written here.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // For a line that begins with "/", this split goes unused: the whole line is the root,
        // blanks inside it included.
        const auto blank = line.find_first_of(" \t");
        const std::string word = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : trimmed(line.substr(blank));
        if (word == "user" && !value.empty())
            r.m_users.push_back(value);
        else if (word == "database" && !value.empty() && value.front() == '/')
            r.m_databases.push_back(value);
        else if (word == "root")
            r.addRoot(value);
        else if (line.front() == '/')
            r.addRoot(line);
        else
            r.m_refusals.push_back("not understood: " + line);
    }
    return r;
}

FileRoots::FileRoots(const std::vector<std::string>& roots, std::vector<std::string> users,
                     std::vector<std::string> databases)
    : m_users(std::move(users))
    , m_databases(std::move(databases))
{
    for (const std::string& root : roots)
        addRoot(root);
}

void FileRoots::addRoot(const std::string& path)
{
    const auto parts = PathParts(path);
    if (!parts || parts->empty()) {
        m_refusals.push_back("root " + path + ": not an absolute folder below /");
        return;
    }
    // Every folder on the way is checked: one that another account may rename or replace
    // would let it move the root anywhere.
    std::string folder = "/";
    std::string why = unsafeFolder(folder);
    for (const std::string& part : *parts) {
        if (!why.empty())
            break;
        // Rebuilt from the parts, so the stored root has single slashes and no trailing one, and
        // PathParts always succeeds on it in Locate.
        folder += (folder.size() > 1 ? "/" : "") + part;
        why = unsafeFolder(folder);
    }
    if (!why.empty()) {
        m_refusals.push_back("root " + path + " refused: " + why);
        return;
    }
    m_roots.push_back(folder);
}

std::optional<FileRoots::Location> FileRoots::Locate(const std::string& path) const
{
    const auto parts = PathParts(path);
    if (!parts)
        return std::nullopt;
    for (const std::string& root : m_roots) {
        const auto rootParts = *PathParts(root);
        // Whole parts are compared, so root /srv/data takes /srv/data/a/b, leaving a and b, but
        // not /srv/database. With nested roots the one accepted first wins.
        if (rootParts.size() <= parts->size() && std::equal(rootParts.begin(), rootParts.end(), parts->begin()))
            return Location{root, {parts->begin() + static_cast<std::ptrdiff_t>(rootParts.size()), parts->end()}};
    }
    return std::nullopt;
}

bool FileRoots::Allows(const std::string& user, const std::string& database) const
{
    // Listed names replace the defaults rather than add to them; the match is case-sensitive.
    const bool userAllowed = m_users.empty()
                                 ? std::any_of(std::begin(kDefaultUsers), std::end(kDefaultUsers),
                                               [&](const char* u) { return user == u; })
                                 : std::find(m_users.begin(), m_users.end(), user) != m_users.end();
    if (!userAllowed)
        return false;
    if (m_databases.empty()) {
        // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole string
        // is the name.
        const std::string name = database.substr(database.find_last_of('/') + 1);
        return std::any_of(std::begin(kSuiteDatabases), std::end(kSuiteDatabases),
                           [&](const char* n) { return name == n; });
    }
    return std::any_of(m_databases.begin(), m_databases.end(),
                       [&](const std::string& d) { return sameFile(d, database); });
}
