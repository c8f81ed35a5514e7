#pragma once
// A file written whole: the bytes go into a temporary file beside the target, which is
// flushed to disk and renamed over the target only at Commit. Until then, and after any
// failure, the old target stays as it was; the temporary file is removed unless committed.
// The temporary file (".qxtmp-XXXXXX" in the target's folder, hidden, of one length whatever
// the target's name) stays locked while it is written, so that the next writer in the folder
// can tell the file of a run that was killed and removes it. Where the file system gives no
// locks the file is written without one, and no temporary file is taken for a dead run's.

#include <cstddef>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include <QString>

// A failed step of writing a file: the target's path, the step and the system's errno.
// what() reads "cannot write <path> (<step>: <system text>)".
class EFileWrite : public std::runtime_error
{
public:
    EFileWrite(const QString& path, const char* step, int err);
    const QString& Path() const { return m_path; }
    int Errno() const { return m_errno; }

private:
    QString m_path;
    int m_errno;
};

class AtomicFile
{
public:
    // Kept: a file replaced keeps its own mode when it is this account's. OwnerOnly: what the
    // caller writes is for this account alone (a company's data), whatever the file was before.
    enum class Replaced { Kept, OwnerOnly };
    // A new file gets exactly createMode; a file replaced keeps its own mode when it is this
    // account's (without what it gave others, when OwnerOnly), and gets createMode when it is
    // another's.
    // Throws EFileWrite when the temporary file cannot be made, (EISDIR) when the target is
    // a folder or a link to one, and (ELOOP) when it is a link to anything else.
    AtomicFile(const QString& path, int createMode, Replaced replaced = Replaced::Kept);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const char* data, size_t size);
    // Cuts what was written back to its first size bytes; writing goes on from there.
    void Truncate(size_t size);
    // Flushes to disk and renames over the target.
    void Commit();
    const QString& Path() const { return m_path; }
    // The state of the file as committed (its identity, size and times after the rename):
    // the file this process wrote is known until that state changes.
    const struct stat& Committed() const { return m_committedState; }

private:
    QString m_path;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    size_t m_written = 0;
    size_t m_syncStarted = 0;
    bool m_committed = false;
    struct stat m_committedState {};
};
