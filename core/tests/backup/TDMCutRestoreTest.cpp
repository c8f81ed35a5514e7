// A restore killed between the shutdown of the live database and putting the validated
// copy in its place: the next connect of the data set finishes it and says so. A work file
// not known whole is never put in place.

#include "core/tests/backup/BackupTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>

#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "platform/text/tests/ProcessNames.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Gfix.h"
#include "core/RunStamp.h"

namespace {

const QString kChanged = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
const QString kShutDownText = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                             "データベースは停止（シャットダウン）されています。");

QByteArray hashOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "<none>";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

bool exists(const QString& file) // the name itself, a dangling link too
{
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0;
}

class TDMCutRestore : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        backup = folder.Root() + QStringLiteral("/qxacc.fbk");
    }
    // Restores the backup in a child killed right after the shutdown: the live database is
    // left shut down with the validated copy and its record beside it.
    void cutARestore()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_RESTORE_DATABASE"), database);
        env.insert(QStringLiteral("QX_RESTORE_BACKUP"), backup);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMCutRestore.CrashChildRestore"), "restore-shut-down", env, &output))
            << output.toStdString();
        ASSERT_TRUE(exists(copy()));
        ASSERT_TRUE(exists(record()));
    }
    QString copy() const { return dataFolder + QStringLiteral("/qxacc.fv_"); }
    QString record() const { return dataFolder + QStringLiteral("/qxacc.fvr"); }
    QString backup;
};

// In the child: restores QX_RESTORE_BACKUP over QX_RESTORE_DATABASE.
TEST_F(TDMCutRestore, CrashChildRestore)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    d->RestoreFDB(3, QString(), qEnvironmentVariable("QX_RESTORE_DATABASE"), qEnvironmentVariable("QX_RESTORE_BACKUP"),
                  true);
    ADD_FAILURE() << "the restore was to be killed";
}

TEST_F(TDMCutRestore, KilledAfterTheShutdownTheNextConnectFinishesTheRestore)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='changed' WHERE REC=1"));
    cutARestore();
    // What the kill left: the live database shut down, the validated copy beside it.
    EXPECT_EQ(workFiles(), QStringList{QStringLiteral("qxacc.fv_")});
    EXPECT_THROW(value(database, Fixture::Params(), kChanged), FbError);

    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("前回中断されたデータベースの復元を完了しました。")))
        << messages.shown[0].first.toStdString();
    d->AccDatDisconnect(dataFolder, false, false);
    // The data set is the backup's, usable by everyone, and no work file is left.
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/qxacc.fvr")));
}

TEST_F(TDMCutRestore, ADatabaseShutDownByOthersIsLeftAsItIs)
{
    // No work file beside it: not a restore of this program, so the connect fails as before.
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).Shutdown(database);
    EXPECT_FALSE(d->fnAccDatConnected(QString(), dataFolder, false));
    EXPECT_THROW(value(database, Fixture::Params(), kChanged), FbError);
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).BringOnline(database);
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
}


// What a cut restore left, changed by a careless operator or another account before the next
// connect: the copy is put in place only as the restore left it. Otherwise the database stays
// shut down with its own data, every file stays as it was, and the operator is told the truth.
// Each case cuts a restore of its own: a test of its own, so none runs long on a busy machine.
enum class Change { None, CopyToOtherAccount, RecordToOtherAccount, RecordGone, CopyGetsASecondName,
                    CopyIsLinkToOtherSet, CopyIsHardLinkOfOtherSet, CopyIsOlderCopyOfTheSet, CopyIsOtherSetsDatabase,
                    FolderWritableByOthers, FolderOfOtherAccount };
struct ChangeCase
{
    const char* name;
    Change change;
    bool finished;
};
const ChangeCase kChanges[] = {
    {"AsTheRestoreLeftIt", Change::None, true},
    {"TheCopyGivenToAnotherAccount", Change::CopyToOtherAccount, false},
    {"TheRecordGivenToAnotherAccount", Change::RecordToOtherAccount, false},
    {"TheRecordGone", Change::RecordGone, false},
    {"TheCopyWithASecondName", Change::CopyGetsASecondName, false},
    {"ALinkToAnotherDataSetsDatabase", Change::CopyIsLinkToOtherSet, false},
    {"ASecondNameOfAnotherDataSetsDatabase", Change::CopyIsHardLinkOfOtherSet, false},
    {"AnOlderCopyOfTheSet", Change::CopyIsOlderCopyOfTheSet, false},
    {"AnotherDataSetsDatabase", Change::CopyIsOtherSetsDatabase, false},
    // Another account could swap its own database in for the copy once it is checked.
    {"TheDataFolderWritableByOthers", Change::FolderWritableByOthers, false},
    {"TheDataFolderAnotherAccounts", Change::FolderOfOtherAccount, false},
};

