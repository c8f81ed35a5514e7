#pragma once
// The file work of the server routines FILEOPERATION, DIRECTORYTEST, SP_FILETOBLOB and
// SP_BLOBTOFILE, on the server's own disk and only inside the configured roots.
// FileOperation and DirectoryTest answer 1 on success and 0 for anything else: an
// unknown mode (modes are exact upper-case words), a path outside the roots, a failure.
//
// FileOperation: "FEXIST" (a regular file is there), "FCOPY" (a regular file copied over
// the second path, or into it when that is a folder, through a temporary file beside the
// target that is renamed over it), "FDEL" (a regular file removed).
// DirectoryTest: "DEXIST" (a folder is there), "MKDIR" (made with its parents),
// "RMDIR" (removed with everything in it).
// A root itself may be tested, made and copied into, never removed or overwritten.

#include <cstddef>
#include <string>

class FileRoots;

int FileOperation(const FileRoots& roots, const std::string& mode, const std::string& path1,
                  const std::string& path2);
int DirectoryTest(const FileRoots& roots, const std::string& mode, const std::string& path);

// Read descriptor of a regular file inside the roots, -1 otherwise; the caller closes it.
int OpenFileInside(const FileRoots& roots, const std::string& path);

// Writes a file inside the roots (never a root) as a whole: the bytes go to a temporary
// file beside it, which Commit renames over the target; without Commit nothing changes.
class AtomicFileWriter
{
public:
    AtomicFileWriter(const FileRoots& roots, const std::string& path);
    ~AtomicFileWriter(); // removes the temporary file when not committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const void* data, size_t size);
    // Makes the target the written file with the given permission bits; false when it could not.
    bool Commit(unsigned permissions = 0644);

private:
    int m_fd = -1;
    std::string m_temp, m_target;
    bool m_failed = false;
};
