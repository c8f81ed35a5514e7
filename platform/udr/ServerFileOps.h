#pragma once
// The file work of the server routines FILEOPERATION, DIRECTORYTEST, SP_FILETOBLOB and
// SP_BLOBTOFILE, on the server's own disk and only inside the configured roots.
// FileOperation and DirectoryTest answer 1 on success, kCannotLook when they cannot tell (a
// plain absolute path outside the roots, a link leading outside them, a folder the server's
// account may not search), which a caller must never take for "not there", and 0 for
// anything else: not there, an unknown mode (modes are exact upper-case words), a path that
// is not plain and absolute, a failure.
//
// FileOperation: "FEXIST" (a regular file is there), "FCOPY" (a regular file copied over
// the second path, or into it when that is a folder, through a temporary file beside the
// target that is renamed over it), "FDEL" (a regular file or a symbolic link removed: a
// link itself, never what it points to; with it the temporary files of its folder that no
// live writer holds, as a copy into the folder removes them).
// DirectoryTest: "DEXIST" (a folder is there), "MKDIR" (made with its parents),
// "RMDIR" (removed with everything in it; a link is not removed: kCannotLook).
// A root itself may be tested, made and copied into, never removed or overwritten.
//
// Every path is walked from the opened root one name at a time. A symbolic link met on the
// way (or as the last name, except for FDEL and RMDIR) is followed only by the text of its
// target: that path must lie inside the roots and is walked again from its own root, so a
// data folder moved to another root and linked back is reached, and no link, even one
// swapped in between a check and its use, leads outside the roots. Written files get plain
// permissions, never the source's owner or its setuid/setgid bits: 0644, or 0600 for content
// others may not read (a source that is not readable by others, a transferred backup); a
// file copied over keeps the permission bits it had, less the others' bits when the source
// is not readable by others.

#include <cstddef>
#include <functional>
#include <string>

class FileRoots;

inline constexpr int kCannotLook = -1;

// reason, when given, receives why an FCOPY failed.
int FileOperation(const FileRoots& roots, const std::string& mode, const std::string& path1,
                  const std::string& path2, std::string* reason = nullptr);
int DirectoryTest(const FileRoots& roots, const std::string& mode, const std::string& path);

// Read descriptor of a regular file inside the roots, -1 otherwise; the caller closes it.
int OpenFileInside(const FileRoots& roots, const std::string& path);

// Writes a file inside the roots (never a root) as a whole: the bytes go to a temporary
// file beside it (".qxtmp-" and six characters, held locked while written), which Commit
// renames over the target; without Commit nothing changes. Temporary files of the folder
// that no live writer holds (a killed copy's) are removed before this one is made.
class AtomicFileWriter
{
public:
    AtomicFileWriter(const FileRoots& roots, const std::string& path);
    // The file `name` in an open folder; takes the descriptor over.
    AtomicFileWriter(int dirFd, std::string name);
    ~AtomicFileWriter(); // removes the temporary file when not committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const void* data, size_t size);
    // Makes the target the written file with the given permission bits; false when it could not.
    bool Commit(unsigned permissions = 0600);
    // Why it could not be opened, written or committed: the target and the system's reason.
    const std::string& Reason() const { return m_reason; }

private:
    void openTemp();
    void fail(const char* step, int err);
    int m_dirFd = -1; // the target's folder
    int m_fd = -1;
    std::string m_path;           // the target as the caller named it
    std::string m_temp, m_target; // names inside that folder
    std::string m_reason;
    bool m_failed = false;
};

// Where tests step in to play a hostile peer: after FCOPY has opened its source. (RMDIR's
// is FolderTreeSeams::beforeDescend.)
struct ServerFileOpsSeams
{
    static std::function<void()> afterSourceOpened;
};
