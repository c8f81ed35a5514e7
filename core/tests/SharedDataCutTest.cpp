// Shared data taken out and stored back by a run killed at each of its steps. Two working
// copies (rows 50 and 51, each with its own folder on this computer, as two computers have)
// share one shared area. After every cut the next list read puts the copies and the rows
// right, and the next take-out and store-back work without a hand: no work is lost, the
// shared copy is never held by both, and neither is locked out.
#include <functional>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSharedRoots.h"
#include "core/tests/FileBytes.h"
#include "core/tests/ShareDataSetFiles.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/FolderSetUps.h"
#include "tools/testsupport/GatedChild.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

const QString kAreaName = QStringLiteral("sv0001");
const QString kChildName = QStringLiteral("002");
const QString kFinished = QStringLiteral("中断された共有データの取得を完了しました。");
const QString kUndone = QStringLiteral("中断された共有データの取得を取り消しました。");
const QString kStored = QStringLiteral("中断された共有データの保管を完了しました。");
// A cut swap that changed nothing: its row's lock is freed, and told as what it was.
const QString kTakeOutFreed = QStringLiteral("中断された共有データの取得のデータロックを解除しました。");
const QString kStoreBackFreed = QStringLiteral("中断された共有データの保管のデータロックを解除しました。");

class SharedDataCutTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        const bool child = IsCrashChild();
        if (child) { // the parent's system, settings and shared root
            SystemDef().SYSDIR = qEnvironmentVariable("QX_SHARE_SYSDIR");
            AddSafeDirectoryRoot(SystemDef().SYSDIR);
            d->IBDatabaseDEF.Close();
            ASSERT_TRUE(d->fnAccDefConnected(QString()));
        }
        const QString base = child ? qEnvironmentVariable("QX_SHARE_BASE") : folder.Root() + QStringLiteral("/nas");
        SystemDef().INIFILE = QFileInfo(base).path() + QStringLiteral("/settings.ini");
        root = JoinPath(base, ShareDirName);
        area = JoinPath(root, kAreaName);
        if (child)
            return;
        QDir().mkpath(root);
        QString letter;
        ASSERT_TRUE(AddSharedRoot(base, letter));
        ctl.FStateBox = [this](const QString&, const QString& message, const QStringList& lines) {
            boxes << message;
            boxLines = lines;
        };
    }
    // The shared data set, with a distributed set when consolidated.
    void sharedSet(bool consolidated)
    {
        dataSet(area, "shared v0", consolidated ? 1 : 0);
        if (consolidated)
            dataSet(JoinPath(area, kChildName), "child v0", 0);
        for (int rec : {50, 51})
            exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P, KYOYULOCK=0, ENTTEXT='共有会社' WHERE REC=:R"),
                 {{"P", area}, {"R", rec}});
    }
    void dataSet(const QString& path, const QByteArray& content, int gassan)
    {
        writeDataSet(path, content, folder.AccountingDatabase(1));
        TDataInfomationRec rec;
        rec.DATALISTNAME = rec.SHOUGOU = QStringLiteral("共有会社");
        rec.GASSANKBN = static_cast<quint8>(gassan);
        TDataInfomation().WriteIniFile(path, QString(), rec);
    }
    // The row as the list reads it (the read settles what a cut left), once the rows and the
    // holds a gone run left are given back, as the data selection's list read does first.
    TDataSentakuRec row(int rec)
    {
        TDataSentakuListCtl list;
        freedAsPasteOrRestore += ClearEndedRowRuns(list);
        list.Execute(0, 1, false, QString());
        for (const TDataSentakuRec& r : list.FDataList)
            if (r.REC == rec)
                return r;
        ADD_FAILURE() << "no row " << rec;
        return {};
    }
    int takeOut(int rec)
    {
        TDataSentakuRec r = row(rec);
        return ctl.KyoyuDataGetCheck(r, 0);
    }
    int storeBack(int rec)
    {
        TDataSentakuRec r = row(rec);
        return ctl.KyoyuDataHokanCheck(r, 0);
    }
    // Work done in a working copy: its database and, when consolidated, its distributed set.
    void work(int rec, const QByteArray& what, bool consolidated)
    {
        const QString local = row(rec).DATAPATH;
        writeDataSet(local, what, folder.AccountingDatabase(1));
        if (consolidated)
            writeDataSet(JoinPath(local, kChildName), "child " + what, folder.AccountingDatabase(1));
    }
    QString kyoyuLock(int rec) { return value(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=:R"), {{"R", rec}}); }
    TDataInfomationRec sharedInfo()
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataInfo(area, rec);
        return rec;
    }
    QStringList leftovers() const
    {
        return QDir(root).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList shown() const
    {
        QStringList texts;
        for (const auto& m : messages.shown)
            texts << m.first.section(QLatin1Char('\r'), 0, 0);
        return texts;
    }
    // Runs the child test killed at point, for row rec.
    void cut(const char* childTest, const char* point, int rec)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_SHARE_SYSDIR"), folder.SysDir());
        env.insert(QStringLiteral("QX_SHARE_BASE"), QFileInfo(root).path());
        env.insert(QStringLiteral("QX_SHARE_REC"), QString::number(rec));
        QString output;
        EXPECT_EQ(RunCrashChild(QLatin1String(childTest), point, env, &output), QLatin1String(point) != QLatin1String("none"))
            << output.toStdString();
    }


    QString holdRecords() { return value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:'")); }

    // For the next case: no shared copy and no working copies.
    void clearCopies()
    {
        ASSERT_TRUE(QDir(area).removeRecursively());
        for (int rec : {50, 51})
            ASSERT_TRUE(QDir(JoinPath(folder.SysDir(), QStringLiteral("%1").arg(rec, 4, 10, QLatin1Char('0')))).removeRecursively());
    }

    QString root, area;
    TDataSentakuListCtl ctl;
    QStringList boxes;
    QStringList boxLines; // the last state box's
    int freedAsPasteOrRestore = 0; // rows the list reads freed as a cut paste's or restore's
};

// In the child: the take-out of row QX_SHARE_REC, as the data selection asks it.
TEST_F(SharedDataCutTest, CrashChildTakesOut)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    EXPECT_EQ(takeOut(qEnvironmentVariable("QX_SHARE_REC").toInt()), 1);
}

