#pragma once
// Removing folder trees without following links, for the server file routines and the
// program's own deletes: a folder is opened once and everything below it is reached from
// that descriptor (openat, unlinkat), so a folder swapped for a symbolic link between a
// check and its use leads nowhere. No Qt: the database engine loads the server routines.

#include <functional>
#include <string>
#include <utility>
#include <vector>

// An open descriptor, closed at the end of its scope.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept { std::swap(m_fd, o.m_fd); return *this; }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The folder `name` inside an open folder, never through a link.
UniqueFd OpenFolderAt(int dir, const std::string& name);
// The folder of an absolute path, opened from "/" one name at a time, never through a link;
// closed (false) when any part is a link or no folder.
UniqueFd OpenFolderPath(const std::string& path);

// Empties an open folder entry by entry: a folder found inside is opened as a folder and
// emptied in turn or, when it has become something else meanwhile, removed as an entry;
// files and links go as entries (a link itself, never what it points to). `path` names the
// folder for the seam.
bool RemoveFolderContents(int dir, const std::string& path);
// The folder `name` of an open folder with everything in it; false, touching nothing, when
// it is no real folder.
bool RemoveFolderAt(int dir, const std::string& name, const std::string& path);

// Where tests step in to play a hostile peer: before a folder found inside a removed one is
// opened (its path is given).
struct FolderTreeSeams
{
    static std::function<void(const std::string& folder)> beforeDescend;
};
