/*
 * Tests the data module's smaller services: single-row reads and writes, catalogue numbers taken
 * from a path, schema look-ups, journal counts, the external check and two one-shot timers. The
 * database tests share a fixture that opens the settings database and then the data set, and they
 * prepare rows through exec before calling the module. Failures are provoked by closing a
 * database, after which the return value or exception, the log and the shown messages are
 * compared. Several tests steer the code through globals such as RunMode, ConnectMode and the
 * hooks, so hooks that capture a test's locals must be cleared before those locals go.
 */
#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <tuple>
#include <vector>

#include "core/Gengo.h"
#include "core/Hooks.h"
#include "core/TACCINF.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Both connections are asserted in SetUp, so a test body never starts with only one database open.
class TDMSysRowsTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    }
    // The transaction passed in decides which database the statement runs on. The commit makes the
    // change visible to the module's later transactions.
    void exec(FbTransaction& t, const QString& sql)
    {
        FbTransactionGuard tr(t);
        FbQuery q(tr, sql);
        q.ExecQuery();
        tr.Commit();
    }
};

TEST_F(TDMSysRowsTest, MissingSystemIniRowReadsZeros)
{
    // The fields start with stale values, so the zeros and the empty text below prove that the
    // read cleared them. A missing row counts as success and leaves REC alone.
    TSystemIniRec rec{77, 5, 5, 5, 5, 5, QStringLiteral("old")};
    EXPECT_TRUE(d->GetSysIni(rec));
    EXPECT_EQ(rec.REC, 77);
    EXPECT_EQ(rec.RESERVE1 + rec.RESERVE5, 0);
    EXPECT_TRUE(rec.SSTR.isEmpty());
}

TEST_F(TDMSysRowsTest, SystemIniWriteTwiceUpdates)
{
    ASSERT_TRUE(d->SetSysIni({30, 1, 2, 3, 4, 5, QStringLiteral("A=1")}));
    // The second write for the same REC differs in every other field, so a first row left in place
    // would show in the values read back.
    ASSERT_TRUE(d->SetSysIni({30, 6, 7, 8, 9, 10, QStringLiteral("A=2")}));
    TSystemIniRec rec;
    rec.REC = 30;
    ASSERT_TRUE(d->GetSysIni(rec));
    EXPECT_EQ(rec.RESERVE1, 6);
    EXPECT_EQ(rec.RESERVE5, 10);
    EXPECT_EQ(rec.SSTR, QStringLiteral("A=2"));
}

TEST_F(TDMSysRowsTest, SystemIniReadFailureIsReported)
{
    d->IBDatabaseDEF.Close();
    TSystemIniRec rec;
    EXPECT_FALSE(d->GetSysIni(rec)); // own transaction: reported here
    // Unlike a missing row, a failed read returns false and shows a message.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システム情報の取得に失敗しました。")));
}

TEST_F(TDMSysRowsTest, EraTableFromGengoNewestFirstOrBuiltIn)
{
    d->fnGetGengoTable();
    ASSERT_FALSE(GengoTable().empty()); // empty GENGO: the built-in eras
    EXPECT_EQ(GengoTable().front().eraName, QStringLiteral("令和"));

    exec(d->IBTransactionDEF, QStringLiteral("DELETE FROM GENGO"));
    // The older era goes in first, so finding 平成 at index 0 shows that the table is ordered by
    // date and not by insertion.
    exec(d->IBTransactionDEF, QStringLiteral("INSERT INTO GENGO VALUES('昭和','S','1926-12-25',1926)"));
    exec(d->IBTransactionDEF, QStringLiteral("INSERT INTO GENGO VALUES('平成','H','1989-01-08',1989)"));
    EXPECT_TRUE(d->fnGetGengoTable());
    ASSERT_EQ(GengoTable().size(), 2u);
    EXPECT_EQ(GengoTable()[0].eraName, QStringLiteral("平成"));
    EXPECT_EQ(GengoTable()[0].eraLetter, QStringLiteral("H"));
    EXPECT_EQ(GengoTable()[0].startDate, QDate(1989, 1, 8));
    EXPECT_EQ(GengoTable()[0].startYear, 1989);
    EXPECT_EQ(GengoTable()[1].eraName, QStringLiteral("昭和"));

    d->IBDatabaseDEF.Close(); // a failing read leaves the built-in eras
    EXPECT_FALSE(d->fnGetGengoTable());
    // The two eras read earlier are replaced by the built-in ones, and the failure stays silent on
    // screen.
    EXPECT_EQ(GengoTable().front().eraName, QStringLiteral("令和"));
    EXPECT_TRUE(messages.shown.empty());
}

