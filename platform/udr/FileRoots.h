#pragma once
// The roots file of the server-side file routines ("qxfileops.conf" in the database
// engine's configuration folder): the folders the routines may act in, the accounts that
// may call them and the databases they may run in. Nothing a client sends can add to it.
//
// One entry a line, "#" starts a comment:
//   /abs/folder        a root folder (also "root /abs/folder")
//   user NAME          an account allowed to call the routines (default: AMBREL and SYSDBA)
//   database /abs/file a database the routines may run in (default: a database file named
//                      qxaccdef.fdb or qxfileman.fdb, the suite's system and file-manager
//                      databases; an installation lists their paths)
//
// A root is refused (and named in Refusals) unless every folder from "/" down to it is a
// real folder, never a symbolic link, owned by root or by the account the engine runs as,
// and writable neither by others nor by its group unless it carries the sticky bit (as /tmp
// does).
//
// A path is judged by its text only: absolute, without "." or ".." parts, below a root.
// The routines then walk it from the opened root, following a link only to a path that
// is itself below a root.

#include <optional>
#include <string>
#include <vector>

class FileRoots
{
public:
    // Reads the file; a missing or unreadable file gives no roots and the default accounts.
    static FileRoots Load(const std::string& configFile);
    explicit FileRoots(const std::vector<std::string>& roots, std::vector<std::string> users = {},
                       std::vector<std::string> databases = {});

    // Where a path lies: the root and the parts below it (none for the root itself).
    struct Location
    {
        std::string root;
        std::vector<std::string> parts;
    };
    std::optional<Location> Locate(const std::string& path) const;

    // True when this account, in this database (its file path as the engine names it),
    // may call the routines.
    bool Allows(const std::string& user, const std::string& database) const;

    // Lines of the file that were not taken, with the reason, for the server's log.
    const std::vector<std::string>& Refusals() const { return m_refusals; }

private:
    FileRoots() = default;
    void addRoot(const std::string& path);
    std::vector<std::string> m_roots; // accepted, as written (they hold no link)
    std::vector<std::string> m_users, m_databases;
    std::vector<std::string> m_refusals;
};

// The parts of an absolute path without "." or "..", empty parts dropped; nullopt otherwise.
std::optional<std::vector<std::string>> PathParts(const std::string& path);
