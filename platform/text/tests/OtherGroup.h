#pragma once
// For tests of the own-file checks: a group of another name than this account's, which this
// process may give its files (any group for root, else one of its supplementary groups), and
// which is not this account's private group; nothing when there is none.

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/text/FileIdentity.h"

inline std::optional<gid_t> GroupOfAnotherName()
{
    const uid_t self = ::geteuid();
    std::vector<gid_t> candidates;
    if (self == 0) {
        ::setgrent();
        while (const group* g = ::getgrent())
            candidates.push_back(g->gr_gid);
        ::endgrent();
    } else {
        candidates.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
        candidates.resize(size_t(std::max(::getgroups(int(candidates.size()), candidates.data()), 0)));
    }
    for (const gid_t gid : candidates)
        if (gid != ::getegid() && !IsPrivateGroupOf(self, gid))
            return gid;
    return std::nullopt;
}
