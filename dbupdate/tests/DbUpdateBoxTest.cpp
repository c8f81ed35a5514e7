// The version-up dialog offscreen, with stand-in steps and a stand-in for the backup
// tools: consent, the run's order of backup, steps and restore, the row states and the
// dialog's result.
#include <optional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DaemonGroup.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxPlButton.h"

namespace {

struct BackupLog
{
    QStringList calls; // "backup <file>" / "restore <file>"
    QByteArray restoredFrom; // what the last restore read from its backup
    bool backupFails = false;
    bool restoreFails = false;
};

class FakeBackup : public TDbUpdateBackup
{
public:
    explicit FakeBackup(BackupLog& log) : m_log(log) {}
    bool Backup(const TDbUpdateBackupJob& job) override
    {
        m_log.calls << QStringLiteral("backup ") + job.DatabaseFile;
        if (!m_log.backupFails) {
            QFile f(job.BackupFile);
            f.open(QIODevice::WriteOnly);
            f.write("backup");
        }
        return !m_log.backupFails;
    }
    bool Restore(const TDbUpdateBackupJob& job) override
    {
        m_log.calls << QStringLiteral("restore ") + job.DatabaseFile;
        QFile f(job.BackupFile);
        m_log.restoredFrom = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return !m_log.restoreFails;
    }

private:
    BackupLog& m_log;
};

class DbUpdateBoxTest : public DbUpdateTest
{
protected:
    void SetUp() override
    {
        DbUpdateTest::SetUp();
        box = std::make_unique<TDbUpdateBox>(nullptr, std::make_unique<FakeBackup>(log));
    }
    void TearDown() override
    {
        box.reset();
        DbUpdateTest::TearDown();
    }
    // Steps from entry `first` of the system list answer the given codes in turn.
    void fakeSystemSteps(size_t first, std::vector<int> codes)
    {
        for (size_t i = first; i < box->SystemList.size(); ++i) {
            const int code = i - first < codes.size() ? codes[i - first] : 1;
            const QString v = QStringLiteral("%1.%2.%3").arg(box->SystemList[i].Major).arg(box->SystemList[i].Minor1)
                                  .arg(box->SystemList[i].Minor2);
            box->SystemList[i].Proc = [this, code, v] { ran << v; return code; };
        }
    }
    // Accounting steps from entry `first` on answer the given codes in turn, recording
    // whether their own row was the selected one and in view while they ran.
    void fakeAccountingSteps(size_t first, std::vector<int> codes)
    {
        for (size_t i = first; i < box->AccountingList.size(); ++i) {
            const int code = i - first < codes.size() ? codes[i - first] : 1;
            const int row = static_cast<int>(i - first);
            box->AccountingList[i].Proc = [this, code, row] {
                auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
                QTreeWidgetItem* item = list->topLevelItem(row);
                // In view: the row's cells inside their one-pixel grid border.
                shownWhileRunning << (list->currentItem() == item
                                      && list->viewport()->rect().contains(
                                          list->visualItemRect(item).adjusted(0, 1, 0, -1)));
                ran << item->text(0);
                return code;
            };
        }
    }
    // OK on the system database's steps while another attachment holds the database.
    void clickOkBesideAnotherAttachment()
    {
        FbDatabase other;
        other.SetDatabaseName(folder.SystemDatabase());
        other.SetParams(Fixture::Params());
        other.Open();
        box->MakeUpdateList(0, QStringLiteral("8.0.0"));
        box->show();
        box->btnOkClick();
    }
    void runAccounting(const QString& version)
    {
        box->MakeUpdateList(1, version);
        box->show();
        box->findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        box->btnOkClick();
    }
    QStringList statuses() const
    {
        auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        QStringList s;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            s << list->topLevelItem(i)->text(2);
        return s;
    }

