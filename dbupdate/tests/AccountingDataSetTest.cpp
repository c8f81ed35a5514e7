/*
 * Puts a test's accounting database at a requested version and runs SQL on it. A request first
 * looks for a finished file in this build's cache folder; if there is none, it asks for the
 * version before in the same way, down to the freshly created base, and runs the one step that is
 * left. Finished files are copied into the test's own folder, so a test may change its data
 * without touching the cache. The data module's connection is closed before the database file is
 * replaced or copied, while the SQL helpers open and commit a connection of their own per
 * statement.
 */
#include "dbupdate/tests/AccountingDataSetTest.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "ui/controls/TxCheckBox.h"

namespace {

// Where this build keeps the data sets it has brought to a version. The test program and
// the shipped script folders decide what the steps do, so a data set made by another
// build of either is stale: each build has a folder of its own and drops the others.
QString cacheFolder()
{
    // The scan and the clean-up run once per process, on the first call; later calls return the
    // same path.
    static const QString folder = [] {
        // The stamp is the newest modification time among the test program and the files below the
        // SQL folder, so touching a single script is enough to start a new cache.
        qint64 stamp = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toMSecsSinceEpoch();
        QDirIterator it(QStringLiteral(QX_BUILD_SQL_DIR), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            stamp = std::max(stamp, it.nextFileInfo().lastModified().toMSecsSinceEpoch());
        QDir root(QStringLiteral(QX_BIN_DIR "/../accounting-data-sets"));
        const QString own = QString::number(stamp, 16);
        for (const QString& other : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (other != own)
                QDir(root.filePath(other)).removeRecursively();
        root.mkpath(own);
        return root.filePath(own);
    }();
    return folder;
}

// Kind, code type and version alone make up the name: kind 1, code type 4 at 0.2.2 gives
// "/1-4-0.2.2.fdb". Companies that differ in other fields share that file.
QString cachedDataSet(const FixtureCompany& company, const char* version)
{
    return cacheFolder() + QStringLiteral("/%1-%2-%3.fdb")
                               .arg(static_cast<int>(company.kind))
                               .arg(company.codeType)
                               .arg(QLatin1String(version));
}

// The version of the registered step before `version`; empty for the first step and the base.
QByteArray previousVersion(const char* version)
{
    // Relies on the list standing in ascending order. A version that is not registered also gives
    // an empty result; useDataSetAt then starts from the base and runUpTo reports that there is no
    // such step.
    QByteArray previous;
    TDbUpdateBox box;
    for (const TDbUpdateListRec& step : box.AccountingList) {
        const QByteArray v = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2).toLatin1();
        if (v == version)
            return previous;
        previous = v;
    }
    return {};
}

} // namespace

void AccountingDataSetTest::useBaseDataSet(const FixtureCompany& company)
{
    // The data module must let go of the old file before it is deleted and created again under the
    // same name.
    d->IBDatabaseDAT.Close();
    QFile::remove(folder.AccountingDatabase(1));
    FixtureDataSet ds;
    ds.company = company;
    Fixture::CreateBaseDataSet(folder.AccountingDatabase(1), ds);
    SystemDef().DataDir = folder.DataSetFolder(1);
}

void AccountingDataSetTest::useDataSetAt(const FixtureCompany& company, const char* version)
{
    // Made from the data set of the step before, itself kept, so each step of a chain runs
    // once per kind and build.
    useCachedDataSet(cachedDataSet(company, version), [&] {
        // Recursion: 0.1.5 asks for 0.1.4, that one for the step before it, until a version
        // without predecessor creates the base. The locks are taken from the later version to the
        // earlier in each process, so two processes cannot wait for each other.
        const QByteArray previous = previousVersion(version);
        if (previous.isEmpty())
            useBaseDataSet(company);
        else
            useDataSetAt(company, previous.constData());
        // A failed ASSERT leaves just the function it stands in, so the failure has to be asked
        // for here before a step runs on a half-made data set.
        if (testing::Test::HasFatalFailure())
            return;
        // The base already is 0.1.0, so there is no step to run for it.
        if (QLatin1String(version) != QLatin1String("0.1.0"))
            runUpTo(version);
    });
}

void AccountingDataSetTest::useCachedDataSet(const QString& cached, const std::function<void()>& make)
{
    // QFile::copy refuses to overwrite, hence the removal first. The copy takes over the
    // permissions of the cached file, so write access is set explicitly.
    auto copyCached = [&] {
        d->IBDatabaseDAT.Close();
        QFile::remove(folder.AccountingDatabase(1));
        ASSERT_TRUE(QFile::copy(cached, folder.AccountingDatabase(1)));
        QFile(folder.AccountingDatabase(1)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SystemDef().DataDir = folder.DataSetFolder(1);
    };
    // No lock is needed to read: the name appears by a rename, after the file is complete.
    if (QFile::exists(cached)) {
        copyCached();
        return;
    }
    // Tests running at once wait for the one that makes this data set, then copy it.
    QLockFile making(cached + QStringLiteral(".lock"));
    making.setStaleLockTime(30 * 60 * 1000); // longer than any step takes, however busy the machine
    ASSERT_TRUE(making.lock());
    // Asked again under the lock, because another process may have finished the file while this
    // one waited.
    if (QFile::exists(cached)) {
        making.unlock();
        copyCached();
        return;
    }
    make();
    // Nothing is cached after a failure; the lock goes with its object and the next request tries
    // again.
    if (testing::Test::HasFatalFailure())
        return;
    d->IBDatabaseDAT.Close();
    // Written under another name and renamed, so no test ever copies a half-written file.
    const QString part = cached + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), part));
    // QFile::rename does not replace an existing file. If it fails, the private copy is dropped
    // and the test carries on with the data set it has just made.
    if (!QFile::rename(part, cached))
        QFile::remove(part);
}

