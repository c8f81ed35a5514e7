#pragma once
// What the program proves of a file or folder it finds before acting on it: that a name still
// stands for the file it opened, and whether another account can write into it. Plain POSIX, so
// that the engine's file routines, which carry no Qt, prove things the same way.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One file: the same device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a path surely names nothing: it, or a folder on its way, is missing. A folder this
// account may not search says nothing of what lies in it.
inline bool SurelyAbsent(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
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

// The layout of a POSIX ACL as the kernel gives it in the attributes system.posix_acl_access
// and system.posix_acl_default: a little-endian version (2), then entries of 8 bytes, each a
// 16-bit tag, 16-bit permissions and a 32-bit user or group id.
constexpr unsigned kAclVersion = 2;
constexpr unsigned kAclUser = 0x02;      // a named user
constexpr unsigned kAclGroupObj = 0x04;  // the owning group
constexpr unsigned kAclGroup = 0x08;     // a named group
constexpr unsigned kAclMask = 0x10;      // the most a named entry or the owning group gets
constexpr unsigned kAclOther = 0x20;
constexpr unsigned kAclWrite = 0x02;

// The first account other than the owner that may write a file, as the rule below finds it,
// so that a refusal names the writer the rule found.
struct OtherWriter
{
    enum class Kind { None, Others, OwningGroup, NamedUser, NamedGroup, UnreadableAcl };
    Kind kind = Kind::None;
    unsigned id = 0;        // the group's or user's number: owning group, named user or group
    bool inherited = false; // found in a folder's default ACL: a writer of what is made in it
};

// Whom the ACL (the attribute's bytes) lets write besides the owner: a named user that is not
// the owner, the owning group (group) or a named group that is not the owner's private group,
// each with write under a mask with write, or others with write. A layout not understood
// proves nothing and counts as another's write.
inline OtherWriter AclOtherWriter(const unsigned char* acl, size_t size, uid_t owner, gid_t group)
{
    const auto le = [acl](size_t at, int bytes) {
        unsigned value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | acl[at + size_t(i)];
        return value;
    };
    using Kind = OtherWriter::Kind;
    if (size < 4 || (size - 4) % 8 != 0 || le(0, 4) != kAclVersion)
        return {Kind::UnreadableAcl};
    unsigned mask = kAclWrite; // an ACL without a mask has no named entry to cap
    for (size_t at = 4; at < size; at += 8)
        if (le(at, 2) == kAclMask)
            mask = le(at + 2, 2);
    for (size_t at = 4; at < size; at += 8) {
        const unsigned tag = le(at, 2);
        const bool write = (le(at + 2, 2) & kAclWrite) != 0;
        const unsigned id = le(at + 4, 4);
        if (!write)
            continue;
        if (tag == kAclOther)
            return {Kind::Others};
        if ((mask & kAclWrite) == 0)
            continue;
        if (tag == kAclUser && uid_t(id) != owner)
            return {Kind::NamedUser, id};
        if (tag == kAclGroupObj && !IsPrivateGroupOf(owner, group))
            return {Kind::OwningGroup, unsigned(group)};
        if (tag == kAclGroup && !IsPrivateGroupOf(owner, gid_t(id)))
            return {Kind::NamedGroup, id};
    }
    return {};
}

// One ACL attribute read whole through read(name, buffer, size) (a getxattr of some kind):
// nothing when the file has none or its file system keeps none, empty when it cannot be read.
template <typename Read>
std::optional<std::vector<unsigned char>> ReadAcl(Read read, const char* name)
{
    std::vector<unsigned char> acl;
    for (;;) {
        const ssize_t size = read(name, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP ? std::nullopt : std::optional(acl);
        acl.resize(size_t(size) + 1); // one more, so a short read tells the whole attribute
        const ssize_t n = read(name, acl.data(), acl.size());
        if (n >= 0 && size_t(n) < acl.size()) {
            acl.resize(size_t(n));
            return acl;
        }
        if (n < 0 && errno != ERANGE)
            return std::vector<unsigned char> {};
    }
}

// Who else may write it: others may; the owning group may and is not the owner's private
// group; its ACL gives another account write; or, for a folder, its default ACL gives another
// account write on what is made in it. With an ACL the group bits of the mode are only the
// ACL's mask, so the ACL is read (by read, see ReadAcl) whenever the file has one.
template <typename Read>
OtherWriter OtherWriterAs(const struct stat& st, Read read)
{
    using Kind = OtherWriter::Kind;
    if ((st.st_mode & S_IWOTH) != 0)
        return {Kind::Others};
    const auto access = ReadAcl(read, "system.posix_acl_access");
    if (!access) {
        if ((st.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(st.st_uid, st.st_gid))
            return {Kind::OwningGroup, unsigned(st.st_gid)};
    } else if (const OtherWriter writer = AclOtherWriter(access->data(), access->size(), st.st_uid, st.st_gid);
               writer.kind != Kind::None) {
        return writer;
    }
    if (!S_ISDIR(st.st_mode))
        return {};
    const auto inherited = ReadAcl(read, "system.posix_acl_default");
    if (!inherited)
        return {};
    OtherWriter writer = AclOtherWriter(inherited->data(), inherited->size(), st.st_uid, st.st_gid);
    writer.inherited = true;
    return writer;
}

// Another account may write it (OtherWriterAs finds one).
template <typename Read>
bool WritableByOthersAs(const struct stat& st, Read read)
{
    return OtherWriterAs(st, read).kind != OtherWriter::Kind::None;
}

// The same of the file open as fd, which st describes (fstat).
inline bool WritableByOthers(const struct stat& st, int fd)
{
    return WritableByOthersAs(st, [fd](const char* name, void* buffer, size_t size) {
        return ::fgetxattr(fd, name, buffer, size);
    });
}

// The writer of the file path names, which st describes (lstat: a link is not followed).
inline OtherWriter OtherWriterOf(const struct stat& st, const char* path)
{
    return OtherWriterAs(st, [path](const char* name, void* buffer, size_t size) {
        return ::lgetxattr(path, name, buffer, size);
    });
}

// The same as a yes or no.
inline bool WritableByOthers(const struct stat& st, const char* path)
{
    return OtherWriterOf(st, path).kind != OtherWriter::Kind::None;
}

// A folder in which no other account can take a name of ours away: none may write into it, or
// its sticky bit keeps each name its owner's. The folder is open as fd or named by path, as
// for WritableByOthers.
template <typename Where>
bool OthersCannotRenameIn(const struct stat& folder, Where where)
{
    return (folder.st_mode & S_ISVTX) != 0 || !WritableByOthers(folder, where);
}
