/*
 * Exercises the loading and saving of one operator's settings against a live database. fnGetSysDef
 * fills the shared SystemDef() record from SYSDEF, SYSREG and the system ini rows, and fnPutSysDef
 * writes the record back. The fixture's helpers bypass that record and touch the tables in
 * transactions of their own, so a test can tell what is stored from what is merely in memory. Most
 * tests load once before anything else, because the first load creates the rows that later steps
 * update.
 */
#include "core/AppGlobals.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbQuery.h"

namespace {

class TDMSysDefTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        // The standard edition's colours (another test may have loaded the federation's).
        DefClientColor2 = RgbColor(255, 240, 225);
        DefTotalColor = RgbColor(255, 199, 142);
        DefActiveColor = RgbColor(255, 107, 36);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
        // settings database.
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }
    // Reads one column of the current operator's row. The column name is spliced into the SQL
    // because a parameter can only stand for a value. A missing row gives -12345, so it cannot
    // pass for a stored 0.
    qint64 sysDefColumn(const char* column)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT %1 FROM SYSDEF WHERE OPCODE=:OPCODE").arg(QLatin1String(column)));
        q.Bind({{"OPCODE", SystemDef().OPNO}});
        q.Open();
        const qint64 v = q.Eof() ? -12345 : q.Field(0).AsInt64();
        q.Close();
        tr.Commit();
        return v;
    }
    // Changes the stored value behind the record's back; SystemDef() keeps its old value until the
    // next fnGetSysDef. An UPDATE that finds no row raises no error, so the operator's row must
    // already exist.
    void setSysDefColumn(const char* column, qint64 value)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("UPDATE SYSDEF SET %1=:V WHERE OPCODE=:OPCODE").arg(QLatin1String(column)));
        q.Bind({{"V", value}, {"OPCODE", SystemDef().OPNO}});
        q.ExecQuery();
        tr.Commit();
    }
    void execute(const QString& sql)
    {
        // Each statement gets its own commit, because in Firebird a new exception or trigger takes
        // effect for others only once its transaction is committed.
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, sql);
        q.ExecQuery();
        tr.Commit();
    }
    // The number the engine gives the next transaction it starts.
    qint64 nextTransaction()
    {
        // The reading uses up a transaction itself, so two readings with nothing between them
        // differ by 1.
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE"));
        q.Open();
        const qint64 v = q.Field(0).AsInt64();
        q.Close();
        tr.Commit();
        return v;
    }
    QString sysReg(int opCode, const char* key)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
        q.Bind({{"OPCODE", opCode}, {"SCODE", QString::fromUtf8(key)}});
        q.Open();
        const QString v = q.Eof() ? QStringLiteral("<none>") : q.Field(0).AsString();
        q.Close();
        tr.Commit();
        return v;
    }
};

TEST_F(TDMSysDefTest, FirstLogOnCreatesTheRowWithDefaults)
{
    ASSERT_TRUE(d->fnGetSysDef());
    const TSystemDef& sd = SystemDef();
    EXPECT_EQ(sysDefColumn("SankakuPlus"), 1);
    EXPECT_EQ(sysDefColumn("DicSwitch"), 0);
    EXPECT_EQ(sysDefColumn("DicTekAuto"), 1);
    EXPECT_EQ(sysDefColumn("DicTorAuto"), 1);
    // These three colours are the defaults assigned in SetUp; a new row takes them from those
    // globals.
    EXPECT_EQ(sysDefColumn("ClientColor2"), RgbColor(255, 240, 225));
    EXPECT_EQ(sysDefColumn("TotalColor"), RgbColor(255, 199, 142));
    EXPECT_EQ(sysDefColumn("ActiveColor"), RgbColor(255, 107, 36));
    EXPECT_EQ(sysDefColumn("NetColor2"), RgbColor(215, 255, 215));
    EXPECT_EQ(sysDefColumn("PLineColor1"), RgbColor(0, 121, 0));
    EXPECT_EQ(sd.SankakuPlus, 1);
    EXPECT_EQ(sd.ColHeaderColor, RgbColor(219, 219, 219));
    EXPECT_EQ(sd.仕訳日付フォーカス, 2);
    EXPECT_EQ(sd.消費税コード印刷区分, 1);
    EXPECT_EQ(sd.摘要＿自動開く区分, 1); // stored 1 on the first log-on, read back
    EXPECT_EQ(sysReg(sd.OPNO, "取引先＿自動開く区分"), QStringLiteral("1"));
    EXPECT_EQ(sd.試算表タイトル, QStringLiteral("試　算　表"));
    EXPECT_EQ(sd.PrintTitles[TSystemDef::ptExpenses][TSystemDef::ptFixedA4], QStringLiteral("販売費・一般管理費"));
    EXPECT_TRUE(sd.PrintTitles[TSystemDef::ptBS][TSystemDef::ptFixedA4].isEmpty());
    EXPECT_EQ(sd.試算表ＢＳ改ページ区, 1);
    EXPECT_EQ(sd.データ破損チェック区, 1);
    // This setting is kept under 10000 * 10000 + 9999 = 100009999 and not under the operator's own
    // number, so it is looked up there.
    EXPECT_EQ(sysReg(10000 * 10000 + 9999, "データ破損チェック区"), QStringLiteral("1"));
    // A load must leave no transaction open, or the next user of the shared transaction object
    // would inherit it.
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
    EXPECT_TRUE(messages.shown.empty());
}