    BackupLog log;
    QStringList ran;
    QList<bool> shownWhileRunning;
    std::unique_ptr<TDbUpdateBox> box;
};

TEST_F(DbUpdateBoxTest, AFailingStepIsRestoredOnceAndEndsWithRetry)
{
    fakeSystemSteps(12, {1, 16});
    box->MakeUpdateList(0, QStringLiteral("7.0.4"));
    box->show();
    ASSERT_EQ(box->BackupFlagSum, 3);
    box->btnOkClick();
    EXPECT_EQ(box->result(), mrRetry);
    EXPECT_EQ(ran, QStringList({QStringLiteral("8.0.0"), QStringLiteral("8.0.2")}));
    EXPECT_EQ(statuses(), QStringList({QStringLiteral("完了"), QStringLiteral("失敗"), QString()}));
    const QString db = folder.SystemDatabase();
    EXPECT_EQ(log.calls, QStringList({QStringLiteral("backup ") + db, QStringLiteral("restore ") + db}));
    EXPECT_TRUE(messages.contains(QStringLiteral("システムデータの更新に失敗しました。")));
    EXPECT_FALSE(box->UpdateSucceeded);
    EXPECT_TRUE(box->BackupFilePath.isEmpty()); // restored: the backup is gone
    EXPECT_EQ(box->FirstPending, -1);
}

TEST_F(DbUpdateBoxTest, MissingFileShowsItsOwnStatus)
{
    fakeSystemSteps(11, {18});
    box->MakeUpdateList(0, QStringLiteral("7.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_EQ(statuses().first(), QStringLiteral("ﾌｧｲﾙ不足"));
    EXPECT_EQ(box->result(), mrRetry);
}

TEST_F(DbUpdateBoxTest, StepsWithoutBackupFlagRunWithoutBackupOrRestore)
{
    fakeSystemSteps(11, {16});
    box->SystemList[12].BackupFlag = box->SystemList[13].BackupFlag = box->SystemList[14].BackupFlag = 0;
    box->MakeUpdateList(0, QStringLiteral("7.0.0"));
    box->show();
    ASSERT_EQ(box->BackupFlagSum, 0);
    box->btnOkClick();
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(box->result(), mrRetry);
}

TEST_F(DbUpdateBoxTest, FailedBackupRunsNoStep)
{
    log.backupFails = true;
    fakeSystemSteps(13, {});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(box->result(), mrRetry);
    EXPECT_EQ(statuses(), QStringList({QString(), QString()}));
}

TEST_F(DbUpdateBoxTest, FailedRestoreKeepsTheBackupAndNamesIt)
{
    log.restoreFails = true;
    fakeSystemSteps(13, {19});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    ASSERT_FALSE(box->BackupFilePath.isEmpty());
    EXPECT_TRUE(QFile::exists(box->BackupFilePath));
    EXPECT_TRUE(box->BackupFilePath.endsWith(QStringLiteral("/dataup.fbk")));
    EXPECT_TRUE(messages.contains(box->BackupFilePath));
    EXPECT_EQ(QFileInfo(QFileInfo(box->BackupFilePath).path()).permissions() & 0x0077, 0); // no group or other
    // The engine wrote the backup under the umask; it is the run's alone all the same.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(box->BackupFilePath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A run's folder renamed away while a step runs and another folder (with a backup of its own or
// empty) put under its name: the run goes on writing its record in its own folder, puts its own
// backup back after the failed step and leaves the folder under the name untouched.
class DbUpdateBoxReplacedFolderTest : public DbUpdateBoxTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DbUpdateBoxReplacedFolderTest, ARunFolderReplacedUnderItsNameIsNeitherWrittenNorRestoredFrom)
{
    const bool withDecoy = GetParam();
    const QDir temp(SystemDef().TEMPDIR);
    QString away;
    fakeSystemSteps(13, {1, 19});
    box->SystemList[13].Proc = [&] {
        const QStringList runs = temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        if (runs.size() != 1)
            return 0;
        const QString name = temp.filePath(runs.first());
        away = name + QStringLiteral("-away");
        if (!QDir().rename(name, away) || ::mkdir(QFile::encodeName(name).constData(), 0700) != 0)
            return 0;
        if (withDecoy) {
            QFile decoy(QDir(name).filePath(QStringLiteral("dataup.fbk")));
            if (!decoy.open(QIODevice::WriteOnly) || decoy.write("decoy") != 5)
                return 0;
        }
        return 1;
    };
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_EQ(statuses(), QStringList({QStringLiteral("完了"), QStringLiteral("失敗")}));
    EXPECT_EQ(log.calls.size(), 2);
    EXPECT_EQ(log.restoredFrom, QByteArray("backup")); // the run's own backup, not the decoy
    EXPECT_TRUE(box->BackupFilePath.isEmpty());
    const QStringList runs = temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 2);
    const QString replacement = temp.filePath(runs.first());
    ASSERT_EQ(temp.filePath(runs.last()), away);
    // Nothing of the run landed in the replacement, which stays; the run's own folder was emptied.
    QFile decoy(QDir(replacement).filePath(QStringLiteral("dataup.fbk")));
    EXPECT_EQ(QDir(replacement).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              withDecoy ? QStringList{QStringLiteral("dataup.fbk")} : QStringList{});
    if (withDecoy) {
        ASSERT_TRUE(decoy.open(QIODevice::ReadOnly));
        EXPECT_EQ(decoy.readAll(), QByteArray("decoy"));
    }
    EXPECT_TRUE(QDir(away).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

INSTANTIATE_TEST_SUITE_P(Replacement, DbUpdateBoxReplacedFolderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "HoldingABackup" : "Empty");
                         });

TEST_F(DbUpdateBoxTest, SuccessStandsAtTheNewestVersionAndClosesWithOk)
{
    fakeSystemSteps(13, {1, 1});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_EQ(box->result(), mrOk);
    EXPECT_TRUE(box->UpdateSucceeded);
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(box->CurMajor).arg(box->CurMinor).arg(box->CurRevision), QStringLiteral("9.0.4"));
    EXPECT_EQ(statuses(), QStringList({QStringLiteral("完了"), QStringLiteral("完了")}));
    EXPECT_TRUE(box->BackupFilePath.isEmpty());
}

TEST_F(DbUpdateBoxTest, AStepThatThrowsIsAFailureAndRestored)
{
    fakeSystemSteps(13, {});
    box->SystemList[13].Proc = []() -> int { throw std::runtime_error("conversion broke"); };
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_EQ(statuses(), QStringList({QStringLiteral("失敗"), QString()}));
    EXPECT_EQ(log.calls.size(), 2);
    EXPECT_EQ(box->result(), mrRetry);
}

TEST_F(DbUpdateBoxTest, OkAndEscDuringARunChangeNothing)
{
    fakeSystemSteps(13, {1, 1});
    box->SystemList[13].Proc = [this] {
        ran << QStringLiteral("8.0.2");
        box->btnOkClick();
        box->btnCancelClick();
        return 1;
    };
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_EQ(ran, QStringList({QStringLiteral("8.0.2"), QStringLiteral("9.0.4")}));
    EXPECT_EQ(log.calls.size(), 1);
    EXPECT_EQ(box->result(), mrOk);
}

TEST_F(DbUpdateBoxTest, NothingPendingClearsTheRowsAndOkClosesWithOk)
{
    fakeSystemSteps(13, {});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    ASSERT_EQ(statuses().size(), 2);
    box->MakeUpdateList(0, QStringLiteral("9.0.4"));
    EXPECT_TRUE(statuses().isEmpty());
    box->btnOkClick();
    EXPECT_EQ(box->result(), mrOk);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(DbUpdateBoxTest, AnotherAttachmentRefusesTheRun)
{
    fakeSystemSteps(13, {});
    clickOkBesideAnotherAttachment();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("現在、他のオペレータがシステムを利用中です。")));
    EXPECT_EQ(box->result(), mrRetry);
}

