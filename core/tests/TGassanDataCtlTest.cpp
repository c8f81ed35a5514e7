// Distributed copies of a consolidated data set: the next folder name, a copy emptied of
// its journals, balances and counters with its child row, a copy that cannot be emptied
// removed whole, and the consolidation settings.
#include <QDir>
#include <QFile>

#include <stdexcept>

#include "core/AccReg.h"
#include "core/FolderUtils.h"
#include "core/GassanReg.h"
#include "core/TGassanDataCtl.h"
#include "platform/db/FbQuery.h"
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
    void prepare(TGassanDataCtl& ctl)
    {
        ctl.SetParentPath(parent);
        ctl.SetParentRec(1);
        ctl.SetPrepared(1);
    }

    QString parent;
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

} // namespace
