#pragma once
// What the program proves of a file or folder it finds before acting on it: that a name still
// stands for the file it opened, and whether another account can write into it. Plain POSIX, so
// that the engine's file routines, which carry no Qt, prove things the same way.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// One file: the same device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The private-group rule on what the account databases say of a group: it bears the account's
// name, lists no member but the account, and is no other account's primary group. Such a group
// is the account's own (a desktop account made the usual way has one, and umask 002 with it), so
// its write bit gives no other account a way in, as the strict-mode checks of ssh's daemon take it.
inline bool IsPrivateGroup(const char* account, const char* group, const char* const* members,
                           bool anotherAccountsPrimary)
{
    if (anotherAccountsPrimary || std::strcmp(account, group) != 0)
        return false;
    for (; *members; ++members)
        if (std::strcmp(*members, account) != 0)
            return false;
    return true;
}

// One entry of an account database by its id (getpwuid_r, getgrgid_r), the buffer grown as the
// entry needs; false when there is none or it cannot be read.
template <typename Entry, typename Id>
bool AccountEntry(int (*lookup)(Id, Entry*, char*, size_t, Entry**), Id id, Entry& entry, std::vector<char>& buffer)
{
    Entry* found = nullptr;
    int error = 0;
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return error == 0 && found;
}

// The private-group rule for the group gid and the account owner, as this machine's account
// databases tell it; false when either cannot be read.
inline bool IsPrivateGroupOf(uid_t owner, gid_t gid)
{
    std::vector<char> buffer(16384);
    passwd account {};
    if (!AccountEntry(::getpwuid_r, owner, account, buffer))
        return false;
    const std::string accountName = account.pw_name;
    std::vector<char> groupBuffer(16384);
    group entry {};
    if (!AccountEntry(::getgrgid_r, gid, entry, groupBuffer))
        return false;
    // The walk through every account shares one position in the process: one walker at a time.
    static std::mutex walk;
    bool anotherAccountsPrimary = false;
    {
        const std::lock_guard<std::mutex> hold(walk);
        ::setpwent();
        passwd other {};
        passwd* next = nullptr;
        for (;;) {
            const int error = ::getpwent_r(&other, buffer.data(), buffer.size(), &next);
            if (error == ERANGE) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            if (error == ENOENT || (error == 0 && !next))
                break;
            if (error != 0) { // a walk cut short proves nothing
                anotherAccountsPrimary = true;
                break;
            }
            if (next->pw_gid == gid && next->pw_uid != owner)
                anotherAccountsPrimary = true;
        }
        ::endpwent();
    }
    return IsPrivateGroup(accountName.c_str(), entry.gr_name, entry.gr_mem, anotherAccountsPrimary);
}

// Another account may write it: others may, or a group that is not its owner's private group
// may; another account could change a file, or rename and replace what a folder holds.
inline bool WritableByOthers(const struct stat& st)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    return (st.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(st.st_uid, st.st_gid);
}

// A folder in which no other account can take a name of ours away: none may write into it, or
// its sticky bit keeps each name its owner's.
inline bool OthersCannotRenameIn(const struct stat& folder)
{
    return !WritableByOthers(folder) || (folder.st_mode & S_ISVTX) != 0;
}
