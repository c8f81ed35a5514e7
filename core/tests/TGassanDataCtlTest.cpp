// Distributed copies of a consolidated data set: the next folder name, a copy emptied of
// its journals, balances and counters with its child row, a copy that cannot be emptied
// removed whole, and the consolidation settings, whose count of distributed sets is counted and
// written as one held act while other programs add sets at the same time.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <stdexcept>

#include "core/AccReg.h"
#include "core/FolderUtils.h"
#include "core/GassanReg.h"
#include "core/ServerRowWork.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TGassanDataCtl.h"
#include "platform/db/FbQuery.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/GatedChild.h"
#include "tools/testsupport/SystemDbTest.h"
#include "tools/fixture/Fixture.h"

namespace {

class TGassanDataCtlTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        SystemDef().DATAROOT = folder.Root();
        SystemDef().USER = Fixture::User();
        parent = folder.DataSetFolder(1);
        ASSERT_TRUE(WriteGassanReg(QString(), parent, 1, 0)); // a consolidated set
    }
    // Runs statements on a data set's accounting database in one transaction.
    void accExec(const QString& dataFolder, const QStringList& statements)
    {
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        {
            FbTransactionGuard tr(d->IBTransactionDAT);
            for (const QString& sql : statements) {
                FbQuery q(tr, sql);
                q.ExecQuery();
            }
            tr.Commit();
        }
        d->AccDatDisconnect(dataFolder, false, false);
    }
    qint64 accValue(const QString& dataFolder, const QString& sql)
    {
        qint64 result = -1;
        EXPECT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        {
            FbTransactionGuard tr(d->IBTransactionDAT);
            FbQuery q(tr, sql);
            q.Open();
            if (!q.Eof())
                result = q.Field(0).AsInt64();
            q.Close();
        }
        d->AccDatDisconnect(dataFolder, false, false);
        return result;
    }
    QString accReg(const QString& dataFolder, const QString& key)
    {
        EXPECT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        const QString text = GetAccReg(QStringLiteral("基本設定"), key, QStringLiteral("整数"), QStringLiteral("-1")).toString();
        d->AccDatDisconnect(dataFolder, false, false);
        return text;
    }
    // A distributed set in the numbered sub-folder with its child row, as F3 leaves it.
    void addDistributedSet(int number)
    {
        const QString child = parent + QStringLiteral("/%1").arg(number, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(child));
        ASSERT_TRUE(QFile::copy(parent + QStringLiteral("/qxacc.fdb"), child + QStringLiteral("/qxacc.fdb")));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, :N, :P, 10)"),
             {{"N", number}, {"P", child}});
    }
    // In a child: the parent test's system (QX_COUNT_SYSDIR) and consolidated set (QX_COUNT_PARENT).
    void useParentsSystem()
    {
        SystemDef().SYSDIR = qEnvironmentVariable("QX_COUNT_SYSDIR");
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        parent = qEnvironmentVariable("QX_COUNT_PARENT");
    }
    // A second program writing the count of row 1's distributed sets, paused where QX_FAULT_PAUSE
    // says: it tells "written", or "refused" after the message that it could not.
    GatedChild* startCountWriter(const char* pause)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_COUNT_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_COUNT_PARENT"), parent);
        if (pause)
            env.insert(QStringLiteral("QX_FAULT_PAUSE"), QString::fromLatin1(pause));
        writers.push_back(std::make_unique<GatedChild>(QStringLiteral("TGassanDataCtlTest.CountWriterChild"), env));
        return writers.back().get();
    }
    // Waits, bounded, until another program's statement on the data set of the connected
    // accounting database waits in the engine for the count's row: a writer met another's hold.
    bool writerWaitsForTheCountRow()
    {
        const QDeadlineTimer deadline{std::chrono::minutes(2)};
        while (!deadline.hasExpired()) {
            FbTransaction look(d->IBDatabaseDAT); // the engine's monitoring: a new look each time
            FbTransactionGuard tr(look);
            FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1"
                                         " AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
                                         " AND MON$SQL_TEXT CONTAINING 'UPDATE ACCREG SET ATEXT=ATEXT'"));
            q.Open();
            if (q.Field(0).AsInt64() > 0)
                return true;
            q.Close();
            QThread::msleep(50); // between looks; what is waited for is the statement above
        }
        return false;
    }
    void prepare(TGassanDataCtl& ctl)
    {
        ctl.SetParentPath(parent);
        ctl.SetParentRec(1);
        ctl.SetPrepared(1);
    }

    QString parent;
    std::vector<std::unique_ptr<GatedChild>> writers;
};

