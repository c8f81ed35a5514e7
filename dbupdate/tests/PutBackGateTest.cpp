// The version-up's put-back of a data set through the data-set gate, on this computer: held
// for the whole restore and given back, refused with the true reason and nothing changed while
// another program has the set or one of its distributed sets open or another run holds its
// row, and put right at the next start when the program is killed at any of its steps.
#include "dbupdate/tests/PutBackGateTest.h"

#include <optional>

#include "core/ServerRowWork.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"

namespace {

const char kFailed[] = "更新前データの復元に失敗しました。";

TEST_F(PutBackGateTest, APutBackHoldsTheRowAndTheDistributedSetsAndGivesThemBack)
{
    struct Case
    {
        const char* name;
        bool consolidated;
        bool operatorsLock;     // the operator holds the row's lock before the run
        bool ofDistributedSet;  // the version-up is the distributed set's
    };
    const Case cases[] = {
        {"a data set", false, false, false},
        {"a data set under the operator's own lock", false, true, false},
        {"a consolidated set", true, false, false},
        {"a distributed set", true, false, true},
    };
    const QString ownLock = QString::number(kOperator);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        if (c.consolidated && !QFileInfo::exists(child))
            consolidate();
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=:L WHERE REC=1"), {{"L", c.operatorsLock ? kOperator : 0}});
        SystemDef().DataDir = c.ofDistributedSet ? child : set;
        QString lockDuring;
        QStringList recordsDuring;
        bool setOpenDuring = false;
        bool childOpenDuring = true;
        runFailingVersionUp({}, std::make_unique<WatchedPutBack>([&] {
            lockDuring = value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1"));
            recordsDuring = runRecords();
            setOpenDuring = DataSetOpens(set);
            childOpenDuring = DataSetOpens(child);
        }));
        SystemDef().DataDir = set;
        EXPECT_FALSE(messages.contains(QString::fromUtf8(kFailed))) << messages.texts().join(u'|').toStdString();
        // The run's lock on the row (a distributed set's is its consolidated set's row), or the
        // operator's own kept as it was, and the hold recorded before the restore.
        EXPECT_EQ(lockDuring, ownLock);
        EXPECT_EQ(recordsDuring, c.operatorsLock ? QStringList{QStringLiteral("RUNHOLD:0-1")}
                                                 : QStringList({QStringLiteral("RUNHOLD:0-1"), QStringLiteral("RUNLOCK:0-1")}));
        if (c.consolidated && !c.ofDistributedSet) {
            EXPECT_FALSE(childOpenDuring) << "the distributed set is held with its consolidated set";
        }
        if (c.ofDistributedSet) {
            EXPECT_TRUE(setOpenDuring) << "a distributed set's put-back replaces nothing of its consolidated set";
        }
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), c.operatorsLock ? ownLock : QStringLiteral("0"));
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_TRUE(DataSetOpens(set));
        if (c.consolidated) {
            EXPECT_TRUE(DataSetOpens(child));
        }
        EXPECT_EQ(CutRestoreLeftovers(set), QStringList());
        EXPECT_EQ(CutRestoreLeftovers(child), QStringList());
        EXPECT_EQ(runFolders(), QStringList()); // put back: the run's backup and record are gone
    }
}

