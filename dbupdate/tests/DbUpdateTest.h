#pragma once
// For the version-up tests: a fresh system whose environment record names the build's
// program folder (with isql) and sql folder (with the shipped folders), an old system
// database at 0.3.0 on demand, and a stand-in isql that records what it was given.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tools/testsupport/SystemDbTest.h"

class QProcess;

// This test program started again as a child process that runs only `test` (one of its
// disabled tests, which stand for the program up to the point where it is killed), with
// `env` added to its environment.
void StartChildTest(QProcess& child, const char* test, const QMap<QString, QString>& env);

// Rewrites a run's record as an earlier build wrote it: without the token, the begun step and
// the objects. False when it cannot be rewritten.
bool AsEarlierBuildWroteIt(const QString& record);

class DbUpdateTest : public SystemDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The system database's statements, connecting it first (the steps close it).
    void exec(const QString& sql, SqlParams params = {});
    QStringList column(const QString& sql, SqlParams params = {});
    QString value(const QString& sql, SqlParams params = {});

    // Replaces the system database with one built from sql/system030.sql.
    void useOldSystemDatabase();
    // The newest VERSION row of the system database as "a.b.c".
    QString systemVersion();

    // A stand-in isql in a program folder of its own: it keeps its arguments, its
    // environment and the script, writes `output` as its output and ends with `exitCode`.
    void useStubIsql(const QByteArray& output, int exitCode);
    QByteArray stubFile(const char* name) const; // "args", "env", "script.sql"; empty when not run
    // The script the stub was given, as text, with the run's date and time masked as <now>.
    QString stubScript() const;

    QTemporaryDir stubDir;
};