// In the child: the store-back of row QX_SHARE_REC.
TEST_F(SharedDataCutTest, CrashChildStoresBack)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    EXPECT_EQ(storeBack(qEnvironmentVariable("QX_SHARE_REC").toInt()), 1);
}

// In the child: the take-out of row QX_SHARE_REC, once released at the gate; tells what it gave.
TEST_F(SharedDataCutTest, CrashChildTakesOutAtTheGate)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    const int rec = qEnvironmentVariable("QX_SHARE_REC").toInt();
    TDataSentakuRec r = row(rec);
    GatedChild::WaitAtGate();
    const int result = ctl.KyoyuDataGetCheck(r, 0);
    GatedChild::TellAndHold(result == 1 ? "holds" : result == -1 ? "refused" : "failed");
}

// In the child: a start's list read, which must neither refuse nor leave what it repairs.
TEST_F(SharedDataCutTest, CrashChildReadsTheList)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    EXPECT_EQ(row(50).KYOYULOCK, 1);
    EXPECT_EQ(shown(), QStringList{kStoreBackFreed}) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

struct CutCase
{
    const char* name;
    const char* point;
    bool heldAfter;   // row 50 still (or now) holds the shared copy after the next read
    QString told;     // what the next read tells, empty for nothing
};

TEST_F(SharedDataCutTest, ATakeOutCutAnywhereIsFinishedOrGivenBack)
{
    const CutCase cases[] = {
        {"after the shared copy is marked busy", "take-out-started", false, kTakeOutFreed},
        {"after the copy", "take-out-copied", false, kTakeOutFreed},
        {"after the claim on the shared copy", "take-out-claimed", false, kUndone},
        {"after the working copy is marked", "take-out-held", true, kFinished},
        {"not cut", "none", true, QString()},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet(false);
        messages.shown.clear();
        boxes.clear();
        cut("SharedDataCutTest.CrashChildTakesOut", c.point, 50);

        // The next start on both computers.
        EXPECT_EQ(row(50).KYOYULOCK, c.heldAfter ? 1 : 0);
        EXPECT_EQ(row(51).KYOYULOCK, 0);
        EXPECT_EQ(shown(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(freedAsPasteOrRestore, 0); // a cut take-out is never told as a paste or restore
        const TDataInfomationRec shared = sharedInfo();
        EXPECT_EQ(shared.STATUS, 1); // no run's mark is left
        EXPECT_EQ(shared.SHARE_STATUS, c.heldAfter ? 2 : 1);
        EXPECT_EQ(kyoyuLock(50), c.heldAfter ? QStringLiteral("1") : QStringLiteral("0"));

        // Work goes on without a hand: the holder stores back, then the other takes out.
        if (!c.heldAfter) {
            ASSERT_EQ(takeOut(50), 1);
        }
        work(50, "work of 50", false);
        ASSERT_EQ(storeBack(50), 1);
        EXPECT_EQ(readDataSet(area), QByteArray("work of 50"));
        ASSERT_EQ(takeOut(51), 1);
        EXPECT_EQ(readDataSet(row(51).DATAPATH), QByteArray("work of 50"));
        work(51, "work of 51", false);
        ASSERT_EQ(storeBack(51), 1);
        EXPECT_EQ(readDataSet(area), QByteArray("work of 51"));
        EXPECT_EQ(sharedInfo().SHARE_STATUS, 1);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
        clearCopies();
    }
}

// Two computers take the same shared set out at the same moment: one holds it, the other is
// refused, every time.
TEST_F(SharedDataCutTest, OfTwoTakeOutsAtOnceExactlyOneHoldsTheSharedCopy)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        sharedSet(false);
        std::unique_ptr<GatedChild> runs[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QX_SHARE_SYSDIR"), folder.SysDir());
            env.insert(QStringLiteral("QX_SHARE_BASE"), QFileInfo(root).path());
            env.insert(QStringLiteral("QX_SHARE_REC"), QString::number(50 + i));
            runs[i] = std::make_unique<GatedChild>(QStringLiteral("SharedDataCutTest.CrashChildTakesOutAtTheGate"), env);
        }
        for (auto& run : runs)
            ASSERT_TRUE(run->Ready()) << run->Output().toStdString();
        for (auto& run : runs)
            ASSERT_TRUE(run->Release());
        const QByteArray results[] = {runs[0]->Result(), runs[1]->Result()};
        for (auto& run : runs)
            EXPECT_TRUE(run->End()) << run->Output().toStdString();
        ASSERT_TRUE((results[0] == "holds" && results[1] == "refused") || (results[0] == "refused" && results[1] == "holds"))
            << results[0].toStdString() << " " << results[1].toStdString();
        const int winner = results[0] == "holds" ? 50 : 51;
        const TDataInfomationRec shared = sharedInfo();
        EXPECT_EQ(shared.SHARE_STATUS, 2);
        EXPECT_EQ(shared.SHARE_HOLDER, TDataInfomation::ShareHolder(row(winner).DATAPATH));
        EXPECT_EQ(kyoyuLock(winner), QStringLiteral("1"));
        EXPECT_EQ(kyoyuLock(winner == 50 ? 51 : 50), QStringLiteral("0"));
        EXPECT_EQ(QDir(area).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("qxacc.fdb"), QStringLiteral("qxacc.ini"), QStringLiteral("qxacc.mark")}))
            << "no claim is left";
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
        clearCopies();
    }
}

