#pragma once
// The record of a version-up run in progress, `dataup.run` in a private folder of the run's
// own under the temp folder, beside the run's backup `dataup.fbk`: written before the first
// step, removed as the run's last act once it reached its target or its backup is put back.
// A run cut off on the way leaves both, and the next run of that very database puts the
// backup back (see TDbUpdateRecovery). The record carries the token the run wrote into its
// database before the backup, and the step it began last, rewritten before each step.
// Carries: TDbUpdateRunRecord.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "dbupdate/StepDatabase.h"

struct TDbUpdateRunRecord
{
    int Kind = 0; // 0 system database, 1 accounting database
    bool Server = false;
    QString Host;
    QString DatabaseFile;
    TDbIdentity Identity;     // of the database when the run began, its Token the run's own
    int UseMyNumber = 0;      // the data set's personal-number usage, for the restore
    TDbVersion StartVersion;  // where the database stood when the run began
    TDbVersion TargetVersion; // the run's last step
    TDbVersion Begun;         // the step whose script was started last; 0.0.0 before the first
    QString Folder;           // the record's own folder, which holds the record and the backup
    // Written by an earlier build: no token and no begun step, so it cannot tell whether the
    // database is its run's or how far the run went.
    bool Earlier = false;
    // The run's hold on its folder, from its making to the end of the run: an exclusive flock
    // on the folder, or, where its file system gives no locks, the file "dataup.pid" in it
    // naming the run's process (ProcessIdentity). Only the run's own copy of the record has it.
    std::shared_ptr<const int> Hold;

    // A new private folder (0700) for a run under the temp folder, held for the run (Hold);
    // empty, or the operator's message of why it could not be made.
    QString MakeFolder();
    // How the run that made the folder open as folderFd stands, the one test of a run folder.
    // Gone: its flock can be taken (and stays taken until folderFd closes) or the file system
    // gives no locks, and the file naming a process that a run without locks keeps there is
    // missing or names a process proven gone. Live: its flock is held, or that file names a
    // process proven running. Unproven: that file names a process neither proven gone nor
    // running (written by an earlier build, by a cloned computer, in a namespace of its own, or
    // naming none); `named` then holds its bytes.
    enum class RunState { Gone, Live, Unproven };
    static RunState StateOf(int folderFd, QByteArray* named = nullptr);
    static bool RunGone(int folderFd) { return StateOf(folderFd) == RunState::Gone; }
    // The file naming a run's process, by its folder's name, for the operator.
    QString ShownProcessFile() const;
    // Removes that file from the folder open as folderFd when it still holds `named`, so that
    // the run it names counts as gone; false, nothing removed, when it holds anything else now
    // or cannot be removed.
    static bool ReleaseProcessFile(int folderFd, const QByteArray& named);
    // The record and the backup: <Folder>/dataup.run and <Folder>/dataup.fbk, reached for a
    // held folder through its hold (a path of this process's descriptor of it), never again
    // by the folder's name, which something else may have taken over since.
    QString File() const;
    QString BackupFile() const;
    // The record and the backup by their folder's name, for the operator.
    QString ShownFile() const;
    QString ShownBackupFile() const;

    // Writes the record through a temporary file renamed into place. Throws EFileWrite.
    void Write() const;
    // Reads the record `name` in `folder` (the record itself by default, or one set
    // aside); false when it is missing or not a whole record. Reading proves nothing of its
    // owner: see TDbUpdateRecovery. With hold (the folder open, as RunGone was given it), the
    // record is read, and later reached, through it.
    static bool Read(const QString& folder, TDbUpdateRunRecord& record, const QString& name = QString(),
                     std::shared_ptr<const int> hold = {});
    // A fresh token for a run (letters and digits only).
    static QString NewToken();

    // Whether the database that has `identity` carries this run's token: it is the run's
    // database, or a copy made since the run began.
    bool IsRunOf(const TDbIdentity& identity) const;
    // Whether the record names the file that has `identity`: for a database of this computer
    // its device and inode (the same file under any path or connection mode), else the host
    // and path the run used.
    bool NamesFile(const TDbIdentity& identity, const QString& host, const QString& databaseFile) const;

    // Removes the backup, then the record, then the folder: nothing outside the folder.
    void Remove() const;
    // Renames the record so that no run finds it again; its new path, or empty on failure.
    QString SetAside() const;
    // The records set aside in the folder ("dataup-<time>.run").
    static QStringList SetAsideNames(const QString& folder);
    // Removes the backup, every record set aside and the record, then the folder.
    void RemoveWithSetAside() const;
    // Removes the run folders under `tempFolder` of runs cut before they wrote their record:
    // folders of this account's own (IsOwnFolder) that hold no record, set aside or not, and
    // nothing but part of a backup of this account's own and the file naming the run's
    // process, whose run is gone (RunGone). Folders of live runs and anything not proven own stay.
    static void RemoveCutBeforeRecord(const QString& tempFolder);

private:
    QString heldPath(const char* name) const;
    // Whether Folder still names the held folder (true for a record without a hold).
    bool namesHeldFolder() const;
};
