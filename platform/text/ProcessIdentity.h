#pragma once
// How a run names its process in what it leaves behind (a status, a claim, a record), and how a
// reader tells from that name whether the run is gone: the computer (its machine id, which a
// rename leaves as it is), the boot, the process id and the process's start time. A process id
// alone may since have been given to another process, and a start time alone may match a process
// of a later boot.
// Carries: ProcessIdentity.

#include <QString>

struct ProcessIdentity
{
    QString Machine; // /etc/machine-id, else the computer's name
    QString Boot;    // the kernel's boot id, without dashes
    qint64 Pid = 0;
    quint64 Started = 0; // clock ticks since the boot

    // This process.
    static ProcessIdentity This();
    // Reads a name Text() wrote; false for anything else.
    static bool FromText(const QString& text, ProcessIdentity& identity);
    // "<machine>.<boot>.<pid>.<start>": letters, digits, "_" and "." only, so that it may stand
    // in a file name or a run name joined by "-".
    QString Text() const;

    // Whether this computer wrote it.
    bool OfThisComputer() const;
    // Proven gone: of this computer and an earlier boot, or of this boot and its process id no
    // longer runs, or runs a process started at another time. A process of another computer
    // cannot be proven gone from here.
    bool IsGone() const;
};

// The start time of a process of this computer, in clock ticks since the boot; 0 when no
// process of that id runs (or /proc cannot be read).
quint64 ProcessStartTicks(qint64 pid);
