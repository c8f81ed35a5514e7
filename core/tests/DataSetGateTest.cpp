// The gate every road that removes or replaces a data set passes, stand-alone: refused with
// the set as it was while another program has the set or one of its distributed sets open;
// while it is held nobody attaches; a run killed at any step of it leaves the set online and
// the row free after the next list read.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "core/DataSetGate.h"
#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/TDataListRec.h"
#include "core/TDataSentakuListCtl.h"
#include "platform/text/FileUtil.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

class DataSetGateTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        source = folder.DataSetFolder(1);
        child = JoinPath(source, QStringLiteral("001"));
        SystemDef().LOGINCODE = 7;
    }
    // Data set 1 with one distributed set in its sub-folder, listed in the catalogue.
    void addDistributedSet()
    {
        ASSERT_TRUE(QDir().mkpath(child));
        ASSERT_TRUE(QFile::copy(JoinPath(source, DataDbFileName), JoinPath(child, DataDbFileName)));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, 1, :P, 10)"), {{"P", child}});
    }
    // Whether a program can open the set's database now.
    static bool opens(const QString& dataFolder) { return DataSetOpens(dataFolder); }
    // The set's files: every file but the databases by its bytes, the databases by their size
    // (the engine notes each attachment, the refused hold's own, in a database's header).
    QStringList files() const
    {
        QStringList out;
        for (const QString& line : TreeHashes({source})) {
            const QString path = line.section(u' ', 0, 0);
            out << (path.endsWith(DataDbFileName) ? path + u' ' + QString::number(QFileInfo(path).size()) : line);
        }
        return out;
    }
    // In a child: the parent test's system (QX_GATE_SYSDIR).
    void useParentsSystem()
    {
        SystemDef().SYSDIR = qEnvironmentVariable("QX_GATE_SYSDIR");
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }
    QString rowLock() { return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")); }
    QString holdRecords() { return value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:'")); }

    QString source, child;
};

TEST_F(DataSetGateTest, AProgramAttachedToTheSetOrADistributedSetRefusesItAndNothingChanges)
{
    struct Case { const char* name; bool toChild; };
    const Case cases[] = {{"attached to the set", false}, {"attached to its distributed set", true}};
    addDistributedSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachmentHolder other(JoinPath(c.toChild ? child : source, DataDbFileName), QString());
        ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
        const QStringList before = files();
        TDataSentakuListCtl list;
        DataSetGate gate(list, 1, {source, child});
        EXPECT_EQ(gate.Take(), DataSetGate::Refusal::InUse);
        EXPECT_TRUE(gate.Reason().startsWith(c.toChild ? child : source)) << gate.Reason().toStdString();
        EXPECT_EQ(files(), before);
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        other.Kill();
        EXPECT_TRUE(opens(source));
        EXPECT_TRUE(opens(child));
    }
}

// A database name that cannot be looked at (here a loop of links) is never taken for a folder
// without a database: the gate refuses with the folder and the system's words, holding nothing.
TEST_F(DataSetGateTest, ADatabaseThatCannotBeLookedAtIsToldNeverTakenForNone)
{
    ASSERT_TRUE(QDir().mkpath(child));
    const QString database = JoinPath(child, DataDbFileName);
    ASSERT_TRUE(QFile::link(database, database));
    TDataSentakuListCtl list;
    DataSetGate gate(list, 1, {source, child});
    EXPECT_EQ(gate.Take(), DataSetGate::Refusal::Failed);
    EXPECT_EQ(gate.RefusedFolder(), child);
    EXPECT_EQ(gate.Reason(), child + QLatin1Char('\r') + SystemErrorText(ELOOP)) << gate.Reason().toStdString();
    EXPECT_EQ(rowLock(), QStringLiteral("0"));
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
    EXPECT_TRUE(opens(source));
}