TEST_F(TGassanDataCtlTest, NextFolderNameFollowsTheHighestNumberedFolder)
{
    struct Case { const char* name; QStringList folders; QString next; };
    const Case cases[] = {
        {"no sub-folder", {}, QStringLiteral("001")},
        {"a name that is no number counts as 0", {QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("abc")}, QStringLiteral("003")},
        {"gaps are not filled", {QStringLiteral("005"), QStringLiteral("002")}, QStringLiteral("006")},
        {"the last number there is", {QStringLiteral("998")}, QStringLiteral("999")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = folder.Root() + QStringLiteral("/names-") + QString::fromUtf8(c.name).left(6);
        QDir().mkpath(root);
        for (const QString& sub : c.folders)
            QDir().mkpath(root + QLatin1Char('/') + sub);
        QString name;
        TGassanDataCtl::GetNextFolderName(root, 1, name);
        EXPECT_EQ(name, c.next);
    }
    QString name = QStringLiteral("x");
    TGassanDataCtl::GetNextFolderName(folder.Root() + QStringLiteral("/missing"), 1, name);
    EXPECT_EQ(name, QString());

    const QString full = folder.Root() + QStringLiteral("/full");
    QDir().mkpath(full + QStringLiteral("/999"));
    try {
        TGassanDataCtl::GetNextFolderName(full, 1, name);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "作成できるフォルダ名は[999]までです。");
    }
}