// The work area of the runs' folders and records, writable by another account's group, refuses
// the run before it takes its claim (a claim held elsewhere would otherwise be what is told),
// before any backup or step, and nothing is made in it.
TEST_F(DbUpdateBoxTest, AWorkAreaOfAnotherAccountsGroupRefusesTheRunBeforeItsClaim)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the daemon account to give a folder another account's group";
    const QString temp = folder.Root() + QStringLiteral("/temp");
    SystemDef().TEMPDIR = temp;
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), ::geteuid(), *daemon), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 02775), 0);
    TDbUpdateClaim held; // another run of this database
    ASSERT_EQ(held.Take(0), QString());
    const QStringList before = TreeHashes({temp});
    fakeSystemSteps(13, {});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    box->btnOkClick();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(log.calls.isEmpty());
    ASSERT_FALSE(messages.shown.empty());
    const QString told = messages.shown.back().first;
    EXPECT_TRUE(told.startsWith(QStringLiteral("データベースの更新の作業用フォルダを置く場所を使えないため、")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("グループ「daemon」の書き込み権限"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u'"' + temp + u'"')) << told.toStdString();
    EXPECT_FALSE(messages.contains(TDbUpdateClaim::Busy()));
    EXPECT_EQ(TreeHashes({temp}), before);
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(box->result(), mrRetry);
}