TEST_F(DataSetGateTest, WhileHeldNobodyAttachesAndTheReleaseGivesTheSetBack)
{
    addDistributedSet();
    TDataSentakuListCtl list;
    {
        DataSetGate gate(list, 1, {source, child});
        ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
        EXPECT_NE(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(holdRecords(), QStringLiteral("1"));
        EXPECT_FALSE(opens(source)); // the seam between a check and the act is closed
        EXPECT_FALSE(opens(child));
        DataSetGate second(list, 1, {source});
        EXPECT_EQ(second.Take(), DataSetGate::Refusal::RowHeld);
    }
    EXPECT_EQ(rowLock(), QStringLiteral("0"));
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
    EXPECT_TRUE(opens(source));
    EXPECT_TRUE(opens(child));
}

// A free row whose folder holds a data set (copied in by hand, or its row lost) is not the
// row's to replace: refused under the row's lock, naming the folder, with nothing taken or
// changed. A row that lists its set, the run that holds the row already (a bring-back), and an
// act on the row's own set that puts none into the folder, pass.
TEST_F(DataSetGateTest, AFreeRowsFolderThatHoldsASetIsRefusedButItsOwnRowAndABringBackPass)
{
    struct Case
    {
        const char* name;
        QString text;       // the row's text in the catalogue
        bool heldByThisRun; // this run holds the row before the gate
        DataSetGate::Target target;
        DataSetGate::Refusal expected;
    };
    constexpr auto into = DataSetGate::Target::RowsFolder;
    const Case cases[] = {
        {"a free row", QString(), false, into, DataSetGate::Refusal::UnlistedSet},
        {"a free data area", kFreeAreaText, false, into, DataSetGate::Refusal::UnlistedSet},
        {"a new data area", kNewAreaText, false, into, DataSetGate::Refusal::UnlistedSet},
        {"the row that lists the set", QStringLiteral("甲商店"), false, into, DataSetGate::Refusal::None},
        {"a bring-back into a free row", QString(), true, into, DataSetGate::Refusal::None},
        {"an act on the row's own set", QString(), false, DataSetGate::Target::RowsSet, DataSetGate::Refusal::None},
    };
    TDataSentakuListCtl list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:T WHERE REC=1"), {{"T", c.text}});
        if (c.heldByThisRun) {
            ASSERT_TRUE(list.TakeRunDataLock(1, SystemDef().LOGINCODE, RunLockKind::BringBack));
        }
        const QStringList before = files();
        const QString lockBefore = rowLock();
        {
            DataSetGate gate(list, 1, {source});
            EXPECT_EQ(gate.Take(RunLockKind::Operation,
                                c.heldByThisRun ? DataSetGate::Row::OperatorsLock : DataSetGate::Row::Take, c.target),
                      c.expected);
            if (c.expected == DataSetGate::Refusal::UnlistedSet) {
                EXPECT_EQ(gate.RefusedFolder(), source);
                EXPECT_EQ(gate.Reason(), source);
                EXPECT_EQ(files(), before);
                EXPECT_EQ(rowLock(), lockBefore);
                EXPECT_EQ(holdRecords(), QStringLiteral("0"));
            }
        }
        if (c.heldByThisRun) {
            EXPECT_NE(rowLock(), QStringLiteral("0")); // the bring-back's lock stays its own
            ASSERT_TRUE(list.ReleaseRunDataLock(1, SystemDef().LOGINCODE));
        }
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        EXPECT_TRUE(opens(source));
    }
}

// A restore or a server's paste shuts the set's own database down itself; its distributed sets
// the gate holds through the act, and one another program has open refuses it, named.
TEST_F(DataSetGateTest, AnActThatShutsItsSetDownItselfHasItsDistributedSetsHeldByTheGate)
{
    addDistributedSet();
    TDataSentakuListCtl list;
    {
        DataSetGate gate(list, 1, {source, child}, DataSetGate::EngineHold::ByAct);
        ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
        EXPECT_EQ(holdRecords(), QStringLiteral("1"));
        EXPECT_TRUE(opens(source)); // the act's to shut down
        EXPECT_FALSE(opens(child));
    }
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
    EXPECT_TRUE(opens(child));

    AttachmentHolder other(JoinPath(child, DataDbFileName), QString());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    const QStringList before = files();
    DataSetGate gate(list, 1, {source, child}, DataSetGate::EngineHold::ByAct);
    EXPECT_EQ(gate.Take(), DataSetGate::Refusal::InUse);
    EXPECT_EQ(gate.RefusedFolder(), child);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(rowLock(), QStringLiteral("0"));
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
}