// A consolidated set cut once its own data set is held, before its distributed set came
// down: the working copy is incomplete, so the take-out is given back, not finished, and the
// next one brings the whole set.
TEST_F(SharedDataCutTest, AConsolidatedTakeOutCutBeforeItsDistributedSetsIsGivenBack)
{
    sharedSet(true);
    cut("SharedDataCutTest.CrashChildTakesOut", "take-out-held", 50);
    EXPECT_EQ(row(50).KYOYULOCK, 0);
    EXPECT_EQ(shown(), QStringList{kUndone});
    EXPECT_EQ(sharedInfo().SHARE_STATUS, 1);
    TDataInfomationRec child;
    TDataInfomation().ReadDataInfo(JoinPath(area, kChildName), child);
    EXPECT_EQ(child.SHARE_STATUS, 1);

    ASSERT_EQ(takeOut(51), 1);
    EXPECT_EQ(readDataSet(JoinPath(row(51).DATAPATH, kChildName)), QByteArray("child v0"));
    work(51, "work of 51", true);
    ASSERT_EQ(storeBack(51), 1);
    ASSERT_EQ(takeOut(50), 1);
    EXPECT_EQ(readDataSet(JoinPath(row(50).DATAPATH, kChildName)), QByteArray("child work of 51"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(SharedDataCutTest, AStoreBackCutAnywhereLosesNoWorkAndLocksNoOneOut)
{
    const CutCase cases[] = {
        {"after the shared copy is staged", "store-back-staged", true, kStoreBackFreed},
        {"before the exchange", "folder-swap-staged", true, kStoreBackFreed},
        {"right after the exchange", "folder-swap-exchanged", false, kStored},
        {"after the swap, before the working copy", "store-back-swapped", false, kStored},
        {"not cut", "none", false, QString()},
    };
    for (const bool consolidated : {false, true}) {
        for (const CutCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (consolidated ? ", consolidated" : ""));
            sharedSet(consolidated);
            ASSERT_EQ(takeOut(50), 1);
            work(50, "work of 50", consolidated);
            messages.shown.clear();
            cut("SharedDataCutTest.CrashChildStoresBack", c.point, 50);
            // Whatever the cut, the shared copy is whole: the old or the new, never without
            // its distributed set.
            const QByteArray sharedNow = readDataSet(area);
            EXPECT_TRUE(sharedNow == "shared v0" || sharedNow == "work of 50") << sharedNow.toStdString();
            if (consolidated) {
                EXPECT_EQ(readDataSet(JoinPath(area, kChildName)),
                          sharedNow == "shared v0" ? QByteArray("child v0") : QByteArray("child work of 50"));
            }

            // The next start on both computers.
            EXPECT_EQ(row(50).KYOYULOCK, c.heldAfter ? 1 : 0);
            EXPECT_EQ(shown(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
            EXPECT_EQ(freedAsPasteOrRestore, 0); // nor a cut store-back
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
            // The other computer is refused only while the first still holds the work.
            boxes.clear();
            EXPECT_EQ(takeOut(51), c.heldAfter ? -1 : 1);
            if (c.heldAfter) {
                EXPECT_EQ(boxes, QStringList{QStringLiteral("共有データは現在使用されています。")});
                ASSERT_EQ(storeBack(50), 1);
                ASSERT_EQ(takeOut(51), 1);
            }
            const QString local51 = row(51).DATAPATH;
            EXPECT_EQ(readDataSet(local51), QByteArray("work of 50"));
            if (consolidated) {
                EXPECT_EQ(readDataSet(JoinPath(local51, kChildName)), QByteArray("child work of 50"));
            }
            ASSERT_EQ(storeBack(51), 1);
            EXPECT_EQ(sharedInfo().SHARE_STATUS, 1);
            EXPECT_EQ(row(50).KYOYULOCK, 0);
            exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
            exec(QStringLiteral("DELETE FROM CHILD_DATALIST WHERE REC IN (50, 51)"));
            clearCopies();
        }
    }
}

// A take-out or store-back cut while it takes its holds on the working copy and the shared
// area, or with them held: the next start brings every database of both sets back online and
// clears the hold records and the row's lock; each set is whole on one side, and the next
// take-out and store-back work without a hand.
TEST_F(SharedDataCutTest, ASwapCutAtItsHoldsIsPutRightAtTheNextStart)
{
    struct Case
    {
        const char* name;
        const char* point;
        bool storeBack;
    };
    const Case cases[] = {
        {"take-out, the working copy's hold recorded", "gate-recorded", false},
        {"take-out, the working copy shut down", "gate-shut-down", false},
        {"take-out, the area's hold recorded", "area-gate-recorded", false},
        {"take-out, the area shut down", "area-gate-shut-down", false},
        {"take-out, the area copied", "take-out-copied", false},
        {"take-out, held", "take-out-held", false},
        {"store-back, the working copy's hold recorded", "gate-recorded", true},
        {"store-back, the working copy shut down", "gate-shut-down", true},
        {"store-back, the area's hold recorded", "area-gate-recorded", true},
        {"store-back, the area shut down", "area-gate-shut-down", true},
        {"store-back, staged", "store-back-staged", true},
        {"store-back, swapped", "store-back-swapped", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet(true);
        if (c.storeBack) {
            ASSERT_EQ(takeOut(50), 1);
            work(50, "work of 50", true);
        }
        cut(c.storeBack ? "SharedDataCutTest.CrashChildStoresBack" : "SharedDataCutTest.CrashChildTakesOut", c.point, 50);

        const TDataSentakuRec next = row(50); // the next start
        const QString local = next.DATAPATH;
        for (const QString& set : {area, JoinPath(area, kChildName), local, JoinPath(local, kChildName)}) {
            if (QFileInfo::exists(JoinPath(set, DataDbFileName))) {
                EXPECT_TRUE(databaseOpens(set)) << set.toStdString();
            }
        }
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=50")), QStringLiteral("0"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        const QByteArray shared = readDataSet(area);
        ASSERT_TRUE(shared == "shared v0" || shared == "work of 50") << shared.toStdString();
        EXPECT_EQ(readDataSet(JoinPath(area, kChildName)), "child " + (shared == "shared v0" ? QByteArray("v0") : shared));

        if (next.KYOYULOCK != 1) {
            ASSERT_EQ(takeOut(50), 1);
        }
        work(50, "work again", true);
        ASSERT_EQ(storeBack(50), 1);
        EXPECT_EQ(readDataSet(area), QByteArray("work again"));
        EXPECT_EQ(readDataSet(JoinPath(area, kChildName)), QByteArray("child work again"));
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        for (const QString& set : {area, JoinPath(area, kChildName)})
            EXPECT_TRUE(databaseOpens(set)) << set.toStdString();
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
        exec(QStringLiteral("DELETE FROM CHILD_DATALIST WHERE REC IN (50, 51)"));
        clearCopies();
    }
}

// A store-back cut before its exchange leaves its staging folder in the shared root. The
// first list read of the next start, in a process that has not yet opened the shared list,
// removes it without a word, the shared root being one in which it may remove folders.
TEST_F(SharedDataCutTest, TheNextStartsFirstListReadClearsACutStoreBacksStagingQuietly)
{
    sharedSet(false);
    ASSERT_EQ(takeOut(50), 1);
    work(50, "work of 50", false);
    cut("SharedDataCutTest.CrashChildStoresBack", "folder-swap-staged", 50);
    ASSERT_FALSE(leftovers().isEmpty()); // the staging folder and its run's mark

    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_SHARE_SYSDIR"), folder.SysDir());
    env.insert(QStringLiteral("QX_SHARE_BASE"), QFileInfo(root).path());
    const ChildEnd end = RunChildTest(QStringLiteral("SharedDataCutTest.CrashChildReadsTheList"), env);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 0) << end.output.toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readDataSet(area), QByteArray("shared v0"));
    ASSERT_EQ(storeBack(50), 1);
    EXPECT_EQ(readDataSet(area), QByteArray("work of 50"));
}

// A store-back cut after its swap, and another computer that took the set out and worked
// on it before the first restarted: the first's late store-back is refused, and the other
// computer's work stays.
TEST_F(SharedDataCutTest, ALateSecondStoreBackNeverOverwritesAnotherComputersWork)
{
    sharedSet(false);
    ASSERT_EQ(takeOut(50), 1);
    work(50, "work of 50", false);
    TDataSentakuRec stale = row(50); // the first computer's row before the cut
    cut("SharedDataCutTest.CrashChildStoresBack", "store-back-swapped", 50);
    ASSERT_EQ(takeOut(51), 1);
    work(51, "work of 51", false);
    ASSERT_EQ(storeBack(51), 1);
    ASSERT_EQ(takeOut(51), 1); // held again by the second computer

    boxes.clear();
    EXPECT_EQ(ctl.KyoyuDataHokanCheck(stale, 0), 0);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("共有データは現在使用されています。")});
    EXPECT_EQ(readDataSet(area), QByteArray("work of 51"));
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
    EXPECT_EQ(kyoyuLock(51), QStringLiteral("1"));
}

// The list read's settle of a store-back cut after its swap (the shared copy free, the working
// copy and the row still holding it), in a data place set up as offices set one up, under umask
// 002: where the working copy's folder and the data place it lies in are this account's alone,
// the working copy and the row are given back; where another account may write either, the
// working copy's files, the shared copy and the row stay as they are, and the operator is told
// why, once however often the list is read.
TEST_F(SharedDataCutTest, TheSettleRewritesAWorkingCopyOnlyInAFolderOfThisAccountsAlone)
{
    if (const char* why = CannotArrangeFolders(folder.Root() + QStringLiteral("/acl-probe")))
        GTEST_SKIP() << why;
    struct Place
    {
        const char* name;
        bool dataPlace; // the data place set up, else the working copy's own folder
    };
    const Place places[] = {{"the working copy's folder", false}, {"the data place", true}};
    const ::mode_t oldMask = ::umask(002);
    const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
    for (const FolderSetUp& s : kFolderSetUps) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(s.name) + ", " + p.name);
            sharedSet(false);
            ASSERT_EQ(takeOut(50), 1);
            const QString local = row(50).DATAPATH;
            ASSERT_TRUE(TDataInfomation().WriteShareStatus(area, 1)); // what a store-back cut after its swap left
            const QString arranged = p.dataPlace ? folder.SysDir() : local;
            ASSERT_TRUE(ArrangeFolder(arranged, s));
            const QStringList before = setFiles({local, area});
            messages.shown.clear();

            TDataSentakuListCtl list;
            for (int read = 0; read < 2; ++read)
                list.Execute(0, 1, false, QString());
            TDataInfomationRec working;
            TDataInfomation().ReadDataInfo(local, working);
            if (!s.reason) {
                EXPECT_EQ(shown(), QStringList{kStored});
                EXPECT_EQ(working.SHARE_STATUS, 1);
                EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
            } else {
                EXPECT_EQ(setFiles({local, area}), before);
                EXPECT_EQ(working.SHARE_STATUS, 2);
                EXPECT_EQ(kyoyuLock(50), QStringLiteral("1"));
                ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
                const QString told = messages.shown[0].first;
                const QString refused = p.dataPlace ? QFileInfo(arranged).canonicalFilePath() : arranged;
                for (const QString& part : {QStringLiteral("共有データの取得・保管の状態を、このコンピュータのデータに反映できません。"),
                                            QStringLiteral("このデータフォルダに対する処理は行えません。"),
                                            QString::fromUtf8(s.reason), QStringLiteral("\"") + refused + QStringLiteral("\""),
                                            QStringLiteral("クライアント・サーバー形式で運用して下さい"),
                                            QStringLiteral("【共有データパス】\r") + area})
                    EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
            }
            ASSERT_TRUE(ArrangeFolder(arranged, kFolderAsMade));
            exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
            clearCopies();
        }
    }
}

