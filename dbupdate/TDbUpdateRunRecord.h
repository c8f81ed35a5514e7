#pragma once
// The record of a version-up run in progress, kept beside its backup from before the
// first step until the run ends cleanly or its backup is put back. A run cut off on the way
// (the program killed, a power cut) leaves it, and the next run finds it and puts the
// backup back before anything else: a step cut half-way cannot be redone over itself.
// Carries: TDbUpdateRunRecord.

#include <QString>

#include <vector>

#include "dbupdate/StepDatabase.h"

struct TDbUpdateRunRecord
{
    int Kind = 0; // 0 system database, 1 accounting database
    bool Server = false;
    QString Host;
    QString DatabaseFile;
    QString BackupFile;
    int UseMyNumber = 0; // the data set's personal-number usage, for the restore
    TDbVersion StartVersion;  // where the database stood when the run began
    TDbVersion TargetVersion; // the run's last step
    qint64 Pid = 0;
    quint64 PidStart = 0; // the process's start time, so a reused process id is not taken for it
    QString BootId;       // the system's boot, so no process after a restart is taken for it
    QString Path;         // the record's own file

    // The record file of a run whose record lives in `folder`.
    static QString FileIn(const QString& folder);

    // Writes the record as this process's at `path`, through a temporary file renamed into
    // place. Throws EFileWrite.
    void Write(const QString& path);
    // Removes the record and its folder when that is left empty.
    void Remove() const;

    // The records under the temp folder, for this database, of runs that are not under way:
    // their process is gone, or is this one (whose runs never overlap).
    static std::vector<TDbUpdateRunRecord> FindUnfinished(int kind, const QString& host, const QString& databaseFile);

private:
    static bool read(const QString& path, TDbUpdateRunRecord& record);
    bool runUnderWay() const;
};