// The gate's try of the hold an act takes itself on the set's own database: given back at once
// when nobody is attached, the gate holding the rest; refused with the folder and the engine's
// words while a program is attached, nothing held any more; and a database the engine does not
// bring back online is told with its words and left in the hold's record, which the next list
// read puts right.
TEST_F(DataSetGateTest, TheTryOfTheActsHoldTellsWhatTheEngineSaid)
{
    addDistributedSet();
    struct Case
    {
        const char* name;
        bool attached;        // another program has the set open
        bool onlineFails;     // the engine does not bring the database back online
        DataSetGate::Refusal expected;
        const char* words;    // in the reason after the folder
        const char* records;  // hold records after the try
    };
    const Case cases[] = {
        {"nobody attached", false, false, DataSetGate::Refusal::None, "", "1"},
        {"a program attached", true, false, DataSetGate::Refusal::InUse, "shutdown unsuccessful", "0"},
        {"back online refused", false, true, DataSetGate::Refusal::Failed, "the engine did not bring the database online", "1"},
    };
    TDataSentakuListCtl list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AttachmentHolder> other;
        if (c.attached) {
            other.emplace(JoinPath(source, DataDbFileName), QString());
            ASSERT_TRUE(other->Holding()) << other->Output().toStdString();
        }
        const QStringList before = files();
        {
            DataSetGate gate(list, 1, {source, child}, DataSetGate::EngineHold::ByAct);
            ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
            if (c.onlineFails)
                qputenv("QX_FAULT_FAIL", "bring-online");
            EXPECT_EQ(gate.TryActsHold(), c.expected);
            qunsetenv("QX_FAULT_FAIL");
            EXPECT_EQ(holdRecords(), QLatin1String(c.records));
            if (c.expected == DataSetGate::Refusal::None) {
                EXPECT_TRUE(opens(source)); // given back: the act's to take
                EXPECT_FALSE(opens(child)); // the gate's, held still
            } else {
                EXPECT_EQ(gate.RefusedFolder(), source);
                EXPECT_TRUE(gate.Reason().startsWith(source + u'\r') && gate.Reason().contains(QLatin1String(c.words)))
                    << gate.Reason().toStdString();
                EXPECT_EQ(rowLock(), QStringLiteral("0")); // nothing held any more
                EXPECT_EQ(opens(source), !c.onlineFails);
            }
        }
        if (other)
            other->Kill();
        EXPECT_EQ(files(), before);
        ClearEndedRowRuns(list); // the next list read
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        EXPECT_TRUE(opens(source));
        EXPECT_TRUE(opens(child));
    }
}

// An area of a shared root has no catalogue row: its hold stands for one, so a second run is
// refused while the first lives, and its sub-folders' sets are held with it.
TEST_F(DataSetGateTest, AnAreaHeldByOneRunIsRefusedToTheNextAndNobodyAttaches)
{
    addDistributedSet();
    TDataSentakuListCtl list;
    {
        SharedAreaGate gate(list, source);
        ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
        EXPECT_EQ(holdRecords(), QStringLiteral("1"));
        EXPECT_FALSE(opens(source));
        EXPECT_FALSE(opens(child));
        SharedAreaGate second(list, source);
        EXPECT_EQ(second.Take(), DataSetGate::Refusal::RowHeld);
        EXPECT_FALSE(opens(source)); // the refused run gave back nothing of the first's
    }
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
    EXPECT_TRUE(opens(source));
    EXPECT_TRUE(opens(child));

    AttachmentHolder other(JoinPath(child, DataDbFileName), QString());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    const QStringList before = files();
    SharedAreaGate gate(list, source);
    EXPECT_EQ(gate.Take(), DataSetGate::Refusal::InUse);
    EXPECT_TRUE(gate.Reason().startsWith(child)) << gate.Reason().toStdString();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(holdRecords(), QStringLiteral("0"));
    other.Kill();
    EXPECT_TRUE(opens(source));
}

