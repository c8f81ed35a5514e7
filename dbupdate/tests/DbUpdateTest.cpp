/*
 * Prepares the state a version-up test works on and reads back what a run left there. The global
 * record from SystemDef() is the shared link: SetUp fills in its folders, and useStubIsql later
 * points PROGDIR at a script whose captured files the stub readers return. SQL helpers reconnect
 * the system database on each call, so a test may query it after a step or another helper has
 * closed it.
 */
#include "dbupdate/tests/DbUpdateTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "core/AppGlobals.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/Fixture.h"

bool AsEarlierBuildWroteIt(const QString& record)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray kept;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith("TOKEN=") && !line.startsWith("BEGUN=") && !line.startsWith("OBJECTS="))
            kept += line + '\n';
    // Everything to keep is in memory by now, so the file can be reopened with Truncate, which
    // discards its contents. A short write counts as failure too.
    f.close();
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(kept) == kept.size();
}

void StartChildTest(QProcess& child, const char* test, const QMap<QString, QString>& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The caller's entries go in last, so they replace an inherited variable or the offscreen
    // default of the same name.
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    child.setProcessEnvironment(e);
    // With the channels merged, one read gives a caller both the child's result line and its
    // failure text.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + QLatin1String(test)});
}

void DbUpdateTest::SetUp()
{
    SystemDbTest::SetUp();
    TSystemDef& sd = SystemDef();
    sd.PROGDIR = QStringLiteral(QX_BIN_DIR);
    sd.SQLDIR = QStringLiteral(QX_BUILD_SQL_DIR);
    sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
    sd.DOCDIR = folder.Root() + QStringLiteral("/documents");
    sd.HOSTNAME.clear();
    SysDbFileName = QStringLiteral("qxaccdef.fdb");
    DataDbFileName = QStringLiteral("qxacc.fdb");
}

void DbUpdateTest::TearDown()
{
    d->IBDatabaseDEF.Close();
    d->IBDatabaseDAT.Close();
    SystemDbTest::TearDown();
}

void DbUpdateTest::exec(const QString& sql, SqlParams params)
{
    d->fnAccDefConnected(QString());
    SystemDbTest::exec(sql, params);
}

QStringList DbUpdateTest::column(const QString& sql, SqlParams params)
{
    d->fnAccDefConnected(QString());
    return SystemDbTest::column(sql, params);
}

QString DbUpdateTest::value(const QString& sql, SqlParams params)
{
    const QStringList values = column(sql, params);
    return values.isEmpty() ? QString() : values.first();
}

void DbUpdateTest::useOldSystemDatabase()
{
    // The connection goes before its file does: on Linux an open handle could keep working on the
    // deleted database.
    d->IBDatabaseDEF.Close();
    QFile::remove(folder.SystemDatabase());
    Fixture::CreateFromScript(folder.SystemDatabase(), Fixture::SqlDir() + QStringLiteral("/system030.sql"));
}

QString DbUpdateTest::systemVersion()
{
    // Sorting on the three numeric columns puts 10.0.0 above 9.0.5, which sorting the joined text
    // would reverse.
    const QString v = value(QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION "
                                           "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC"));
    d->IBDatabaseDEF.Close();
    return v;
}

void DbUpdateTest::useStubIsql(const QByteArray& output, int exitCode)
{
    const QString dir = stubDir.path();
    QFile out(dir + QStringLiteral("/output"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(output);
    out.close();
    QFile stub(dir + QStringLiteral("/isql"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // The script saves its arguments before the loop shifts them away; an option with a value
    // takes two shifts, its own and the common one. QString::arg fills only %1 and %2, so printf's
    // %s reaches the shell unchanged.
    stub.write(QStringLiteral("#!/bin/sh\n"
                              "d='%1'\n"
                              "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                              "env > \"$d/env\"\n"
                              "while [ $# -gt 0 ]; do\n"
                              "  case \"$1\" in -i) in=\"$2\"; shift;; -o) out=\"$2\"; shift;; esac; shift\n"
                              "done\n"
                              "cp \"$in\" \"$d/script.sql\"\n"
                              "cp \"$d/output\" \"$out\"\n"
                              "exit %2\n")
                   .arg(dir)
                   .arg(exitCode)
                   .toUtf8());
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SystemDef().PROGDIR = dir;
}

QByteArray DbUpdateTest::stubFile(const char* name) const
{
    QFile f(stubDir.path() + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString DbUpdateTest::stubScript() const
{
    QString text = Cp932::ToUnicode(stubFile("script.sql"));
    // Only the full form is masked: 2024/01/31 09:05:07 is replaced, a date alone stays.
    text.replace(QRegularExpression(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d")), QStringLiteral("<now>"));
    return text;
}
