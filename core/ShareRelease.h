#pragma once
// The record a release of a take-out leaves in the shared folder, so that the computer whose
// hold was released is told who released it and when, however the shared copy has been taken
// out and stored back since: one section per hold released, named by the hold's holder and
// take-out time, kept until that computer has been told. Every change of it holds the file's
// lock (InfoFileLock) from its read to its write, so releases of two holds at once both stay.
// Carries: ShareRelease.

#include <QString>

struct ShareRelease
{
    QString computer; // the computer that released it
    int opCode = 0;   // its operator (group * 10000 + code)
    QString opName;
    QString time;     // when ("yyyy/MM/dd hh:mm:ss")

    // Records that this computer's operator releases the hold of holder taken out at heldSince.
    // False, nothing recorded, when the record cannot be written or its lock is held past the bound.
    static bool Record(const QString& sharedFolder, const QString& holder, const QString& heldSince);
    // The release of that hold, when one is recorded.
    static bool Find(const QString& sharedFolder, const QString& holder, const QString& heldSince, ShareRelease& found);
    // Its holder has been told: its section goes (the file stays, even empty).
    static void Forget(const QString& sharedFolder, const QString& holder, const QString& heldSince);
};