// One path and the two numbers expected from it; a number that the path does not hold is 0.
struct SplitCase
{
    const char* name;
    const char* path;
    int listNo, subNo;
};

const SplitCase kSplitCases[] = {
    {"data folder and sub-folder", "/srv/q/DATA/0012/003", 12, 3},
    {"cash book folder", "/srv/q/cb_data/0003", 3, 0},
    {"no data component", "/srv/q/other/0012", 0, 0},
    {"blanks removed", "/srv/q/da ta/00　12", 12, 0},
    {"empty", "  ", 0, 0},
};

TEST_F(TDMSysRowsTest, CatalogueNumbersFromThePathInStandAloneMode)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that both outputs are set even when the path holds no number; the
        // call still returns true.
        int listNo = -1, subNo = -1;
        EXPECT_TRUE(d->fnGetDataListRec(QString::fromUtf8(c.path), listNo, subNo));
        EXPECT_EQ(listNo, c.listNo);
        EXPECT_EQ(subNo, c.subNo);
    }
}

TEST_F(TDMSysRowsTest, CatalogueNumberFromTheCatalogueInServerModes)
{
    ConnectMode = cmClientServer;
    int listNo = -1, subNo = -1;
    // The lower-cased path must still find data set 1, so the look-up may not depend on letter
    // case.
    EXPECT_TRUE(d->fnGetDataListRec(folder.DataSetFolder(1).toLower(), listNo, subNo));
    EXPECT_EQ(listNo, 1);
    EXPECT_EQ(subNo, 0);
}

TEST_F(TDMSysRowsTest, PaletteRowWrittenTwiceStaysOne)
{
    const int op = SystemDef().OPNO;
    const QString name = QStringLiteral("Pallet_CustomColor");
    ASSERT_TRUE(d->PutStyleColor(op, name, QStringLiteral("ColorA=FFFFFF")));
    ASSERT_TRUE(d->PutStyleColor(op, name, QStringLiteral("ColorA=000000")));
    QString text;
    ASSERT_TRUE(d->GetStyleColor(op, name, text));
    EXPECT_EQ(text, QStringLiteral("ColorA=000000"));
    FbTransactionGuard tr(d->IBTransactionDEF);
    // The count is by style name alone, so a second row under any operator would be seen. The
    // colour columns that PutStyleColor was given no value for hold -1.
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*), MIN(LINECOLOR1), MAX(NETCOLOR2) FROM STYLECOLOR WHERE STYLENAME=:N"));
    q.Bind({{"N", name}});
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    EXPECT_EQ(q.Field(1).AsInteger(), -1);
    EXPECT_EQ(q.Field(2).AsInteger(), -1);
    q.Close();
    tr.Commit();
    // An unknown name is no error: the call returns true and empties the text left from the
    // previous read.
    EXPECT_TRUE(d->GetStyleColor(op, QStringLiteral("none"), text));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(TDMSysRowsTest, CommunicationIdOnlyWhenTheTableExists)
{
    // A data set from before the table was added.
    exec(d->IBTransactionDAT, QStringLiteral("DROP TABLE TUSIN_ID"));
    // A stale holder must be cleared when the table is missing, or it would appear to belong to
    // this data set.
    AccInf().TUSIN_HOLDER[1] = QStringLiteral("stale");
    d->GetTusinId(1, 1);
    EXPECT_TRUE(AccInf().TUSIN_HOLDER[1].isEmpty());
    exec(d->IBTransactionDAT, QStringLiteral("CREATE TABLE TUSIN_ID (REC INTEGER, HOLDER VARCHAR(20), PASWORD VARCHAR(20))"));
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO TUSIN_ID VALUES(1,'H1','P1')"));
    // A second row is present so that picking the wrong one would give H2.
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO TUSIN_ID VALUES(2,'H2','P2')"));
    d->GetTusinId(1, 1);
    EXPECT_EQ(AccInf().TUSIN_HOLDER[1], QStringLiteral("H1"));
    EXPECT_EQ(AccInf().TUSIN_PASWORD[1], QStringLiteral("P1"));
}