// In run modes 1-3 the session's log-on record is the fixed operator's (1; 2 for the cash
// book) while its operator number is the group's 9999: the refusal names the others only.
TEST_F(DbUpdateBoxTest, TheRefusalNamesTheOtherOperatorsOnly)
{
    fakeSystemSteps(13, {});
    const int group = SystemDef().GROUPID;
    exec(QStringLiteral("DELETE FROM LOGONUSERLIST"));
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME) VALUES (:G,12,'SATO')"), {{"G", group}});
    exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (:O,:G,1,'PC01')"),
         {{"O", group * 10000 + 1}, {"G", group}});
    exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (:O,:G,12,'PC02')"),
         {{"O", group * 10000 + 12}, {"G", group}});
    const uint8_t runMode = RunMode;
    const int opNo = SystemDef().OPNO;
    RunMode = 2;
    SystemDef().OPNO = group * 10000 + 9999;
    clickOkBesideAnotherAttachment();
    RunMode = runMode;
    SystemDef().OPNO = opNo;
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("[ 0012 ]:  SATO")));
    EXPECT_FALSE(messages.contains(QStringLiteral("[ 0001 ]")));
}

TEST_F(DbUpdateBoxTest, AccountingRunNeedsConsent)
{
    box->MakeUpdateList(1, QStringLiteral("9.0.5"));
    box->show();
    auto* ok = box->findChild<TxPlButton*>(QStringLiteral("btnOk"));
    auto* agree = box->findChild<TxCheckBox*>(QStringLiteral("cboxAgree"));
    EXPECT_TRUE(box->findChild<TxPlButton*>(QStringLiteral("btnCancel"))->isVisible());
    EXPECT_FALSE(ok->isEnabled());
    agree->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    agree->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
    // The system database needs none, and has no Cancel.
    box->MakeUpdateList(0, QStringLiteral("9.0.0"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(box->findChild<TxPlButton*>(QStringLiteral("btnCancel"))->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("データベースの更新"));
}

TEST_F(DbUpdateBoxTest, AFailedVersionReadBlocksOk)
{
    d->IBDatabaseDEF.Close();
    QFile::remove(folder.SystemDatabase());
    box->MakeUpdateList(0, QString());
    EXPECT_TRUE(box->PendingFlag);
    EXPECT_FALSE(box->findChild<TxPlButton*>(QStringLiteral("btnOk"))->isEnabled());
}

// Whatever way an accounting run ends, the system database is open again for the data
// selection that called it: its catalogue reads through the data module's connection.
TEST_F(DbUpdateBoxTest, TheCatalogueReadsAfterAnAccountingRun)
{
    struct Case { const char* name; std::vector<int> codes; int result; int restores; };
    const Case cases[] = {
        {"a step fails", {1, 16}, mrRetry, 1},
        {"every step done", {}, mrOk, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.calls.clear();
        box = std::make_unique<TDbUpdateBox>(nullptr, std::make_unique<FakeBackup>(log));
        fakeAccountingSteps(box->AccountingList.size() - 3, c.codes); // 9.0.4, 9.0.5, 10.0.0
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        runAccounting(QStringLiteral("9.0.3"));
        EXPECT_EQ(box->result(), c.result);
        EXPECT_EQ(log.calls.filter(QStringLiteral("restore")).size(), c.restores);
        ASSERT_TRUE(d->IBDatabaseDEF.Connected());
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM DATALIST"));
        q.Open();
        EXPECT_GT(q.Field(0).AsInteger(), 0);
        q.Close();
        tr.Commit();
        EXPECT_TRUE(d->IBDatabaseDAT.Connected()) << "the data set is in use again";
    }
}

// A long chain shows where it stands: each step's row is the selected one, scrolled into
// view, while the step runs.
TEST_F(DbUpdateBoxTest, TheRunningStepsRowIsSelectedAndInView)
{
    fakeAccountingSteps(0, {});
    runAccounting(QStringLiteral("0.1.0"));
    ASSERT_EQ(ran.size(), static_cast<qsizetype>(box->AccountingList.size()));
    EXPECT_EQ(shownWhileRunning.count(false), 0);
    EXPECT_EQ(box->result(), mrOk);
}

// The selected row shows its text: its cells hold more than one colour.
TEST_F(DbUpdateBoxTest, TheSelectedRowShowsItsText)
{
    fakeSystemSteps(13, {});
    box->MakeUpdateList(0, QStringLiteral("8.0.0"));
    box->show();
    auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    ASSERT_EQ(list->currentItem(), list->topLevelItem(0));
    const QImage image = list->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "selected" : "not selected");
        const QRect cell = list->visualItemRect(list->topLevelItem(row)).adjusted(3, 3, -3, -3);
        QSet<QRgb> colours;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= std::min(cell.right(), image.width() - 1); ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 1);
    }
}

} // namespace

