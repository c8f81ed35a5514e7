#pragma once
// How a run names its process in what it leaves behind (a status, a claim, a record), and how a
// reader tells from that name whether the run is gone: the computer (its machine id and its
// name), the boot, the process-id namespace, the process id and the process's start time. A
// process id alone may since have been given to another process, a start time alone may match a
// process of a later boot, and a process id means another process in another namespace.
// Carries: ProcessIdentity.

#include <QString>

#include <functional>

struct ProcessIdentity
{
    QString Machine;        // /etc/machine-id, else the computer's name
    QString Host;           // the computer's name; empty in a name an earlier build wrote
    QString Boot;           // the kernel's boot id, without dashes
    quint64 PidSpace = 0;   // the process-id namespace (its inode); 0 when not known
    qint64 Pid = 0;
    quint64 Started = 0; // clock ticks since the boot, in the computer's clock (not a time namespace's)

    // This process.
    static ProcessIdentity This();
    // Reads a name Text() wrote, or the name an earlier build wrote ("<machine>.<boot>.<pid>.
    // <start>", read without computer name and namespace); false for anything else.
    static bool FromText(const QString& text, ProcessIdentity& identity);
    // "<machine>.<host>.<boot>.<namespace>.<pid>.<start>": letters, digits, "_" and "." only, so
    // that it may stand in a file name or a run name joined by "-".
    QString Text() const;

    // Whether this computer wrote it: the same running kernel (machine id and boot id; its name
    // may have been changed since, or differ in a namespace of its own), or the same machine id
    // and the same name. A name with this machine id, another boot and another computer name is
    // another computer's: one cloned from the same disk image keeps the machine id.
    bool OfThisComputer() const;
    // Proven gone: of this computer and an earlier boot, or of this boot and this process-id
    // namespace, and no process has its id (ESRCH) or the one that has it started at another
    // time; of another namespace, only when judged from the first namespace (which sees every
    // process) and no process at all started at its start time. A process of another computer,
    // one whose /proc entry cannot be read (another account's under hidepid) and a name an
    // earlier build wrote (without its namespace and computer name, so neither a namespace of
    // its own nor a cloned computer can be ruled out) cannot be proven gone from here.
    bool IsGone() const;
    // Proven still running: of this computer's running kernel and of this process-id namespace,
    // and the process of its id started at its start time. A name neither running nor gone (of
    // another computer, another namespace, an earlier build) cannot be judged either way here.
    bool IsRunning() const;
    // Whether this computer can judge the name at all: its boot and start are known, and so is
    // this computer's boot (/proc mounted with subset=pid hides it). A name that cannot be judged
    // is never gone; a run whose own name cannot be judged must not rely on its name alone where
    // no lock stands for it.
    bool CanBeJudged() const;

    // Which computer a machine id and a computer name (as Text() writes them) stand for: this
    // one when both match; with this machine id and another name, a computer that cannot be told
    // from this one by its machine id (the notice below is given).
    enum class Computer { This, SameMachineId, Other };
    static Computer ComputerOf(const QString& machine, const QString& host);

    // Called once per process, with the name of the other computer, when a name is read that
    // has this machine id and another computer name: the operator is to be told that two
    // computers share one machine id and that their runs are not judged from each other.
    static void SetSharedMachineIdNotice(std::function<void(const QString& otherHost)> notice);
};

// The start time of a process of this computer, in clock ticks since the boot; 0 when no
// process of that id runs (or /proc cannot be read).
quint64 ProcessStartTicks(qint64 pid);
