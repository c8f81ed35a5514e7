#pragma once
// The folders the server-side file routines may act in, read from a file on the
// server ("qxfileops.conf" in the database engine's configuration folder): one absolute
// folder a line, "#" starts a comment. Nothing a client sends can add to the list.
//
// A path is judged by its canonical form: its longest existing part with every
// symbolic link resolved, then the parts that do not exist yet. A relative path, a "."
// or ".." part, a dangling link or a link that leads out of every root is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FileRoots
{
public:
    // Reads the roots from a configuration file; a missing or unreadable file gives none.
    static FileRoots Load(const std::filesystem::path& configFile);
    explicit FileRoots(std::vector<std::filesystem::path> roots);

    // The canonical path when it lies in a root or is a root itself.
    std::optional<std::filesystem::path> Inside(const std::string& path) const;
    // The canonical path when it lies in a root and is not a root itself (for writing and deleting).
    std::optional<std::filesystem::path> StrictlyInside(const std::string& path) const;

private:
    std::optional<std::filesystem::path> find(const std::string& path, bool allowRoot) const;
    std::vector<std::filesystem::path> m_roots; // canonical
};

// See the header comment: empty when the path cannot be judged.
std::optional<std::filesystem::path> CanonicalPath(const std::string& path);
