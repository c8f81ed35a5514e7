#pragma once
// What the program proves of a file or folder it finds before acting on it: that a name still
// stands for the file it opened, and whether another account can write into it. Plain POSIX, so
// that the engine's file routines, which carry no Qt, prove things the same way.

#include <sys/stat.h>

// One file: the same device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Group or others may write it: another account could change a file, or rename and replace what
// a folder holds.
inline bool WritableByOthers(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder in which no other account can take a name of ours away: none may write into it, or
// its sticky bit keeps each name its owner's.
inline bool OthersCannotRenameIn(const struct stat& folder)
{
    return !WritableByOthers(folder) || (folder.st_mode & S_ISVTX) != 0;
}
