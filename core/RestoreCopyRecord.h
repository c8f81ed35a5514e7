#pragma once
// The record a restore writes beside the database before its validated copy takes the name
// ".fv_": the run, the database the copy is to replace (its path and file identity) and the
// copy (its file identity and size). A copy found at the next connect is put in place only
// when the record, the copy and the database are this account's own regular files with one
// name each, in a folder of this account that no other account may write into (where no one
// else can swap a file in after the check), and the record names the database and the copy
// as they are on the disk now: a
// link, a second name of another data set's database, an older copy of the set or another
// set's database never match.
// Carries: WriteRestoreCopyRecord, RestoreCopyRecordMismatch, RestoreCopyRecordRun, RemoveRestoreCopyRecord.

#include <QString>

// Writes the record (through a temporary file; throws EFileWrite, and std::runtime_error when
// copy is no regular file) for copy, which keeps its file identity when it is renamed, and
// database; run names the restore's run.
void WriteRestoreCopyRecord(const QString& record, const QString& database, const QString& copy, const QString& run);

// Why the record does not vouch for copy replacing database (for the operator); empty when it does.
QString RestoreCopyRecordMismatch(const QString& record, const QString& database, const QString& copy);

// The run the record names (as it was written); empty when it cannot be read.
QString RestoreCopyRecordRun(const QString& record);

// Removes the record when it is this account's own regular file with one name.
void RemoveRestoreCopyRecord(const QString& record);
