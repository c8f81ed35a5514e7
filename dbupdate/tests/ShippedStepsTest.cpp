/*
 * Lets tests observe which script files an update step takes, without running the SQL. The sql
 * folder is replaced by one whose files each hold a comment naming themselves; a step is then
 * looked up by version and run against a stub isql, and the comments found in the script it
 * received give the files and their order. The steps read their conditions from global state
 * (AccInf, EditionKind, SystemDef), so company, edition and folders have to be set before a step
 * is called.
 */
#include "dbupdate/tests/ShippedStepsTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateScript.h"
#include "platform/text/Cp932.h"

QStringList StepFileNames(const TStepFolder& s)
{
    QStringList names;
    for (const char* other : s.others)
        names << QLatin1String(other);
    // Numbers are padded to two digits: a count of 3 gives qxzup01.sql to qxzup03.sql, after the
    // files of other names.
    for (int i = 1; i <= s.files; ++i)
        names << QStringLiteral("qxzup%1.sql").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

void ExpectShippedFiles(std::span<const TStepFolder> folders)
{
    for (const TStepFolder& s : folders) {
        SCOPED_TRACE(s.version);
        const QString path = QStringLiteral(QX_BUILD_SQL_DIR "/") + QLatin1String(s.folder);
        for (const QString& name : StepFileNames(s)) {
            QFile f(path + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = f.readAll();
            EXPECT_FALSE(bytes.trimmed().isEmpty()) << name.toStdString();
            QString text;
            EXPECT_TRUE(Cp932::TryToUnicode(bytes, text)) << name.toStdString();
        }
    }
}

void ShippedStepsTest::SetUp()
{
    AccountingDataSetTest::SetUp();
    // The company record is global, so it is emptied before and after each test to keep one test's
    // company from deciding another's files.
    AccInf() = TACCINF();
}

void ShippedStepsTest::TearDown()
{
    AccInf() = TACCINF();
    AccountingDataSetTest::TearDown();
}

// Opening for writing truncates, so a second call restores the full set of files, including one
// removed in between.
void ShippedStepsTest::useMarkedSqlFolder(std::span<const TStepFolder> folders)
{
    ASSERT_TRUE(m_sql.isValid());
    for (const TStepFolder& s : folders) {
        QDir(m_sql.path()).mkpath(QLatin1String(s.folder));
        for (const QString& name : StepFileNames(s)) {
            QFile f(m_sql.path() + QLatin1Char('/') + QLatin1String(s.folder) + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The line breaks around the marker keep it on a line of its own when files are
            // joined, as filesRead matches whole lines.
            f.write(("\r\n-- " + QByteArray(s.folder) + "/" + name.toLatin1() + "\r\n\r\n"));
        }
    }
    SystemDef().SQLDIR = m_sql.path();
}

void ShippedStepsTest::removeMarkedFile(const char* stepFolder, const char* name)
{
    // Asserting the removal makes a misspelt file name in a case fail here.
    ASSERT_TRUE(QFile::remove(m_sql.path() + QLatin1Char('/') + QLatin1String(stepFolder) + QLatin1Char('/') +
                              QLatin1String(name)));
}

std::function<int()> ShippedStepsTest::proc(const char* version)
{
    TDbUpdateBox box;
    for (const TDbUpdateListRec& r : box.AccountingList) {
        if (QStringLiteral("%1.%2.%3").arg(r.Major).arg(r.Minor1).arg(r.Minor2) == QLatin1String(version))
            return r.Proc;
    }
    // The failure is recorded, and a callable that returns 0 is handed back, so the caller's
    // immediate call does not hit an empty function.
    ADD_FAILURE() << "no step " << version;
    return [] { return 0; };
}

QString ShippedStepsTest::filesRead(const char* version)
{
    // The stub reports a failed statement: the step stops after its script, with no stamp
    // and none of its own work after the script.
    useStubIsql("SQL> \nStatement failed, SQLSTATE = 42000\n", 1);
    proc(version)();
    QStringList read;
    // Captures the digits of the file name, so "-- 721/qxzup03.sql" yields "03". Files not named
    // qxzup plus digits do not appear in the result.
    static const QRegularExpression marker(QStringLiteral("^-- \\d+/qxzup(\\d+)\\.sql$"));
    for (const QString& line : stubScript().split(QStringLiteral("\r\n"))) {
        const QRegularExpressionMatch m = marker.match(line);
        if (m.hasMatch())
            read << m.captured(1);
    }
    return read.join(QLatin1Char(' '));
}

void ShippedStepsTest::setCompany(int dataType, bool medical, int edition)
{
    AccInf().DATATYPE = dataType;
    AccInf().CODETYPE = 1;
    AccInf().IRYOUFLG = medical ? 1 : 0;
    EditionKind = static_cast<uint8_t>(edition);
}

void ShippedStepsTest::expectFilesRead(std::span<const TStepFolder> folders, std::span<const TRuleCase> cases)
{
    useMarkedSqlFolder(folders);
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, c.medical, c.edition);
        EXPECT_EQ(filesRead(c.version), QLatin1String(c.read));
    }
}

void ShippedStepsTest::expectMissingFileEndsWith18(std::span<const TStepFolder> folders,
                                                   std::span<const TMissingFileCase> cases)
{
    for (const TMissingFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because the case before removed a file from it.
        useMarkedSqlFolder(folders);
        removeMarkedFile(c.folder, c.file);
        setCompany(c.medical ? 3 : 1, c.medical, 0);
        // The stub would report success, so a step that went on to isql is not stopped by it and
        // is caught by the checks below.
        useStubIsql("SQL> \n", 0);
        SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
        EXPECT_EQ(proc(c.version)(), dbuFileMissing);
        EXPECT_TRUE(stubFile("args").isEmpty()) << "isql never started";
        // Removed so that a start of isql in one case is not counted against the next.
        QFile::remove(stubDir.path() + QStringLiteral("/args"));
    }
}

void ShippedStepsTest::dataSetAt(const FixtureCompany& company, const char* version)
{
    SystemDef().PROGDIR = QStringLiteral(QX_BIN_DIR);
    useDataSetAt(company, version);
}

void ShippedStepsTest::loadCompany()
{
    // fnGetAccInfo works on the connection opened here, and the data set is disconnected again
    // after the read.
    ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
    ASSERT_TRUE(d->fnGetAccInfo());
    d->AccDatDisconnect(SystemDef().DataDir, false, false);
}
