#pragma once
// One version-up run of a database at a time, across programs of this account: an exclusive
// lock (flock) on a file named after the database's folder on the disk (its device and inode,
// which a restore of the database leaves as they are) and kind, or, for a database on another
// computer's server, after host and path. The file lives in a folder of the account's own
// ("qxdataup" in its cache folder, whatever the session), made owner-only and proven its own,
// so no other account can place a file under that name. Where that folder's file system gives
// no locks, a claim by files that name their process takes the lock's place (ProcessClaim).
// Runs of other accounts are kept apart by the run's check for other attachments.
// Carries: TDbUpdateClaim.

#include <QString>

#include <memory>

class ProcessClaim;

class TDbUpdateClaim
{
public:
    TDbUpdateClaim();
    ~TDbUpdateClaim(); // the claim ends with its holder, whatever way the run ends
    TDbUpdateClaim(const TDbUpdateClaim&) = delete;
    TDbUpdateClaim& operator=(const TDbUpdateClaim&) = delete;

    // Claims the database of the kind as the environment names it. Empty when it is this
    // run's; otherwise the operator's message (another run holds it, or the claim's folder or
    // file cannot be used, named with what to do).
    QString Take(int kind);

    // The account's own folder the claims are kept in: "qxdataup" in the account's cache folder,
    // one for every session of the account; where that cannot be made, Take keeps them in the
    // account's runtime folder.
    static QString Folder();

    // The operator's message when another program of this account is updating the database.
    static QString Busy();

private:
    int m_fd = -1;
    std::unique_ptr<ProcessClaim> m_withoutLocks;
};