// Who holds the take-out of row 50 in its information files (shared and working copy), as
// each case leaves it; empty removes the holder.
void nameHolder(const QStringList& folders, const QString& holder)
{
    for (const QString& f : folders) {
        TIniFile ini(TDataInfomation::IniFileName(f));
        if (holder.isEmpty())
            ini.DeleteKey(QStringLiteral("DATASTS"), QStringLiteral("SHARE_HOLDER"));
        else
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_HOLDER"), holder);
    }
}

// A take-out is this computer's and its group's, not one operator's: another operator of the
// group reading the list, a record an earlier build wrote without its holder, or the computer
// renamed since, cancels nothing, overwrites no work and tells nothing untrue. What the computer
// (under any name) holds it stores back; a record naming no one is stored over by no one.
TEST_F(SharedDataCutTest, AHoldIsTheComputersAndTheGroupsWhoeverReadsTheList)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& local)> after; // what happens after the take-out
        bool storesBack;
    };
    const int32_t operatorTen = SystemDef().OPNO;
    const Case cases[] = {
        {"another operator of the group logs on to this computer",
         [](const QString&) { SystemDef().OPNO += 1; }, true},
        {"the records name no holder, as an earlier build wrote them",
         [this](const QString& local) { nameHolder({area, local}, {}); }, false},
        {"this computer renamed while it holds the set",
         [this](const QString& local) {
             nameHolder({area, local}, ProcessIdentity::This().Machine + QStringLiteral("/namebefore:") + local);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDef().OPNO = operatorTen;
        sharedSet(false);
        ASSERT_EQ(takeOut(50), 1);
        work(50, "work of 50", false);
        const QString local = row(50).DATAPATH;
        c.after(local);
        messages.shown.clear();
        boxes.clear();

        EXPECT_EQ(kyoyuLock(50), QStringLiteral("1")); // the list read cancels nothing
        EXPECT_EQ(readDataSet(local), QByteArray("work of 50"));
        EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();
        messages.answer(mrNo); // where a release is offered (a holder not proven this computer), it is not wanted
        EXPECT_EQ(takeOut(51), -1); // another working copy is refused
        EXPECT_EQ(readDataSet(area), QByteArray("shared v0"));
        EXPECT_LE(messages.shown.size(), 1u) << shown().join(u'|').toStdString();
        messages.shown.clear();
        boxes.clear();

        EXPECT_EQ(storeBack(50), c.storesBack ? 1 : 0);
        EXPECT_EQ(readDataSet(area), c.storesBack ? QByteArray("work of 50") : QByteArray("shared v0"));
        EXPECT_EQ(readDataSet(local), QByteArray("work of 50"));
        EXPECT_EQ(kyoyuLock(50), c.storesBack ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(boxes, c.storesBack ? QStringList() : QStringList{QStringLiteral("共有データは現在使用されています。")});
        EXPECT_TRUE(shown().isEmpty()) << shown().join(u'|').toStdString();
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0"));
        clearCopies();
    }
    SystemDef().OPNO = operatorTen;
}

// A take-out another computer began or finished and was cut there (its program killed, the
// computer gone): nothing here proves it over, so the shared copy stays in use, and the box names
// that computer, its operator and the time. The operator who holds it may release it, after a
// question that says what is lost if that computer still works on it; then it is taken out here.
TEST_F(SharedDataCutTest, AnotherComputersCutTakeOutIsNamedAndReleasedOnConfirmation)
{
    ProcessIdentity there = ProcessIdentity::This();
    there.Machine = QStringLiteral("0123456789abcdef0123456789abcdef");
    there.Host = QStringLiteral("pc_b");
    const QString opName = QStringLiteral("山田");
    struct Case
    {
        const char* name;
        std::function<void(const QString& area)> leave; // what the cut left on the share
        QString time;
    };
    const Case cases[] = {
        {"cut after its claim, before the shared copy was held",
         [&](const QString& shared) {
             writeFile(JoinPath(shared, QStringLiteral(".qxshare-claim")), there.Text().toLatin1());
             TIniFile ini(TDataInfomation::IniFileName(shared));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), QStringLiteral("7"));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("RUN"), there.Text());
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), QString::number(SystemDef().OPNO));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), opName);
         },
         QString()},
        {"taken out there",
         [&](const QString& shared) {
             TIniFile ini(TDataInfomation::IniFileName(shared));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"), QStringLiteral("2"));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_OPCODE"), QString::number(SystemDef().OPNO));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_OPERATOR"), opName);
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_HOLDER"),
                             there.Machine + QStringLiteral("/pc_b:/home/yamada/data/0050"));
             ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_TIME"), QStringLiteral("2026/12/01 09:30:00"));
         },
         QStringLiteral("2026/12/01 09:30:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet(false);
        c.leave(area);
        const int32_t loginCode = LoginCodeOfOpNo(SystemDef().OPNO, SystemDef().GROUPID);
        for (const int answer : {0, int(mrYes)}) { // 0: Return on the question, whose default is いいえ
            boxes.clear();
            messages.shown.clear();
            if (answer != 0)
                messages.answer(answer);
            EXPECT_EQ(takeOut(50), -1);
            EXPECT_EQ(boxes, QStringList{QStringLiteral("共有データは現在使用されています。")});
            const QString lines = boxLines.join(u'/');
            EXPECT_TRUE(lines.contains(QStringLiteral("【コンピュータ】/　pc_b"))) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("【オペレータ】/　%1/").arg(loginCode))) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("【オペレータ名】/　") + opName)) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("【取得日時】/　") + c.time)) << lines.toStdString();
            ASSERT_FALSE(messages.shown.empty());
            EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("コンピュータ「pc_b」での共有データの取得を解除しますか？")));
            EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("その作業は共有データに保管できなくなり、失われます。")));
            EXPECT_EQ(messages.shown.size(), answer == mrYes ? 2u : 1u); // and the release told
        }
        EXPECT_FALSE(QFileInfo::exists(JoinPath(area, QStringLiteral(".qxshare-claim"))));
        EXPECT_EQ(sharedInfo().SHARE_STATUS, 1);
        EXPECT_EQ(sharedInfo().STATUS, 1);
        EXPECT_EQ(takeOut(50), 1); // now taken out here
        EXPECT_EQ(readDataSet(row(50).DATAPATH), QByteArray("shared v0"));
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0"));
        clearCopies();
    }
}

} // namespace