// Lines may end in CR LF or in LF alone. The value is everything after the first equals sign, so
// "TEL=03=1" gives "03=1". A name must match whole: NAM does not find NAME, and the output is
// emptied.
TEST(GetXstrValue, NameValueLines)
{
    QString v;
    TDM::GetXstrValue(QStringLiteral("NAME=a\r\nTEL=03=1\nX="), QStringLiteral("TEL"), v);
    EXPECT_EQ(v, QStringLiteral("03=1"));
    TDM::GetXstrValue(QStringLiteral("NAME=a"), QStringLiteral("NAM"), v);
    EXPECT_TRUE(v.isEmpty());
}

// One combination of setting, force flag and hook, with the answer expected and the number of
// times the hook must be called.
struct CheckCase
{
    const char* name;
    int setting, force;
    bool hook;
    int hookAnswer;
    int expected;
    int calls;
};

// The hook answers 0 throughout, so a result of 1 can only be the default given without asking it.
// The hook is consulted when either the setting or the force flag is on.
const CheckCase kCheckCases[] = {
    {"setting off, not forced: yes without the hook", 0, 0, true, 0, 1, 0},
    {"forced: the hook answers", 0, 1, true, 0, 0, 1},
    {"setting on: the hook answers", 1, 0, true, 0, 0, 1},
    {"setting on, no hook: yes", 1, 0, false, 0, 1, 0},
};

TEST(FnCallExternalCheck, SettingForceAndHook)
{
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset record, so the setting of the case before cannot leak in.
        ResetSystemDef();
        SystemDef().データ破損チェック区 = c.setting;
        int calls = 0;
        VerifyHook = nullptr;
        if (c.hook)
            VerifyHook = [&](const QString& server, const QString& folderName, int quiet, QVariant& answer) {
                // Counts the call and checks that server, folder and quiet flag arrive unchanged;
                // the result is handed back through the answer argument.
                ++calls;
                EXPECT_EQ(server, QStringLiteral("SRV"));
                EXPECT_EQ(folderName, QStringLiteral("/d/0001"));
                EXPECT_EQ(quiet, 1);
                answer = c.hookAnswer;
            };
        EXPECT_EQ(fnCallExternalCheck(QStringLiteral("SRV"), QStringLiteral("/d/0001"), 1, c.force), c.expected);
        EXPECT_EQ(calls, c.calls);
    }
    // The hook refers to locals of the loop, so it must not outlive them.
    VerifyHook = nullptr;
}

using TDMSchemaTest = TDMSysRowsTest;

TEST_F(TDMSchemaTest, TablesAndColumnsByExactName)
{
    EXPECT_TRUE(d->fnExistence_Table(QStringLiteral("SIWAKE")));
    // Firebird stores unquoted names in upper case and the comparison is exact, so the lower-case
    // name is not found.
    EXPECT_FALSE(d->fnExistence_Table(QStringLiteral("siwake")));
    EXPECT_TRUE(d->fnExistence_Field(QStringLiteral("SIWAKE"), QStringLiteral("R_KCODE")));
    EXPECT_FALSE(d->fnExistence_Field(QStringLiteral("SIWAKE"), QStringLiteral("NOPE")));
}