TEST_F(TGassanDataCtlTest, DistributedCopyIsEmptiedAndListedAsTheFirstChild)
{
    accExec(parent, {QStringLiteral("INSERT INTO SIWAKE (REC, NUK) VALUES (1, 1000)"),
                     QStringLiteral("INSERT INTO SIWAKE (REC, NUK) VALUES (2, 2000)"),
                     QStringLiteral("INSERT INTO KAKOSIWAKE1 (REC, NUK) VALUES (1, 10)"),
                     QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN, HAIBUN16, KISHU_KOMI) "
                                    "VALUES ('01', '1111', ' ', ' ', 500, 7, 9) MATCHING (SCODE, KCODE, HCODE, BCODE)"),
                     QStringLiteral("INSERT INTO KAKOZAN (SCODE, KCODE, HCODE, BCODE, KISHU, KOMIZAN_16) VALUES ('01', '1111', ' ', ' ', 3, 4)"),
                     QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=2"),
                     QStringLiteral("UPDATE ACCDEF1 SET KANSA_LOCK=1, KANSA_DATE=CURRENT_TIMESTAMP"),
                     QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 12"),
                     QStringLiteral("SET GENERATOR SIWAKE00_GEN TO 5"),
                     QStringLiteral("SET GENERATOR SIWAKE99_GEN TO 7"),
                     QStringLiteral("SET GENERATOR KSSISAN_GEN TO 3")});
    ASSERT_GT(accValue(parent, QStringLiteral("SELECT COUNT(*) FROM KS_SISAN")), 0);

    TGassanDataCtl ctl;
    prepare(ctl);
    ASSERT_TRUE(ctl.MakeBunsanData(QString()));
    const QString child = parent + QStringLiteral("/001");
    ASSERT_TRUE(QFile::exists(child + QStringLiteral("/qxacc.fdb")));

    for (const char* table : {"SIWAKE", "KAKOSIWAKE1", "KAKOSIWAKE2", "KS_SISAN"})
        EXPECT_EQ(accValue(child, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)), 0) << table;
    for (const char* generator : {"SIWAKE_REC_GEN", "SIWAKE00_GEN", "SIWAKE57_GEN", "SIWAKE99_GEN", "KSSISAN_GEN"})
        EXPECT_EQ(accValue(child, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(generator))), 0)
            << generator;
    EXPECT_EQ(accValue(child, QStringLiteral("SELECT SUM(KAISIZAN + HAIBUN16 + KISHU_KOMI) FROM KAMOKU_SZ")), 0);
    EXPECT_EQ(accValue(child, QStringLiteral("SELECT KISHU + KOMIZAN_16 FROM KAKOZAN")), 0);
    EXPECT_EQ(accValue(child, QStringLiteral("SELECT TRIGGER_SWITCH FROM KAKOZAN")), 1);
    EXPECT_EQ(accValue(child, QStringLiteral("SELECT SUM(SIWAKECOUNT) FROM SISETUMST")), 0);
    EXPECT_EQ(accValue(child, QStringLiteral("SELECT KANSA_LOCK FROM ACCDEF1")), 0);
    EXPECT_EQ(accReg(child, QStringLiteral("合算データ区分")), QStringLiteral("10"));
    EXPECT_EQ(accReg(child, QStringLiteral("合算データ数")), QStringLiteral("0"));
    // The consolidated set keeps its journals.
    EXPECT_EQ(accValue(parent, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 2);

    EXPECT_EQ(column(QStringLiteral("SELECT ROWNO FROM CHILD_DATALIST WHERE REC=1")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(value(QStringLiteral("SELECT GASSAN FROM CHILD_DATALIST WHERE REC=1")), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=1")), child);

    // The second copy takes the next folder and the next child number.
    ASSERT_TRUE(ctl.MakeBunsanData(QString()));
    EXPECT_TRUE(QFile::exists(parent + QStringLiteral("/002/qxacc.fdb")));
    EXPECT_EQ(column(QStringLiteral("SELECT ROWNO FROM CHILD_DATALIST WHERE REC=1 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(TGassanDataCtlTest, CopyThatCannotBeEmptiedIsRemovedWhole)
{
    accExec(parent, {QStringLiteral("DROP VIEW KAKOSIWAKE2_VIEW"), QStringLiteral("DROP TABLE KAKOSIWAKE2")});
    TGassanDataCtl ctl;
    prepare(ctl);
    EXPECT_FALSE(ctl.MakeBunsanData(QString()));
    EXPECT_FALSE(QDir(parent + QStringLiteral("/001")).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringLiteral("0"));
    EXPECT_TRUE(messages.contains(QStringLiteral("分散入力用データの初期化に失敗しました。")));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

TEST_F(TGassanDataCtlTest, ReadGassanInfoListsNumberedFoldersWithTheirChildNumbers)
{
    TGassanDataCtl ctl;
    prepare(ctl);
    ASSERT_TRUE(ctl.MakeBunsanData(QString()));
    QDir().mkpath(parent + QStringLiteral("/abc"));
    QDir().mkpath(parent + QStringLiteral("/00")); // a facility code only for a facility-kind data set
    ctl.SetPrepared(1);
    ASSERT_EQ(ctl.ChildFolders().size(), 1u);
    EXPECT_EQ(ctl.ChildFolders()[0].Folder, parent + QStringLiteral("/001"));
    EXPECT_EQ(ctl.ChildFolders()[0].ROWNO, 1);
    EXPECT_EQ(ctl.GassanInfo().REC, 1);
}

TEST_F(TGassanDataCtlTest, CountIsZeroForOrdinaryAndDistributedKinds)
{
    struct Case { int kind; int count; const char* stored; };
    const Case cases[] = {{10, 5, "0"}, {0, 5, "0"}, {1, 5, "5"}, {2, 3, "3"}};
    TGassanDataCtl ctl;
    ctl.SetParentPath(parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(ctl.WriteGassanReg(c.kind, c.count));
        EXPECT_EQ(accReg(parent, QStringLiteral("合算データ区分")), QString::number(c.kind));
        EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QString::fromUtf8(c.stored));
    }
}

// In the child: writes the count of row 1's distributed sets in the system of QX_COUNT_SYSDIR.
TEST_F(TGassanDataCtlTest, CountWriterChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    TDataSentakuListCtl list;
    const bool written = WriteDistributedSetCount(list, 1, QString(), parent, 1);
    const bool told = messages.texts().join(u'|').contains(QStringLiteral("合算データ数を数え直せませんでした"));
    GatedChild::TellAndHold(written ? "written" : told ? "refused" : "failed without a word");
}

// A first writer has counted and not yet written when a second set is added and its writer
// comes: the second waits for the first's hold, then counts both sets.
TEST_F(TGassanDataCtlTest, ASecondWriterWaitsForTheFirstAndCountsAfterIt)
{
    addDistributedSet(1);
    GatedChild* first = startCountWriter("distributed-count-counted");
    ASSERT_TRUE(first->PausedAt("distributed-count-counted")) << first->Output().toStdString();
    addDistributedSet(2);
    GatedChild* second = startCountWriter(nullptr);
    ASSERT_TRUE(d->fnAccDatConnected(QString(), parent, false));
    const bool waits = writerWaitsForTheCountRow();
    d->AccDatDisconnect(parent, false, false);
    ASSERT_TRUE(waits) << second->Output().toStdString();
    ASSERT_TRUE(first->Release());
    EXPECT_EQ(first->Result(), "written");
    EXPECT_TRUE(first->End()) << first->Output().toStdString();
    EXPECT_EQ(second->Result(), "written");
    EXPECT_TRUE(second->End()) << second->Output().toStdString();
    EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QStringLiteral("2"));
    EXPECT_EQ(accReg(parent, QStringLiteral("合算データ区分")), QStringLiteral("1"));
}

// A writer whose hold does not end within the bounded wait is told and writes nothing; the
// next writer counts every set.
TEST_F(TGassanDataCtlTest, AWriterThatCannotGetTheHoldIsToldAndTheNextCountsEverySet)
{
    addDistributedSet(1);
    GatedChild* first = startCountWriter("distributed-count-counted");
    ASSERT_TRUE(first->PausedAt("distributed-count-counted")) << first->Output().toStdString();
    addDistributedSet(2);
    GatedChild* second = startCountWriter(nullptr);
    EXPECT_EQ(second->Result(), "refused") << second->Output().toStdString();
    EXPECT_TRUE(second->End()) << second->Output().toStdString();
    ASSERT_TRUE(first->Release());
    EXPECT_EQ(first->Result(), "written");
    EXPECT_TRUE(first->End()) << first->Output().toStdString();
    EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QStringLiteral("1")); // counted before the second set

    TDataSentakuListCtl list;
    ASSERT_TRUE(WriteDistributedSetCount(list, 1, QString(), parent, 1));
    EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QStringLiteral("2"));
}

// Another transaction holds the count's row while a writer comes: the writer waits in the engine
// and writes once the hold ends within the wait; a hold that outlasts the wait has the writer
// told, and it writes nothing.
TEST_F(TGassanDataCtlTest, AWriterWaitsInTheEngineForAHeldCountRowAndIsToldWhenTheHoldOutlastsIt)
{
    struct Case
    {
        const char* name;
        bool releasedWhileWaiting; // else released once the writer has told its result
        const char* result;
        const char* count;
    };
    const Case cases[] = {
        {"the hold ends while the writer waits", true, "written", "1"},
        {"the hold outlasts the wait", false, "refused", "0"},
    };
    addDistributedSet(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteGassanReg(QString(), parent, 1, 0));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), parent, false));
        GatedChild* writer = nullptr;
        {
            FbTransactionGuard hold(d->IBTransactionDAT);
            FbQuery q(hold, QStringLiteral("UPDATE ACCREG SET ATEXT=ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
            q.Bind({{"AGROUP", QStringLiteral("基本設定")}, {"ACODE", QStringLiteral("合算データ数")}});
            q.ExecQuery();
            writer = startCountWriter(nullptr);
            ASSERT_TRUE(writerWaitsForTheCountRow()) << writer->Output().toStdString();
            if (!c.releasedWhileWaiting) {
                EXPECT_EQ(writer->Result(), c.result);
            }
            // the guard's rollback ends the hold
        }
        d->AccDatDisconnect(parent, false, false);
        if (c.releasedWhileWaiting) {
            EXPECT_EQ(writer->Result(), c.result);
        }
        EXPECT_TRUE(writer->End()) << writer->Output().toStdString();
        EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QString::fromUtf8(c.count));
    }
}

// In the child: F3 on row 1 of the system of QX_COUNT_SYSDIR, its distributed set made and
// counted, killed at the point it was given.
TEST_F(TGassanDataCtlTest, BunsanDataAddChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    TGassanDataCtl ctl;
    prepare(ctl);
    ASSERT_TRUE(ctl.MakeBunsanData(QString()));
    TDataSentakuListCtl list;
    WriteDistributedSetCount(list, 1, QString(), parent, 1);
    ADD_FAILURE() << "the run was not cut";
}

// F3 killed at each of its steps, then the next start and another F3: the count is the number of
// distributed sets there are, every listed one has its folder and every numbered folder its row,
// and nothing of the cut run stays (no work folder, no lock or hold, the consolidated set online).
TEST_F(TGassanDataCtlTest, F3KilledAtEachStepLeavesTheCountEqualToTheSetsAfterTheNextStartAndF3)
{
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
    const char* points[] = {"gate-recorded", "gate-shut-down", "distributed-copied", "distributed-emptied",
                            "distributed-listed", "distributed-made", "distributed-count-counted"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_COUNT_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_COUNT_PARENT"), parent);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("TGassanDataCtlTest.BunsanDataAddChild"), point, env, &output))
            << output.toStdString();

        TDataSentakuListCtl list; // the next start's read
        ClearEndedRowRuns(list);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        EXPECT_EQ(QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".")),
                  QStringList());

        TGassanDataCtl ctl; // another F3
        prepare(ctl);
        ASSERT_TRUE(ctl.MakeBunsanData(QString()));
        ASSERT_TRUE(WriteDistributedSetCount(list, 1, QString(), parent, 1));
        QStringList listed;
        for (const QString& child : list.ChildDataPaths(1)) {
            EXPECT_TRUE(QFile::exists(child + QStringLiteral("/qxacc.fdb"))) << child.toStdString();
            listed << child;
        }
        QStringList made;
        for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            made << parent + u'/' + name;
        listed.sort();
        EXPECT_EQ(listed.join(u'|').toStdString(), made.join(u'|').toStdString());
        EXPECT_EQ(accReg(parent, QStringLiteral("合算データ数")), QString::number(made.size()));
    }
}

} // namespace
