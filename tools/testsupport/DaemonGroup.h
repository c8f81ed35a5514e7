#pragma once
// For tests of the data-folder rule: the primary group of the account "daemon", another
// account's own group, which a folder of this account gets as an office shares a folder
// (setgid 2775 in that group); nothing unless this process is root (only root may give its
// folders a group it is not in) and the account exists with a group other than this one's.

#include <pwd.h>
#include <unistd.h>

#include <optional>

inline std::optional<gid_t> DaemonGroup()
{
    const passwd* daemon = ::getpwnam("daemon"); // a static entry the next look-up overwrites
    if (::geteuid() != 0 || !daemon || daemon->pw_gid == ::getegid())
        return std::nullopt;
    return daemon->pw_gid;
}