QString AccountingDataSetTest::cachedFile(const QString& name)
{
    return cacheFolder() + QLatin1Char('/') + name;
}

void AccountingDataSetTest::loadCompanyRecord()
{
    d->IBDatabaseDAT.Close();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
    // EXPECT rather than ASSERT, so that the disconnect below also runs when the record cannot be
    // read.
    EXPECT_TRUE(d->fnGetAccInfo());
    d->AccDatDisconnect(SystemDef().DataDir, false, false);
}

void AccountingDataSetTest::runUpTo(const char* last)
{
    loadCompanyRecord();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    TDbUpdateBox box;
    for (const TDbUpdateListRec& step : box.AccountingList) {
        const QString v = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2);
        // Read again for each step, since the step just run has raised the version.
        const QStringList cur = dataVersion().split(QLatin1Char('.'));
        if (!step.IsNewerThan(cur[0].toInt(), cur[1].toInt(), cur[2].toInt()))
            continue;
        SCOPED_TRACE(v.toStdString());
        ASSERT_TRUE(step.Proc) << "the step has no procedure";
        ASSERT_EQ(step.Proc(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(dataVersion(), v);
        if (v == QLatin1String(last))
            return;
    }
    // Also reached when `last` is not above the current version: it is then skipped like the other
    // old steps, and the steps after it run until the list ends.
    FAIL() << "no step " << last;
}

QStringList AccountingDataSetTest::runDialog(TDbUpdateBox& box)
{
    d->IBDatabaseDAT.Close();
    // ASSERT needs a function returning void, so failures are only noted here and the run
    // continues.
    EXPECT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
    EXPECT_TRUE(d->fnGetAccInfo());
    box.MakeUpdateList(1, QString());
    box.show();
    box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
    box.btnOkClick();
    d->AccDatDisconnect(SystemDef().DataDir, false, false);
    d->IBDatabaseDAT.Close();
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
    return rows;
}

SchemaCatalog AccountingDataSetTest::reference()
{
    // The database is deleted with its folder on return, so each call builds it anew from the
    // script.
    QTemporaryDir dir;
    Fixture::CreateFromScript(dir.filePath(QStringLiteral("ref.fdb")), Fixture::SqlDir() + QStringLiteral("/accounting.sql"));
    return SchemaCatalog::Read(dir.filePath(QStringLiteral("ref.fdb")));
}

void AccountingDataSetTest::accExec(const QString& sql, SqlParams params) { onAcc(sql, params, false); }

QStringList AccountingDataSetTest::accColumn(const QString& sql, SqlParams params) { return onAcc(sql, params, true); }

// No row gives an empty string, while an SQL null gives "<null>", so a test can tell the two
// apart.
QString AccountingDataSetTest::accValue(const QString& sql, SqlParams params)
{
    const QStringList c = accColumn(sql, params);
    return c.isEmpty() ? QString() : c.first();
}

QString AccountingDataSetTest::dataVersion()
{
    return accValue(QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION "
                                   "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC"));
}

// The names are compared as the system tables hold them; Firebird stores unquoted names in upper
// case, so pass them that way.
bool AccountingDataSetTest::hasColumn(const char* table, const char* column)
{
    return accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                   "AND RDB$FIELD_NAME = :F"),
                    {{"T", QLatin1String(table)}, {"F", QLatin1String(column)}})
           == QLatin1String("1");
}

QStringList AccountingDataSetTest::onAcc(const QString& sql, SqlParams params, bool read)
{
    FbDatabase db;
    db.SetDatabaseName(folder.AccountingDatabase(1));
    db.SetParams(Fixture::Params());
    db.Open();
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    if (params.size())
        q.Bind(params);
    QStringList out;
    if (read) {
        for (q.Open(); !q.Eof(); q.Next())
            out << (q.Field(0).IsNull() ? QStringLiteral("<null>") : q.Field(0).AsString());
        q.Close();
    } else {
        q.ExecQuery();
    }
    // Reads are committed too: a SELECT from a procedure that writes keeps its changes, and the
    // next call, on a new connection, sees them.
    tr.Commit();
    return out;
}