// A stored 0 would be black as a colour, yet the load turns it into white in the record, and the
// following save replaces the 0 in the row with that white.
TEST_F(TDMSysDefTest, ZeroGradientIsReadAndWrittenAsWhite)
{
    ASSERT_TRUE(d->fnGetSysDef());
    setSysDefColumn("ColHeaderGradColor1", 0);
    ASSERT_TRUE(d->fnGetSysDef());
    EXPECT_EQ(SystemDef().ColHeaderGradColor1, RgbColor(255, 255, 255));
    ASSERT_TRUE(d->fnPutSysDef());
    EXPECT_EQ(sysDefColumn("ColHeaderGradColor1"), RgbColor(255, 255, 255));
}

TEST_F(TDMSysDefTest, FlagsRoundTripAndUnownedBitsStay)
{
    ASSERT_TRUE(d->fnGetSysDef());
    // Bits 5 and 6 both set, bit 1 (shared-data automation), and bits 12/13 nobody here owns.
    setSysDefColumn("Reserve4", (1 << 4) | (1 << 5) | 1 | (1 << 11) | (1 << 12));
    // Together 2 and 4 make 6, and the same 6 is expected after the save.
    setSysDefColumn("Reserve2", 2 | (1 << 2));
    ASSERT_TRUE(d->fnGetSysDef());
    // A reference to the shared record, so the assignments below are what fnPutSysDef stores.
    TSystemDef& sd = SystemDef();
    EXPECT_EQ(sd.Reserve4Bit56, 1);
    EXPECT_EQ(sd.KyoyuDataAuto, 1);
    EXPECT_EQ(sd.DataListUpdate, 0);
    EXPECT_EQ(sd.Reserve2Bit2, 1);
    sd.KyoyuDataAuto = 0;
    sd.WarekiDisplay = 1;
    ASSERT_TRUE(d->fnPutSysDef());
    // Starting from 16 + 32 + 1 + 2048 + 4096 = 6193, clearing KyoyuDataAuto drops the 1 and
    // WarekiDisplay adds 512. Reserve4Bit56 is written back as 16 alone, so the 32 goes too. The
    // 2048 and 4096 pass through, giving 6672.
    EXPECT_EQ(sysDefColumn("Reserve4"), (1 << 4) | (1 << 9) | (1 << 11) | (1 << 12));
    EXPECT_EQ(sysDefColumn("Reserve2"), 2 | (1 << 2));
}

TEST_F(TDMSysDefTest, UpdateKeepsShouhyouAndNeverWritesTheGroupVerification)
{
    ASSERT_TRUE(d->fnGetSysDef());
    setSysDefColumn("Shouhyou", 7);
    // The stored group value is 0 while the record says 1, so a save that wrote this setting would
    // show up as "1" below.
    ASSERT_TRUE(d->funcPutSysReg(QStringLiteral("データ破損チェック区"), QStringLiteral("整数"), 10000 * 10000 + 9999, 0));
    SystemDef().データ破損チェック区 = 1;
    SystemDef().MFWidth = 800;
    ASSERT_TRUE(d->fnPutSysDef());
    EXPECT_EQ(sysDefColumn("Shouhyou"), 7);
    EXPECT_EQ(sysDefColumn("MFWidth"), 800);
    EXPECT_EQ(sysReg(10000 * 10000 + 9999, "データ破損チェック区"), QStringLiteral("0"));
    // Another operator of the group reads the group's value.
    SystemDef().OPNO = 10000 * 10000 + 11;
    // Operator 100000011 also takes the setting from the row under 100009999, so the load replaces
    // the 1 in memory with the stored 0.
    ASSERT_TRUE(d->fnGetSysDef());
    EXPECT_EQ(SystemDef().データ破損チェック区, 0);
}