TEST_F(TDMSchemaTest, SystemCodesAndUserCodes)
{
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM ACCDEF2"));
    // Any existing account 9001 is removed first, so the insert cannot meet a duplicate.
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE='9001'"));
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO KAMOKUMST(KCODE,USERCODE) VALUES('9001','111')"));
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO ACCDEF2(KNAME,KCODE) VALUES('現金','9001')"));
    QString k, u;
    // Goes in two steps: ACCDEF2 turns the name into the code 9001, and KAMOKUMST turns that into
    // the user code 111.
    d->SetSystemCode(QStringLiteral("現金"), k, u);
    EXPECT_EQ(k, QStringLiteral("9001"));
    EXPECT_EQ(u, QStringLiteral("111"));
    // Both outputs still hold the values found before, so this shows that an unknown name clears
    // them.
    d->SetSystemCode(QStringLiteral("無い科目"), k, u);
    EXPECT_TRUE(k.isEmpty());
    EXPECT_TRUE(u.isEmpty());
    d->GetKamokuUserCode(QStringLiteral("9001"), u);
    EXPECT_EQ(u, QStringLiteral("111"));
    d->GetKamokuUserCode(QStringLiteral("  "), u);
    EXPECT_TRUE(u.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMSchemaTest, JournalCounts)
{
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM KS_SISAN")); // refers to the facilities
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM SISETUMST"));
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM SIWAKE"));
    EXPECT_EQ(d->GetYukouSiwakeCount(QString()), 0); // no facility: the sum is null
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO SISETUMST(SCODE,SIWAKECOUNT) VALUES('000001',4)"));
    exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO SISETUMST(SCODE,SIWAKECOUNT) VALUES('000002',6)"));
    // Without a facility code the counts of all facilities are added: 4 + 6 = 10.
    EXPECT_EQ(d->GetYukouSiwakeCount(QString()), 10);
    EXPECT_EQ(d->GetYukouSiwakeCount(QStringLiteral("000002")), 6);
    EXPECT_EQ(d->GetYukouSiwakeCount(QStringLiteral("000009")), -1); // no such facility: no count

    // Changed rows: DELFLG 1 or 2 on the debit side.
    int rec = 1;
    // Inserts one journal line; rec is captured by reference, so each line gets a new REC. A
    // TAISHAKU of 1 puts the line on the debit side.
    auto journal = [&](const char* scode, const char* k, const char* rk, int delflg, int taishaku) {
        exec(d->IBTransactionDAT, QStringLiteral("INSERT INTO SIWAKE(REC,SCODE,KCODE,R_KCODE,DELFLG,TAISHAKU) "
                                                 "VALUES(%1,'%2','%3','%4',%5,%6)")
                                      .arg(rec++).arg(QLatin1String(scode), QLatin1String(k), QLatin1String(rk))
                                      .arg(delflg).arg(taishaku));
    };
    journal("000001", "100", "500", 1, 1);
    journal("000001", "100", "500", 2, 1);
    journal("000002", "100", "500", 1, 2);
    // The two debit lines flagged 1 and 2 count. The third is flagged as well but is not on the
    // debit side, so facility 000002 gives 0.
    EXPECT_EQ(d->GetUpDelSiwakeCount(QString()), 2);
    EXPECT_EQ(d->GetUpDelSiwakeCount(QStringLiteral("000002")), 0);
    // The journal's trigger counts each debit line into its facility: 4 set above and the two lines.
    int yukou = -9, upDel = -9;
    // The result is the sum of the two outputs, 6 + 2 = 8.
    EXPECT_EQ(d->GetSiwakeCount(QStringLiteral("000001"), yukou, upDel), 8);
    EXPECT_EQ(yukou, 6);
    EXPECT_EQ(upDel, 2);

    RunMode = 4;
    EXPECT_EQ(d->GetSiwakeCountTotal(QString()), -1 + 2);

    // Cash book: A rows on cash less half of the rows with cash on both sides.
    RunMode = 3;
    // The cash book count looks for this account code, so the lines with 100 below are the cash
    // lines.
    AccInf().SYSKCODE[0] = QStringLiteral("100");
    exec(d->IBTransactionDAT, QStringLiteral("DELETE FROM SIWAKE"));
    journal("000001", "100", "500", 0, 1);
    journal("000001", "100", "100", 0, 1);
    journal("000001", "100", "600", 0, 1);
    // Half of the single both-sides line is rounded down to 0, so 3 - 0 = 3.
    EXPECT_EQ(d->GetYukouSiwakeCount(QString()), 3); // A 3, B 1
    journal("000001", "100", "100", 0, 2);
    journal("000002", "100", "500", 0, 1);
    // The second both-sides line completes the pair: 4 - 2 / 2 = 3, so a transfer from cash to
    // cash counts once although it takes two lines. The line in 000002 is left out by the facility
    // code.
    EXPECT_EQ(d->GetYukouSiwakeCount(QStringLiteral("000001")), 3); // A 4, B 2
    // RunMode is global, so it is put back for the tests that follow.
    RunMode = 0;
}

TEST_F(TDMSchemaTest, BothCountsFailUnderTheirOwnName)
{
    d->IBDatabaseDAT.Close();
    int yukou = -9, upDel = -9;
    // The count passes the database error on to its caller instead of showing a message.
    EXPECT_THROW(d->GetSiwakeCount(QString(), yukou, upDel), FbError);
    EXPECT_THROW(d->GetSiwakeCountTotal(QString()), FbError);
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.GetSiwakeCount [")));
    // The total's failure is logged under GetSiwakeCount as well, so the log alone does not tell
    // which of the two was called.
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TDM.GetSiwakeCount [")));
    // The outputs started at -9, so they were zeroed before the query failed.
    EXPECT_EQ(yukou, 0);
    EXPECT_EQ(upDel, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMSchemaTest, CountFailureIsLoggedAndPassedOn)
{
    d->IBDatabaseDAT.Close();
    EXPECT_THROW(d->GetUpDelSiwakeCount(QString()), FbError);
    // Here the error is swallowed, logged and shown, so a false answer can mean a failed query as
    // well as a missing table.
    EXPECT_FALSE(d->fnExistence_Table(QStringLiteral("SIWAKE")));
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.GetUpDelSiwakeCount [")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TDM.fnExistence_Table [")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("テーブルの存在情報の取得に失敗しました。")));
}

} // namespace

namespace {

// A window that records being closed.
class ClosingWindow : public QObject
{
    Q_OBJECT
public:
    int closes = 0;
public slots:
    // Being a slot, this can be called through Qt's meta-object system, so a plain QObject can
    // stand for a window and no GUI is needed.
    bool close()
    {
        ++closes;
        return true;
    }
};

class TDMTimersTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        // Qt allows one application object per process, so one is created only if none exists yet.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override
    {
        // The hook set in a test refers to that test's locals, so it is removed even if the test
        // stopped early.
        StartModuleHook = nullptr;
        DmTest::TearDown();
    }
    // QCoreApplication keeps using argc and argv for its whole life. They are declared before
    // m_app and so are destroyed after it.
    int m_argc = 1;
    char m_name[8] = "core";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(TDMTimersTest, DisabledAtTheStart)
{
    for (const QTimer* timer : {&d->TimerFormClose, &d->TimerSyoriKidou}) {
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(timer->interval(), 100);
    }
}

TEST_F(TDMTimersTest, FormCloseTimerPostsACloseToTheWindowInItsTag)
{
    ClosingWindow window;
    d->TimerFormClose.start();
    d->TimerFormCloseTag = &window;
    // The handler is called directly, so the test need not wait for the 100 ms interval. It must
    // stop the timer itself, which is why the timer is started first.
    d->TimerFormCloseTimer();
    EXPECT_FALSE(d->TimerFormClose.isActive());
    EXPECT_TRUE(d->TimerFormCloseTag.isNull());
    EXPECT_EQ(window.closes, 0); // posted, not sent
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.closes, 1);
    // The first call emptied the tag, so closes stays at 1.
    d->TimerFormCloseTimer(); // an empty tag closes nothing
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.closes, 1);
}

