#pragma once
// The information file's lock (flock), held from a rewrite's read to its write, and had
// within a bound: a holder that does not let go (a run stopped inside its own rewrite,
// another account that can read the file) refuses the rewrite instead of holding this one.

#include <QString>

#include <chrono>

class InfoFileLock
{
public:
    // How long a rewrite waits for another's: a rewrite takes milliseconds.
    static constexpr std::chrono::milliseconds kBound{2000};

    // Takes the lock of the file now standing at path, waiting at most bound. The lock is
    // on a read-only descriptor: the file is often another account's, the last writer's.
    explicit InfoFileLock(const QString& path, std::chrono::milliseconds bound = kBound);
    ~InfoFileLock();
    InfoFileLock(const InfoFileLock&) = delete;
    InfoFileLock& operator=(const InfoFileLock&) = delete;

    // Another held the lock for the whole bound: the rewrite must not go on. A file not
    // there yet, or a folder that gives no lock (a share without a lock service), is no
    // refusal: such a file is rewritten as it would be without one.
    bool HeldByAnother() const { return m_heldByAnother; }

private:
    int m_fd = -1;
    bool m_heldByAnother = false;
};