TEST_F(TDMSysDefTest, SystemIniRowsLandInTheRecord)
{
    // Row 10 carries its texts as NAME=value lines and its third number lands in SysIniReserve3;
    // the first number of row 20 becomes AdminForAll. Both rows must be stored before the load
    // that picks them up.
    ASSERT_TRUE(d->SetSysIni({10, 1, 2, 3, 0, 0, QStringLiteral("NAME=髙橋会計\r\nJYUSHO=東京都\r\nTEL=03-1234")}));
    ASSERT_TRUE(d->SetSysIni({20, 1, 0, 0, 0, 0, QString()}));
    ASSERT_TRUE(d->fnGetSysDef());
    const TSystemDef& sd = SystemDef();
    EXPECT_EQ(sd.SysIniName, QStringLiteral("髙橋会計"));
    EXPECT_EQ(sd.SysIniJyusho, QStringLiteral("東京都"));
    EXPECT_EQ(sd.SysIniTel, QStringLiteral("03-1234"));
    EXPECT_EQ(sd.SysIniReserve3, 3);
    EXPECT_EQ(sd.AdminForAll, 1);
}

// The row and its typed settings are written in one transaction (a commit each flushed the
// database some fifty times); a typed setting the database refuses is named in its own box,
// and the row and the other settings are still written.
TEST_F(TDMSysDefTest, TheWholeSetIsWrittenInOneTransactionAndARefusedSettingLeavesTheRest)
{
    ASSERT_TRUE(d->fnGetSysDef());
    // The exception has to exist before the trigger that names it can be created.
    execute(QStringLiteral("CREATE EXCEPTION QX_REFUSED 'refused'"));
    // The trigger fires on UPDATE only. The load above has already stored the title's row, so the
    // save updates it and is refused.
    execute(QStringLiteral("CREATE TRIGGER QX_REFUSE FOR SYSREG BEFORE UPDATE AS BEGIN "
                           "IF (NEW.SCODE = '試算表タイトル') THEN EXCEPTION QX_REFUSED; END"));
    TSystemDef& sd = SystemDef();
    sd.MFWidth = 812;
    sd.試算表タイトル = QStringLiteral("残高試算表");
    sd.２期試算表タイトル = QStringLiteral("２期比較");
    sd.試算表期間出力区分 = 1;
    const qint64 before = nextTransaction();
    // One refused setting does not make the save fail. Firebird undoes just the failing statement,
    // and the transaction stays usable for the others.
    EXPECT_TRUE(d->fnPutSysDef());
    EXPECT_LE(nextTransaction() - before, 2); // the write's own and the count's
    EXPECT_EQ(sysDefColumn("MFWidth"), 812);
    // The refused title keeps the default that the first load stored.
    EXPECT_EQ(sysReg(sd.OPNO, "試算表タイトル"), QStringLiteral("試　算　表"));
    EXPECT_EQ(sysReg(sd.OPNO, "２期試算表タイトル"), QStringLiteral("２期比較"));
    EXPECT_EQ(sysReg(sd.OPNO, "試算表期間出力区分"), QStringLiteral("1"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システム共通変数の保存に失敗しました。")));
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
}

TEST_F(TDMSysDefTest, FailureIsReportedWithTheContext)
{
    // With the database closed, both directions return false and show one message each.
    d->IBDatabaseDEF.Close();
    EXPECT_FALSE(d->fnGetSysDef());
    EXPECT_FALSE(d->fnPutSysDef());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。")));
    EXPECT_TRUE(messages.shown[1].first.startsWith(QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。")));
    const QStringList log = logLines(logFile("log"));
    // Each failure adds two log lines, the second of which names the method, hence the indexes 1
    // and 3. The size is asserted first so that the indexing stays in range.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.fnGetSysDef [")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TDM.fnPutSysDef [")));
}

} // namespace
