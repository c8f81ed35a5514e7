/*
 * Deletes a folder tree depth first: RemoveFolderAt opens the named folder, RemoveFolderContents
 * empties it, calling itself for folders inside, and a folder's own name goes only once it is
 * empty. The first failure ends the run with false, and entries removed by then stay removed.
 */
#include "platform/udr/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

std::function<void(const std::string&)> FolderTreeSeams::beforeDescend;

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd OpenFolderAt(int dir, const std::string& name)
{
    return UniqueFd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd OpenFolderPath(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return UniqueFd();
    UniqueFd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::istringstream in(path);
    std::string part;
    while (dir && std::getline(in, part, '/')) {
        // "/srv//data/./x" therefore opens srv, data and x in turn.
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return UniqueFd();
        // The move assignment swaps, so the parent's descriptor closes with the temporary; a
        // failed open leaves dir closed, which ends the loop.
        dir = OpenFolderAt(dir.get(), part);
    }
    return dir;
}

bool RemoveFolderContents(int dir, const std::string& path)
{
    std::vector<std::string> names;
    {
        // closedir closes the descriptor it was given, so the listing gets a duplicate and dir
        // stays usable below. Duplicates share one read position, hence the rewind.
        DIR* listing = ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        if (!listing)
            return false;
        ::rewinddir(listing);
        while (const dirent* d = ::readdir(listing)) {
            const std::string name = d->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
                return false;
            continue;
        }
        if (FolderTreeSeams::beforeDescend)
            FolderTreeSeams::beforeDescend(path + "/" + name);
        const UniqueFd sub = OpenFolderAt(dir, name);
        if (!sub) {
            // Without AT_REMOVEDIR this cannot remove a folder, so a real folder that would not
            // open ends in false.
            if (::unlinkat(dir, name.c_str(), 0) != 0)
                return false;
            continue;
        }
        if (!RemoveFolderContents(sub.get(), path + "/" + name) || ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
            return false;
    }
    return true;
}

bool RemoveFolderAt(int dir, const std::string& name, const std::string& path)
{
    const UniqueFd folder = OpenFolderAt(dir, name);
    return folder && RemoveFolderContents(folder.get(), path) && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}