class TDMCutRestoreChange : public TDMCutRestore, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(TDMCutRestoreChange, ACopyIsPutInPlaceOnlyAsItsRecordNamesIt)
{
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    FbServices services(QString(), SystemDef().USER, SystemDef().PASSWORD);
    const QString otherSet = folder.Root() + QStringLiteral("/other/qxacc.fdb");
    const QString older = folder.Root() + QStringLiteral("/older.fdb");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(otherSet).path()));
    services.Restore(backup, otherSet, {.replace = true}, {});
    exec(otherSet, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='other' WHERE REC=1"));
    services.Restore(backup, older, {.replace = true}, {});
    const QString secondName = folder.Root() + QStringLiteral("/second-name.fdb");
    messages.shown.clear();
    const QByteArray folderName = QFile::encodeName(dataFolder);
    ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), ::getegid()), 0);
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    cutARestore();
    const QByteArray c1 = QFile::encodeName(copy());
    switch (c.change) {
    case Change::None:
        break;
    case Change::CopyToOtherAccount:
        ASSERT_EQ(::chown(c1.constData(), 65534, 65534), 0);
        break;
    case Change::RecordToOtherAccount:
        ASSERT_EQ(::chown(QFile::encodeName(record()).constData(), 65534, 65534), 0);
        break;
    case Change::RecordGone:
        ASSERT_TRUE(QFile::remove(record()));
        break;
    case Change::CopyGetsASecondName:
        ASSERT_EQ(::link(c1.constData(), QFile::encodeName(secondName).constData()), 0);
        break;
    case Change::CopyIsLinkToOtherSet:
        ASSERT_TRUE(QFile::remove(copy()));
        ASSERT_TRUE(QFile::link(otherSet, copy()));
        break;
    case Change::CopyIsHardLinkOfOtherSet:
        ASSERT_TRUE(QFile::remove(copy()));
        ASSERT_EQ(::link(QFile::encodeName(otherSet).constData(), c1.constData()), 0);
        break;
    case Change::CopyIsOlderCopyOfTheSet:
    case Change::CopyIsOtherSetsDatabase:
        ASSERT_TRUE(QFile::remove(copy()));
        ASSERT_TRUE(QFile::copy(c.change == Change::CopyIsOlderCopyOfTheSet ? older : otherSet, copy()));
        break;
    case Change::FolderWritableByOthers:
        ASSERT_EQ(::chmod(folderName.constData(), 0777), 0);
        break;
    case Change::FolderOfOtherAccount:
        ASSERT_EQ(::chown(folderName.constData(), 65534, 65534), 0);
        break;
    }
    const QByteArray databaseBefore = hashOf(database);
    const QByteArray copyBefore = hashOf(copy());
    const QByteArray otherBefore = hashOf(otherSet);
    const QByteArray olderBefore = hashOf(older);

    const bool connected = d->fnAccDatConnected(QString(), dataFolder, false);
    d->AccDatDisconnect(dataFolder, false, false);
    EXPECT_EQ(connected, c.finished);
    // Hashed before anything reads them through the engine, which writes to a file it opens.
    EXPECT_EQ(hashOf(otherSet), otherBefore);
    EXPECT_EQ(hashOf(older), olderBefore);
    if (!c.finished) {
        EXPECT_EQ(hashOf(database), databaseBefore);
        EXPECT_EQ(hashOf(copy()), copyBefore);
    }
    EXPECT_EQ(value(otherSet, Fixture::Params(), kChanged), QStringLiteral("other"));
    ASSERT_FALSE(messages.shown.empty());
    if (c.finished) {
        EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("前回中断されたデータベースの復元を完了しました。")));
        EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
        EXPECT_FALSE(exists(copy()));
        EXPECT_FALSE(exists(record()));
        return;
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("停止中のデータベースの横に、確認されていない復元の作業ファイルがあります。")))
        << messages.shown[0].first.toStdString();
    EXPECT_TRUE(messages.shown[1].first.startsWith(kShutDownText)) << messages.shown[1].first.toStdString();
    EXPECT_TRUE(exists(copy()));
    EXPECT_EQ(QFileInfo(copy()).isSymLink(), c.change == Change::CopyIsLinkToOtherSet);
    // The administrator brings the database back: its own data, the work since included.
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), QStringLiteral("live"));
}

INSTANTIATE_TEST_SUITE_P(Changes, TDMCutRestoreChange, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ChangeCase>& change) { return std::string(change.param.name); });

// The record names the restore's run: the next connect finishes the restore only when that run is
// proven gone. A live run may be between its two renames right now, and one that cannot be judged
// from here is never taken for gone: its files stay as they are, the database stays shut down,
// and the operator is told why and what to do.
struct RunCase
{
    const char* name;
    QString (*run)();
    bool finished;
};

class TDMCutRestoreRun : public TDMCutRestore, public ::testing::WithParamInterface<RunCase>
{
};