namespace {

// Another computer released this computer's hold (row 50's) after a take-out and work here; it
// then leaves the set free, takes it out itself (row 51 stands for it), or takes it out and
// stores it back. This computer's next list read tells truly who released the hold and when,
// and that the work was not stored back and is still in its working copy, once; its 共有保管
// stores nothing over the shared copy; its 共有取得 is refused while the other holds the set,
// and otherwise keeps the work aside under the name it tells before it takes the set out.
// Where nothing is to change, every file of both copies is the same before and after.
TEST_F(SharedDataCutTest, AHoldReleasedElsewhereKeepsItsWorkAndItsHolderIsToldTruly)
{
    struct Case
    {
        const char* name;
        bool otherTakesOut;
        bool otherStoresBack;
    };
    const Case cases[] = {
        {"the set left free", false, false},
        {"the other takes the set out", true, false},
        {"the other takes the set out and stores it back", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet(false);
        ASSERT_EQ(takeOut(50), 1);
        work(50, "work of 50", false);
        const QString local = row(50).DATAPATH;
        ASSERT_EQ(TDataInfomation().ReleaseShareHold(area, sharedInfo(), {}), TDataInfomation::Release::Released);
        messages.shown.clear(); // (the other's list reads here stand for this computer's next start)
        if (c.otherTakesOut) {
            ASSERT_EQ(takeOut(51), 1);
        }
        if (c.otherStoresBack) {
            work(51, "work of 51", false);
            ASSERT_EQ(storeBack(51), 1);
        }
        const bool otherHolds = c.otherTakesOut && !c.otherStoresBack;
        const QByteArray shared = readDataSet(area);

        // The next start's list read: told once, the row free, the work where it was.
        EXPECT_EQ(row(50).KYOYULOCK, 0);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
        const QString told = messages.shown[0].first;
        for (const QString& part : {QStringLiteral("により"), QStringLiteral("に解除されました。"),
                                    QStringLiteral("このコンピュータでの作業は共有データに保管されていません。"),
                                    QStringLiteral("【作業用データ】\r") + local})
            EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("保管を完了しました")));
        EXPECT_EQ(readDataSet(local), QByteArray("work of 50"));
        messages.shown.clear();
        row(50);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();

        // 共有保管: nothing is stored over the shared copy, the work stays.
        QStringList before = setFiles({local, area});
        EXPECT_EQ(storeBack(50), 0);
        EXPECT_EQ(setFiles({local, area}), before);

        // 共有取得.
        messages.shown.clear();
        boxes.clear();
        before = setFiles({local, area});
        if (otherHolds) {
            EXPECT_EQ(takeOut(50), -1);
            EXPECT_EQ(setFiles({local, area}), before);
        } else {
            ASSERT_EQ(takeOut(50), 1);
            EXPECT_EQ(readDataSet(local), shared);
            ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
            const QString aside = messages.shown[0].first.section(QStringLiteral("【退避先】\r"), 1);
            ASSERT_FALSE(aside.isEmpty()) << messages.shown[0].first.toStdString();
            EXPECT_EQ(readDataSet(aside), QByteArray("work of 50"));
            EXPECT_TRUE(QDir(aside).removeRecursively());
        }
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC IN (50, 51)"));
        clearCopies();
    }
}

} // namespace