// Takes and gives back the row's gate on the set and its distributed set (QX_GATE_FOLDERS), or with
// QX_GATE_AREA the hold on that area.
void takeAndRelease(TDataSentakuListCtl& list)
{
    if (qEnvironmentVariableIsSet("QX_GATE_AREA")) {
        SharedAreaGate gate(list, qEnvironmentVariable("QX_GATE_AREA"));
        ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
    } else {
        DataSetGate gate(list, 1, qEnvironmentVariable("QX_GATE_FOLDERS").split(u'|'));
        ASSERT_EQ(gate.Take(), DataSetGate::Refusal::None) << gate.Reason().toStdString();
    }
}

// In the child: takes the gate on row 1 of the system database in QX_GATE_SYSDIR, or with
// QX_GATE_AREA the hold on that area.
TEST_F(DataSetGateTest, CrashChildTakesTheGate)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    TDataSentakuListCtl list;
    takeAndRelease(list); // killed inside the take
    ADD_FAILURE() << "the run was to be killed";
}

TEST_F(DataSetGateTest, ARunKilledAtEachStepLeavesTheSetOnlineAndTheRowFreeAfterTheNextRead)
{
    addDistributedSet();
    for (const char* point : {"gate-recorded", "gate-shut-down", "area-gate-recorded", "area-gate-shut-down"}) {
        SCOPED_TRACE(point);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_GATE_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_GATE_FOLDERS"), source + u'|' + child);
        if (QLatin1String(point).startsWith(QLatin1String("area-")))
            env.insert(QStringLiteral("QX_GATE_AREA"), source);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("DataSetGateTest.CrashChildTakesTheGate"), point, env, &output))
            << output.toStdString();
        EXPECT_EQ(holdRecords(), QStringLiteral("1"));
        TDataSentakuListCtl list; // the next start's read
        ClearEndedRowRuns(list);
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        EXPECT_TRUE(opens(source));
        EXPECT_TRUE(opens(child));
    }
}

// In the child: the gate taken and given back in the system of QX_GATE_SYSDIR, its bring-online
// failing as QX_FAULT_FAIL says.
TEST_F(DataSetGateTest, ChildTakesAndReleasesTheGate)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    TDataSentakuListCtl list;
    takeAndRelease(list);
}

// A release whose bring-online fails keeps the hold's record and frees the row; the run no
// longer holds the set itself, so the next list read, in the same run or at the next start,
// brings the set back online and clears the record.
TEST_F(DataSetGateTest, AFailedBringOnlineIsPutRightByTheNextListReadInThisRunAndAtTheNextStart)
{
    addDistributedSet();
    struct Case { const char* name; bool area; bool nextStart; };
    const Case cases[] = {
        {"row, same run", false, false},
        {"row, next start", false, true},
        {"area, same run", true, false},
        {"area, next start", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_GATE_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_GATE_FOLDERS"), source + u'|' + child);
        if (c.area)
            env.insert(QStringLiteral("QX_GATE_AREA"), source);
        env.insert(QStringLiteral("QX_FAULT_FAIL"), QStringLiteral("bring-online"));
        TDataSentakuListCtl list;
        if (c.nextStart) {
            const ChildEnd end = RunChildTest(QStringLiteral("DataSetGateTest.ChildTakesAndReleasesTheGate"), env);
            ASSERT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
        } else {
            for (const QString& name : env.keys())
                qputenv(name.toUtf8(), env.value(name).toUtf8());
            takeAndRelease(list);
            for (const QString& name : env.keys())
                qunsetenv(name.toUtf8());
        }
        EXPECT_EQ(holdRecords(), QStringLiteral("1"));
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_FALSE(opens(source));

        ClearEndedRowRuns(list); // the next list read
        EXPECT_EQ(holdRecords(), QStringLiteral("0"));
        EXPECT_TRUE(opens(source));
        EXPECT_TRUE(opens(child));
    }
}

} // namespace
