#pragma once
// A claim that holds where the file system gives no locks: each claimant makes a file of its
// own in the claim's folder, named after the claim and its process (ProcessIdentity), and then
// looks for any other claimant's file. Of two claimants that overlap, the later one to make its
// file sees the earlier one's, so two never both hold. A file whose process is proven gone
// counts for nothing and is removed; one of another computer cannot be proven gone and holds
// until it is removed by hand.
// Carries: ProcessClaim.

#include <QString>

struct ProcessIdentity;

class ProcessClaim
{
public:
    enum class Outcome { Taken, Held, Failed };

    ProcessClaim() = default;
    ~ProcessClaim(); // the claim's file goes with its holder
    ProcessClaim(const ProcessClaim&) = delete;
    ProcessClaim& operator=(const ProcessClaim&) = delete;

    // Claims name in the folder open as folderFd, which must be this account's own (no other
    // account can make or take away a name in it). Held: holder is the other claimant's file
    // name; Failed: errno tells why this process's own file could not be made.
    Outcome Take(int folderFd, const QString& name, QString& holder);

    // Why this process cannot hold where no lock stands for it, when it cannot (its own name
    // could not be judged by another run: ProcessIdentity::CanBeJudged); empty when it can.
    static QString UnjudgedReason();

    // The name of a process's claim file for a claim.
    static QString FileName(const QString& name, const ProcessIdentity& process);

private:
    int m_folderFd = -1;
    QByteArray m_own;
};