namespace {

// The question names a hold; the other computer stores it back and takes it out again, or the
// set is stored back and left free, before the answer: the answer releases nothing, says so, and
// the shared copy's files stay as they were.
TEST_F(SharedDataCutTest, AReleaseAnsweredAfterTheHoldChangedReleasesNothing)
{
    const QString holder = QStringLiteral("0123456789abcdef0123456789abcdef/pc_b:/home/yamada/data/0050");
    struct Case
    {
        const char* name;
        QString status, time; // the shared copy's hold when the answer comes
    };
    const Case cases[] = {
        {"taken out again", QStringLiteral("2"), QStringLiteral("2026/12/01 10:00:00")},
        {"stored back", QStringLiteral("1"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet(false);
        const auto hold = [&](const QString& status, const QString& time) {
            TIniFile ini(TDataInfomation::IniFileName(area));
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"), status);
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_OPCODE"), QString::number(SystemDef().OPNO));
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_HOLDER"), holder);
            ini.WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_TIME"), time);
        };
        hold(QStringLiteral("2"), QStringLiteral("2026/12/01 09:30:00"));
        QStringList changed;
        messages.onShown = [&](const TMessage& m) {
            if (m.text.startsWith(QStringLiteral("コンピュータ「pc_b」"))) {
                hold(c.status, c.time);
                changed = setFiles({area});
            }
        };
        messages.answer(mrYes);
        EXPECT_EQ(takeOut(50), -1);
        messages.onShown = nullptr;
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(setFiles({area}), changed);
        EXPECT_TRUE(messages.contains(QStringLiteral("共有データの取得状態が変わったため、解除は行いませんでした。")))
            << messages.texts().join(u'|').toStdString();
        EXPECT_FALSE(messages.contains(QStringLiteral("共有データの取得を解除しました。")));
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0"));
        clearCopies();
    }
}

} // namespace

namespace {

// A set taken out under an earlier build's records: that build named the holder by the computer's
// name alone and dropped the working copy's holder at every open. Where the shared copy names this
// computer (and this working folder, where it names one), 共有保管 asks, defaulting to いいえ, and
// stores back once confirmed; where nothing proves it this computer's, it is refused with the way
// to keep the work. Whatever is refused or not confirmed changes no file of either copy.
TEST_F(SharedDataCutTest, ASetTakenOutUnderAnEarlierBuildsRecordsIsStoredBackOnConfirmation)
{
    const QString host = QSysInfo::machineHostName();
    struct Case
    {
        const char* name;
        std::function<QString(const QString& local)> holder; // the shared copy's, as that build wrote it
        bool asked;
        bool toldTheWayOut;
    };
    const Case cases[] = {
        {"this computer's name", [&](const QString&) { return host; }, true, false},
        {"this computer's name and working folder", [&](const QString& local) { return host + u':' + local; }, true, false},
        {"no holder", [](const QString&) { return QString(); }, false, true},
        {"another computer's name", [](const QString& local) { return QStringLiteral("otherpc:") + local; }, false, false},
    };
    const QString asked = QStringLiteral("この共有データは以前のバージョンのプログラムで、コンピュータ「%1」に取得されています。").arg(host);
    const QString wayOut = QStringLiteral("作業用データの作業を残すには、作業用データをデータの保存で保存し、");
    for (const Case& c : cases) {
        for (const bool confirm : {false, true}) {
            if (confirm && !c.asked)
                continue;
            SCOPED_TRACE(std::string(c.name) + (confirm ? ", はい" : ", the default"));
            sharedSet(false);
            ASSERT_EQ(takeOut(50), 1);
            work(50, "work of 50", false);
            const QString local = row(50).DATAPATH;
            nameHolder({area}, c.holder(local));
            nameHolder({local}, {});
            row(50); // the list read settles first: another computer's hold takes this one's row
            const QStringList before = setFiles({local, area});
            messages.shown.clear();
            boxes.clear();
            boxLines.clear();
            if (confirm)
                messages.answer(mrYes);
            const int stored = storeBack(50);
            EXPECT_EQ(messages.contains(asked), c.asked) << messages.texts().join(u'|').toStdString();
            if (confirm) {
                EXPECT_EQ(stored, 1);
                EXPECT_EQ(readDataSet(area), QByteArray("work of 50"));
                EXPECT_EQ(sharedInfo().SHARE_STATUS, 1);
                EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
            } else {
                EXPECT_EQ(stored, 0);
                EXPECT_EQ(setFiles({local, area}), before);
                EXPECT_EQ(kyoyuLock(50), c.asked || c.toldTheWayOut ? QStringLiteral("1") : QStringLiteral("0"));
                EXPECT_EQ(boxLines.join(u'|').contains(wayOut), c.toldTheWayOut) << boxLines.join(u'|').toStdString();
            }
            exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0"));
            clearCopies();
        }
    }
}

} // namespace