const RunCase kRuns[] = {
    {"a_live_run", [] { return ThisRunStamp(); }, false},
    {"another_computers_run", [] { return ProcessNames(ProcessIdentity::This()).OtherComputer.Text(); }, false},
    {"an_earlier_builds_name", [] { return ProcessNames(ProcessIdentity::This()).EarlierBuild; }, false},
    {"a_computer_pid_and_time", [] { return QStringLiteral("host-%1-1700000000000").arg(::getpid()); }, false},
    {"a_gone_run", [] { return ProcessNames(ProcessIdentity::This()).LaterStart.Text(); }, true},
};

TEST_P(TDMCutRestoreRun, OnlyAGoneRunsRestoreIsFinished)
{
    const RunCase& c = GetParam();
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    cutARestore();
    QFile file(record());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text = QStringLiteral("run ") + c.run() + text.mid(text.indexOf(u'\n'));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.toUtf8()), text.toUtf8().size());
    file.close();
    const QList<QByteArray> before{hashOf(database), hashOf(copy()), hashOf(record())};

    const bool connected = d->fnAccDatConnected(QString(), dataFolder, false);
    d->AccDatDisconnect(dataFolder, false, false);
    ASSERT_FALSE(messages.shown.empty());
    if (c.finished) {
        EXPECT_TRUE(connected);
        EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("前回中断されたデータベースの復元を完了しました。")))
            << messages.shown[0].first.toStdString();
        EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
        return;
    }
    EXPECT_FALSE(connected);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("このデータベースは復元中か、復元したプログラムの終了を確かめられません。")))
        << messages.shown[0].first.toStdString();
    EXPECT_EQ((QList<QByteArray>{hashOf(database), hashOf(copy()), hashOf(record())}), before);
    EXPECT_THROW(value(database, Fixture::Params(), kChanged), FbError);
}

INSTANTIATE_TEST_SUITE_P(Runs, TDMCutRestoreRun, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<RunCase>& run) { return std::string(run.param.name); });

// A copy found beside a database that is online again (an administrator brought it back after
// a cut restore) is set aside under another name, with the database untouched, and the
// operator is told; the next connect finds nothing.
TEST_F(TDMCutRestore, ACopyBesideAnOnlineDatabaseIsSetAside)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    cutARestore();
    ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
    const QByteArray copyBefore = hashOf(copy());

    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    d->AccDatDisconnect(dataFolder, false, false);
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), QStringLiteral("live"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("使用中のデータベースの横に、前回の復元の作業ファイルが残っていました。")))
        << messages.shown[0].first.toStdString();
    EXPECT_FALSE(exists(copy()));
    EXPECT_FALSE(exists(record()));
    const QStringList aside = QDir(dataFolder).entryList({QStringLiteral("qxacc.fv_.aside-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(hashOf(dataFolder + u'/' + aside[0]), copyBefore);
    EXPECT_TRUE(messages.shown[0].first.contains(aside[0])) << messages.shown[0].first.toStdString();

    messages.shown.clear();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    d->AccDatDisconnect(dataFolder, false, false);
    EXPECT_TRUE(messages.shown.empty());
}

// A data set an administrator shut down, with a work file beside it that no restore marked
// as validated, or a validated copy that no longer validates: nothing is moved over the live
// database, both stay as they are, and the operator is told.
TEST_F(TDMCutRestore, AWorkFileNotKnownWholeNeverReplacesTheDatabase)
{
    struct Case
    {
        const char* name;
        const char* file; // beside the database
        bool half;        // cut to half its size, as a restore killed inside gbak leaves it
    };
    const Case cases[] = {
        {"half a restore's work file", "qxacc.fr_", true},
        {"a whole restore never validated", "qxacc.fr_", false},
        {"a validated copy cut since", "qxacc.fv_", true},
    };
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    const QString restored = folder.Root() + QStringLiteral("/restored.fdb");
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).Restore(backup, restored, {.replace = true}, {});
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        const QString work = dataFolder + u'/' + QLatin1String(c.file);
        ASSERT_TRUE(QFile::copy(restored, work));
        if (c.half) {
            ASSERT_TRUE(QFile::resize(work, QFileInfo(restored).size() / 2));
        }
        const qint64 size = QFileInfo(work).size();
        ASSERT_TRUE(RunGfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"),
                          database}));

        EXPECT_FALSE(d->fnAccDatConnected(QString(), dataFolder, false));
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("停止中のデータベースの横に、確認されていない復元の作業ファイルがあります。")))
            << messages.shown[0].first.toStdString();
        EXPECT_EQ(workFiles(), QStringList{QLatin1String(c.file)});
        EXPECT_EQ(QFileInfo(work).size(), size);
        // The live database is the administrator's to bring back, with its own data.
        ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
        EXPECT_EQ(value(database, Fixture::Params(), kChanged), QStringLiteral("live"));
        QFile::remove(work);
    }
}

} // namespace
