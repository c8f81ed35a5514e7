#pragma once
// Writing a file whole: into a temporary file in the target folder, flushed to
// disk (fsync), then renamed over the target, so a reader never sees half a file.
// The space a folder's disk has free, and the system's reason for a failed file operation,
// in Japanese.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

#include "platform/text/TempFileName.h" // IsOwnPlainFile, RemoveIfWriterGone

struct stat;

// A new file gets exactly createMode; a file replaced keeps its own mode.
// Throws std::runtime_error with a readable text when the file cannot be written;
// the old file is then untouched and no temporary file is left behind.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode = 0644);

// Copies source over target the same way: a new target gets createMode, or the source's mode
// when it is -1, and a failed read or write throws EFileWrite (see AtomicFile.h) with the old
// target untouched.
void CopyFileAtomically(const QString& source, const QString& target, int createMode = -1);

// The space free for this process on the file system that holds folder; nothing when
// the folder cannot be asked.
std::optional<quint64> FreeSpace(const QString& folder);

// What a file written into folder may take: the file system's space free for this
// process, and no more than the process may write into one file; 0 when the folder
// cannot be asked.
quint64 SpaceForWriting(const QString& folder);

// The reason an errno value gives, as a Japanese sentence for the operator.
QString SystemErrorText(int err);
// Whether the file (a link followed) begins as a Firebird database does: its header page's
// type, a page size the engine uses and the engine's mark on its on-disk structure version.
// False for a file that cannot be read.
bool IsDatabaseFile(const QString& path);

// A write refused for want of room: the disk full (ENOSPC), the account's quota used up
// (EDQUOT), or the file past the size this process may write (EFBIG).
bool IsNoRoomError(int err);

// The operator's text for a file the folder's disk had no room for: the reason, the folder,
// and the way out.
QString NoRoomText(const QString& folder);

// Gives a file of this account (IsOwnPlainFile; the name not followed when it is a link) the
// mode, whatever the umask made it: what the program keeps for itself is owner-only. False when
// the name is no such file or the mode cannot be given.
bool SetOwnFileMode(const QString& file, int mode);

// Opens the file for writing (flags: O_WRONLY or O_RDWR, with O_APPEND, O_TRUNC or O_CREAT)
// through its folder and its name, neither followed when it is a link, and proves it a plain
// file of this account with one name (IsOwnPlainFile) before anything is cut or written; a file
// made gets exactly createMode, whatever the umask. -1 otherwise, errno telling why: ELOOP for
// a link, EPERM for a file that is not this account's own plain file.
int OpenOwnFile(const QString& path, int flags, int createMode);

// Appends the bytes to the file, opened as OpenOwnFile does (made when missing and create is
// set); 0 when all were written, else the errno of the failed step.
int AppendToOwnFile(const QString& path, const QByteArray& bytes, bool create, int createMode = 0644);

// A folder of this account that no other account may write into (WritableByOthers), so no one
// else can put a file of theirs under a name in it or take one of this account's away: the folder
// open as fd, which st describes.
bool IsOwnFolder(const struct stat& st, int fd);
// The same of the folder the path names (not followed when it is a link).
bool IsOwnFolder(const QString& folder);
// The folder opened without following a link (O_NOFOLLOW, read-only, close-on-exec) when it
// is this account's own (IsOwnFolder of what was opened); -1 otherwise, errno telling why
// (EPERM when it is not this account's own). What the caller does next happens in the folder
// that was proven, whatever is renamed in its place later.
int OpenOwnFolder(const QString& folder);

// Removes the program's temporary files (see TempFileName.h) in the folder that no live
// writer holds: a file of this account whose lock can be taken was left by a run that
// died (or was killed) while it wrote. Where the file system gives no locks nothing tells
// a dead writer from a live one, and nothing is removed.
void RemoveDeadTemporaries(const std::string& folder);
