#pragma once
// The personal-number steps around a data set's backup and restore: the operation log of
// personal-number events (MYNUMBER_LOG), the log rows a restore keeps, and the data set's
// personal-number settings ("＃USE" and the administration password entries).
// Documented routines: MakeLogRecord, AddLog, WriteLog, ReadLogList, KeepLogList,
// MergeLogList, DeleteLog, LoadMyNumberSettings, RestoreMyNumberSettings.
//
// Routines that take a database file use the data module's accounting connection: when it
// is open on that file they work there; otherwise they open the data set themselves (a
// missing file or a failed connection: they do nothing) and close it again afterwards.
// One object serves one backup or restore run.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/TMyNumberPassword.h"

// One row of MYNUMBER_LOG. An invalid FHIZUKE stands for "not yet stamped".
struct TMyNumberLogRec
{
    QDateTime FHIZUKE;
    QString FSERIAL;
    QString FOPCODE;
    QString FOPNAME;
    QString FHOST;
    uint8_t FSTATE = 0;
    QString FPROCNAME;
    QString FCOMMENT;
};
using TMyNumberLogList = std::vector<TMyNumberLogRec>;

class TMyNumberIO
{
public:
    QString SHOUGOU;              // trade name of the data set whose log was kept
    int32_t RECCNT = 0;           // number of kept log rows
    TMyNumberLogList LogList;     // the kept rows
    TMyNumberLogRec ClearLogRec;  // the log row of the last clearing
    int32_t USE = 0;              // the data set's personal-number switch (1 = managed)
    TMyNumberPassword Password;   // the data set's administration password entries

    // A log row of the logged-on operator on this computer; the comment by state and
    // process name; host, process name and comment cut to 60, 40 and 100 bytes.
    void MakeLogRecord(TMyNumberLogRec& rec, uint8_t state, const QString& processName) const;
    // Inserts the row into the open data set, stamping an unstamped row (also in rec) with
    // the current time. False after a reported failure.
    bool AddLog(TMyNumberLogRec& rec);
    bool WriteLog(TMyNumberLogRec& rec, const QString& server, const QString& databaseFile);
    // Reads the open data set's trade name and log rows into the kept list.
    bool ReadLogList(bool newestFirst);
    // Keeps the data set's log rows, oldest first, before a restore replaces it.
    bool KeepLogList(const QString& server, const QString& databaseFile);
    // After the restore: adds the kept rows the restored data set lacks, only when it is
    // the same company (same trade name).
    bool MergeLogList(const QString& server, const QString& databaseFile);
    bool DeleteLog(const TMyNumberLogRec& rec);
    // Reads USE and the password entries. With the action "MyNumber_Clear" (any case)
    // it then takes them out of the data set and logs that (state 3); the process name
    // defaults to "アプリケーション". Password entries stored as the password itself are
    // replaced by its hash. False after a reported failure or when the data set could not
    // be opened.
    bool LoadMyNumberSettings(const QString& server, const QString& databaseFile, const QString& action,
                              const QString& processName);
    // Puts USE and the password entries back and deletes the clearing's log row; only
    // when USE is 1.
    bool RestoreMyNumberSettings(const QString& server, const QString& databaseFile);
};