// The data selection asks, row after row, whether a version text has steps to run: the
// answer is the prepared list's, and the box keeps the list it was prepared with.
TEST_F(DbUpdateBoxTest, PendingStepsOfAVersionTextLeaveTheBoxAsItWas)
{
    const auto newest = [](const TArrayDbUpdateListRec& list) {
        return QStringLiteral("%1.%2.%3").arg(list.back().Major).arg(list.back().Minor1).arg(list.back().Minor2);
    };
    struct Case { const char* name; int kind; QString text; bool pending; };
    const Case cases[] = {
        {"old accounting data", 1, QStringLiteral("0.1.0"), true},
        {"current accounting data", 1, newest(box->AccountingList), false},
        {"accounting data from a later program", 1, QStringLiteral("99.0.0"), false},
        {"no three-part version reads as 0.0.0", 1, QStringLiteral("10"), true},
        {"old system database", 0, QStringLiteral("7.0.4"), true},
        {"current system database", 0, newest(box->SystemList), false},
    };
    box->MakeUpdateList(0, QStringLiteral("7.0.4"));
    const int firstPending = box->FirstPending;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box->HasPendingSteps(c.kind, c.text), c.pending);
        EXPECT_EQ(box->UpdateKind, 0);
        EXPECT_EQ(box->FirstPending, firstPending);
        EXPECT_EQ(box->CurRevision, 4);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->MakeUpdateList(c.kind, c.text);
        EXPECT_EQ(box->PendingFlag, c.pending);
    }
}

// The progress panel lies over the rows only while steps run: once the run has ended, in the
// pause in which the rows' last states are painted, the rows are uncovered, whether the run
// succeeded or its last step failed.
TEST_F(DbUpdateBoxTest, TheProgressPanelLeavesTheRowsWhenTheRunEnds)
{
    struct Case { const char* name; int lastCode; };
    const Case cases[] = {{"a run that succeeds", 1}, {"a run whose last step fails", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box = std::make_unique<TDbUpdateBox>(nullptr, std::make_unique<FakeBackup>(log));
        fakeSystemSteps(13, {});
        QWidget* panel = box->findChild<QWidget*>(QStringLiteral("pnlProgress"));
        ASSERT_NE(panel, nullptr);
        bool shownInTheRun = false;
        std::optional<bool> shownAfterTheRun;
        box->SystemList.back().Proc = [&, code = c.lastCode] {
            shownInTheRun = panel->isVisible();
            // Runs at the first events the box takes after its last step.
            QTimer::singleShot(0, box.get(), [&] { shownAfterTheRun = panel->isVisible(); });
            return code;
        };
        box->MakeUpdateList(0, QStringLiteral("8.0.0"));
        box->show();
        box->btnOkClick();
        EXPECT_TRUE(shownInTheRun);
        ASSERT_TRUE(shownAfterTheRun.has_value());
        EXPECT_FALSE(*shownAfterTheRun);
    }
}