TEST_F(TDMTimersTest, StartTimerStartsTheStoredModuleOnce)
{
    std::vector<std::tuple<QString, int, QString>> starts;
    // Records what the launcher is given instead of starting a module.
    StartModuleHook = [&](const QString& id, int mode, const QString& param) {
        starts.emplace_back(id, mode, param);
        return 1;
    };
    d->SyoriKidouModuleId = QStringLiteral("QmDataSenkaku");
    d->SyoriKidouMode = 2;
    d->SyoriKidouParam = QStringLiteral("SyoriType=3");
    d->TimerSyoriKidou.start();
    d->TimerSyoriKidouTimer();
    EXPECT_FALSE(d->TimerSyoriKidou.isActive());
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], std::make_tuple(QStringLiteral("QmDataSenkaku"), 2, QStringLiteral("SyoriType=3")));
    // The stored request is cleared once it has been passed on, so a later tick cannot start the
    // same module again.
    EXPECT_TRUE(d->SyoriKidouModuleId.isEmpty());
    EXPECT_EQ(d->SyoriKidouMode, 0);
    EXPECT_TRUE(d->SyoriKidouParam.isEmpty());
    StartModuleHook = nullptr;
    d->TimerSyoriKidouTimer(); // without a launcher nothing happens
    EXPECT_EQ(starts.size(), 1u);
}

} // namespace

#include "TDMSysRowsTest.moc"
