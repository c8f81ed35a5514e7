#pragma once
// The claim on a shared data set while a take-out changes who holds it: a file made in the shared
// folder only where none is, so that of two computers claiming at once exactly one has it, on a
// network file system as on a local disk. The claim names its run (ThisRunStamp); a claim whose
// run is proven gone (RunStampEnded: of this computer only) is removed, another's never.
// Carries: ShareClaim.

#include <QDateTime>
#include <QString>

#include <sys/stat.h>

class ShareClaim
{
public:
    // Takes the claim on the folder; Taken() tells whether it was had.
    explicit ShareClaim(const QString& sharedFolder);
    // Gives the claim back, when it is still this one's.
    ~ShareClaim();
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

    bool Taken() const { return m_taken; }
    // Why a claim not taken could not be made (errno); 0 when another run has it.
    int Error() const { return m_error; }

    // Whether a run not proven gone claims the folder now; a gone run's claim is removed.
    static bool Claimed(const QString& sharedFolder);
    // The run the claim names and when it was made; false when there is no claim.
    static bool ClaimOf(const QString& sharedFolder, QString& run, QDateTime& made);
    // Removes the claim whoever's run it names: only on the operator's explicit release of a
    // take-out cut on another computer, which cannot be proven gone from here.
    static void Release(const QString& sharedFolder);

private:
    int m_dirFd = -1;
    bool m_taken = false;
    int m_error = 0;
    struct stat m_claim {};
};
