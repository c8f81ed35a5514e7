#pragma once
// For tests of what a run's name proves: names made from a live process's that this computer
// proves gone (its pid with another start time, its pid and start of an earlier boot) or cannot
// judge (another computer's; one cloned from the same disk image, with this machine id, another
// name and another boot; the live process's pid in a namespace of its own; a name the previous
// build wrote, without namespace and computer name).
#include <QDir>

#include <sys/stat.h>

#include "platform/text/ProcessIdentity.h"

struct ProcessNames
{
    explicit ProcessNames(const ProcessIdentity& process)
        : Live(process), LaterStart(process), EarlierBoot(process), OtherComputer(process), ClonedComputer(process),
          OtherPidSpace(process)
    {
        ++LaterStart.Started;
        EarlierBoot.Boot = QStringLiteral("0123456789abcdef0123456789abcdef");
        OtherComputer.Machine = QStringLiteral("othercomputer");
        OtherComputer.Boot = EarlierBoot.Boot;
        ClonedComputer.Host = QStringLiteral("clonedcomputer");
        ClonedComputer.Boot = EarlierBoot.Boot;
        ++OtherPidSpace.PidSpace;
        ++OtherPidSpace.Pid; // in its namespace: no process of this one, or another
        EarlierBuild = QStringLiteral("%1.%2.%3.%4").arg(process.Machine, process.Boot).arg(process.Pid).arg(process.Started + 1);
    }
    ProcessIdentity Live;
    ProcessIdentity LaterStart;
    ProcessIdentity EarlierBoot;
    ProcessIdentity OtherComputer;
    ProcessIdentity ClonedComputer;
    ProcessIdentity OtherPidSpace;
    QString EarlierBuild; // the live process's pid with another start time, as the previous build named it
};

// Whether a process now seen started in that clock tick, as the first namespace shows every
// process of the computer. No process can start at a time already past, so one not seen now is
// not there a moment later either: asked before a judgment, the answer fixes what the judgment
// may say; asked after, a process that shared the tick may have ended in between.
inline bool AnyProcessStartedAt(quint64 ticks)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (ProcessStartTicks(entry.toLongLong()) == ticks)
            return true;
    return false;
}

// Whether this process sees every process of the computer, where a run of another namespace can
// be proven gone: it is in the first process-id namespace (the kernel's fixed inode for it) and
// /proc hides nothing from it (the first process, root's, can be read).
inline bool EveryProcessSeen()
{
    struct stat ns {};
    return ::stat("/proc/self/ns/pid", &ns) == 0 && ns.st_ino == 0xEFFFFFFCu && ProcessStartTicks(1) != 0;
}
