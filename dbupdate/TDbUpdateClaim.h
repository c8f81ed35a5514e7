#pragma once
// One version-up run of a database at a time, across programs: an exclusive lock (flock)
// on a file of the temp folder named after the account, the database's folder on the disk
// (its device and inode, which a restore of the database leaves as they are) and kind, or,
// for a database on another computer's server, after host and path. The lock file is proven
// this account's own before it counts; it is left in place, so no two runs ever lock two
// files. Runs of other accounts, and runs where the temp folder's file system gives no
// locks, are kept apart by the run's check for other attachments alone.
// Carries: TDbUpdateClaim.

#include <QString>

class TDbUpdateClaim
{
public:
    TDbUpdateClaim() = default;
    ~TDbUpdateClaim(); // the claim ends with its holder, whatever way the run ends
    TDbUpdateClaim(const TDbUpdateClaim&) = delete;
    TDbUpdateClaim& operator=(const TDbUpdateClaim&) = delete;

    // Claims the database of the kind as the environment names it. Empty when it is this
    // run's; otherwise the operator's message (another run holds it, or the lock file is not
    // this account's).
    QString Take(int kind);

private:
    int m_fd = -1;
};