TEST_F(PutBackGateTest, APutBackWhileTheSetIsInUseIsRefusedWithItsReasonAndNothingChanges)
{
    struct Case
    {
        const char* name;
        bool consolidated;
        const char* attachedTo; // "set", "child" or "" for nobody
        const char* catalogue;  // a change of row 1 made meanwhile, or ""
        QString told;
        QString folderTold;
    };
    const Case cases[] = {
        {"a program attached to the set", false, "set", "",
         QStringLiteral("他のプログラムがデータベースに接続したため、戻すことが出来ませんでした。"), set},
        {"a program attached to a distributed set", true, "child", "", QStringLiteral("分散データを他のプログラムが使用中です。"),
         child},
        {"the row held by another operator", false, "", "UPDATE DATALIST SET DATALOCK=8 WHERE REC=1",
         QStringLiteral("このデータは他のオペレータまたは他の処理が使用中です。"), set},
        {"a set the catalogue no longer lists", false, "", "UPDATE DATALIST SET PASNAME='/elsewhere' WHERE REC=1",
         QStringLiteral("このデータは、データの一覧に見つからないため"), set},
    };
    static_assert(kOperator != 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        removeRunFolders();
        if (c.consolidated)
            consolidate();
        std::optional<AttachmentHolder> other;
        QStringList before;
        QStringList after;
        messages.onShown = [&](const TMessage& message) {
            if (after.isEmpty() && message.text.contains(QString::fromUtf8(kFailed)))
                after = state();
        };
        // Another program comes while a step runs, the run's backup taken.
        runFailingVersionUp([&] {
            if (*c.catalogue)
                exec(QString::fromUtf8(c.catalogue));
            if (*c.attachedTo) {
                other.emplace((QLatin1String(c.attachedTo) == QLatin1String("set") ? set : child) + QStringLiteral("/qxacc.fdb"),
                              QString());
                ASSERT_TRUE(other->Holding()) << other->Output().constData();
            }
            before = state();
        });
        messages.onShown = nullptr;
        EXPECT_TRUE(messages.contains(QString::fromUtf8(kFailed)));
        EXPECT_TRUE(messages.contains(c.told)) << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(messages.contains(c.folderTold)) << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(messages.contains(QStringLiteral("もう一度実行して下さい。")));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(after, before);
        EXPECT_EQ(runFolders().size(), 1) << "the run's record and backup stay for the next run";
        other.reset();
        EXPECT_TRUE(DataSetOpens(set));
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=0, PASNAME=:P WHERE REC=1"), {{"P", set}});
        exec(QStringLiteral("DELETE FROM CHILD_DATALIST"));
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=0 WHERE REC=1"));
        QDir(child).removeRecursively();
    }
}

// In the child: the put-back of the parent's consolidated data set 1, killed at the point it
// was given.
TEST_F(PutBackGateTest, Child)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    cutPutBackInChild(QString());
}

TEST_F(PutBackGateTest, APutBackKilledAtEachStepIsPutRightAtTheNextStartAndTheSetOpens)
{
    struct Case
    {
        const char* name;
        const char* point;
        bool operatorsLock; // the operator holds the row's lock before the run
    };
    const Case cases[] = {
        {"killed with the hold recorded", "gate-recorded", false},
        {"killed with the distributed set shut down", "gate-shut-down", false},
        {"killed with its half restore written", "restore-written", false},
        {"killed with the set shut down, its copy validated", "restore-shut-down", false},
        {"under the operator's own lock, killed with the distributed set shut down", "gate-shut-down", true},
        {"under the operator's own lock, killed with the set shut down", "restore-shut-down", true},
    };
    consolidate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeRunFolders();
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=:L WHERE REC=1"), {{"L", c.operatorsLock ? kOperator : 0}});
        d->IBDatabaseDAT.Close();
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("PutBackGateTest.Child"), c.point, killChildEnvironment(), &output)) << output.toStdString();
        EXPECT_EQ(runRecords(), c.operatorsLock ? QStringList{QStringLiteral("RUNHOLD:0-1")}
                                                : QStringList({QStringLiteral("RUNHOLD:0-1"), QStringLiteral("RUNLOCK:0-1")}))
            << "the cut left the row held and its hold recorded";

        // The next start: the data selection's list read puts right what a gone run left.
        TDataSentakuListCtl list;
        list.FConnectMode = ConnectMode;
        EXPECT_EQ(ClearEndedRowRuns(list), c.operatorsLock ? 0 : 1) << "the cut put-back's run lock is freed";
        EXPECT_TRUE(DataSetOpens(set));
        EXPECT_TRUE(DataSetOpens(child));
        EXPECT_EQ(CutRestoreLeftovers(set), QStringList()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(CutRestoreLeftovers(child), QStringList());
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")),
                  QString::number(c.operatorsLock ? kOperator : 0));
        EXPECT_TRUE(d->fnAccDatConnected(QString(), set, false)) << messages.texts().join(u'|').toStdString();
        d->IBDatabaseDAT.Close();
    }
}

} // namespace
