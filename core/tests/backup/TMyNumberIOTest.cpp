// The personal-number log and settings of a data set, and the administration password.

#include "core/tests/backup/MyNumberTestSupport.h"

#include <optional>

#include "core/MyNumberAdminPassword.h"
#include "core/TMyNumberIO.h"

namespace {

// Checks how personal-number log records are built from the global SystemDef, written to a data
// set, read back and merged after a restore, and how the settings and password are taken out and
// put back. MakeLogRecord only fills the record; WriteLog gives it its time and stores it.
// KeepLogList and LoadMyNumberSettings hold what they read in the TMyNumberIO object, and
// MergeLogList and RestoreMyNumberSettings write from it, so both calls of a pair need the same
// object. The last tests cover password matching and the administrator's prompt, which gives up
// after three wrong entries.
class TMyNumberIOTest : public MyNumberTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so the values below are the ones in force when a test
        // starts.
        MyNumberTest::SetUp();
        TSystemDef& sd = SystemDef();
        // A number here, but the record carries it as text: the tests expect "10" in FOPCODE and
        // as the last field of a log row.
        sd.LOGINCODE = 10;
        sd.OPNAME = QStringLiteral("山田太郎");
        sd.SERIAL = QStringLiteral("S-1");
    }
};

TEST_F(TMyNumberIOTest, CommentByStateAndProcessName)
{
    struct Case { int state; const char* process; const char* comment; };
    // The state picks the sentence, and for 6, 7 and 8 the process name can change the verb.
    // States 6 and 8 say "sent" for データ送信, state 7 says "received" for データ受信. State 7 with データ送信
    // stays "restored", so the sending name has no effect there. State 0 has no verb of its own
    // and keeps the asterisks.
    const Case cases[] = {
        {0, "データ選択", "マイナンバー情報**されました。"},
        {1, "データ選択", "マイナンバー情報が登録されました。"},
        {2, "データ選択", "マイナンバー情報が変更されました。"},
        {3, "アプリケーション", "マイナンバー情報が削除されました。"},
        {4, "データ選択", "マイナンバー情報が参照されました。"},
        {5, "データ選択", "マイナンバー情報が印刷されました。"},
        {6, "データ選択", "マイナンバー情報を含むデータが保存されました。"},
        {6, "データ送信", "マイナンバー情報を含むデータが送信されました。"},
        {7, "データ選択", "マイナンバー情報を含むデータが復元されました。"},
        {7, "データ受信", "マイナンバー情報を含むデータが受信されました。"},
        {7, "データ送信", "マイナンバー情報を含むデータが復元されました。"},
        {8, "データ選択", "マイナンバー情報を含めずにデータが保存されました。"},
        {8, "データ送信", "マイナンバー情報を含めずにデータが送信されました。"},
        {9, "データ選択", "マイナンバー管理パスワードを既定値に設定しました。"},
        {10, "データ選択", "マイナンバー管理パスワードを変更しました。"},
    };
    TMyNumberIO io;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.state).arg(QString::fromUtf8(c.process)).toStdString());
        TMyNumberLogRec rec;
        // Filled beforehand to show that the comment is replaced, not kept or appended to, even
        // for state 0.
        rec.FCOMMENT = QStringLiteral("left over");
        io.MakeLogRecord(rec, uint8_t(c.state), QString::fromUtf8(c.process));
        EXPECT_EQ(rec.FCOMMENT, QString::fromUtf8(c.comment));
        EXPECT_EQ(rec.FSTATE, c.state);
        EXPECT_EQ(rec.FPROCNAME, QString::fromUtf8(c.process));
        EXPECT_EQ(rec.FOPCODE, QStringLiteral("10"));
        EXPECT_EQ(rec.FOPNAME, QStringLiteral("山田太郎"));
        EXPECT_EQ(rec.FSERIAL, QStringLiteral("S-1"));
        EXPECT_EQ(rec.FHOST, QStringLiteral("PC01"));
        // The record has no time yet; it gets one when it is written.
        EXPECT_FALSE(rec.FHIZUKE.isValid());
    }
}

TEST_F(TMyNumberIOTest, HostAndProcessNameAreCutInBytesWithoutHalfCharacters)
{
    const QString a58(58, QLatin1Char('A')), a59(59, QLatin1Char('A'));
    const QString x38(38, QLatin1Char('x')), x39(39, QLatin1Char('x'));
    struct Case { const char* name; QString host, process, wantHost, wantProcess; };
    // The limits are 60 bytes for the host and 40 for the process name, with a double-byte
    // character counting as two. 58 letters and 漢 make exactly 60, so 漢 stays and 字 goes. After 59
    // letters only the first half of 漢 would fit; it becomes a blank, which the trimming removes,
    // leaving 59. The process name does the same at 38 and 39 letters.
    const Case cases[] = {
        {"a double-byte character ends exactly at the cut", a58 + QStringLiteral("漢字"), x38 + QStringLiteral("送信"),
         a58 + QStringLiteral("漢"), x38 + QStringLiteral("送")},
        {"a double-byte character across the cut becomes a blank, then trimmed", a59 + QStringLiteral("漢字"),
         x39 + QStringLiteral("送信"), a59, x39},
        {"full-width blanks trimmed at both ends", QStringLiteral("　PC02 "), QStringLiteral("　データ選択　"),
         QStringLiteral("PC02"), QStringLiteral("データ選択")},
    };
    TMyNumberIO io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is taken from PCNAME at each MakeLogRecord call, so one TMyNumberIO can serve
        // all the cases.
        SystemDef().PCNAME = c.host;
        TMyNumberLogRec rec;
        io.MakeLogRecord(rec, 6, c.process);
        EXPECT_EQ(rec.FHOST, c.wantHost);
        EXPECT_EQ(rec.FPROCNAME, c.wantProcess);
    }
}

TEST_F(TMyNumberIOTest, WriteLogStampsTheRowAndClosesWhatItOpened)
{
    TMyNumberIO io;
    TMyNumberLogRec rec;
    io.MakeLogRecord(rec, 6, QStringLiteral("データ選択"));
    // Set a second early, so that a stamp cut to whole seconds still passes the comparison below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(io.WriteLog(rec, QString(), database));
    // WriteLog puts the time into the caller's record too, not just into the stored row.
    EXPECT_TRUE(rec.FHIZUKE.isValid());
    EXPECT_GE(rec.FHIZUKE, before);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    // A row reads state, process name, comment, host and operator code, joined by "|"; the time is
    // left out because it differs on each run.
    EXPECT_EQ(logRows(database),
              QStringList{QStringLiteral("6|データ選択|マイナンバー情報を含むデータが保存されました。|PC01|10")});

    // A missing data set is left alone, silently.
    EXPECT_FALSE(io.WriteLog(rec, QString(), folder.Root() + QStringLiteral("/none/qxacc.fdb")));
    // The failed write is told by the return value alone, with no box for the operator.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TMyNumberIOTest, ReadLogListInEitherOrder)
{
    const QDateTime t0(QDate(2024, 1, 5), QTime(9, 0));
    // The later row is put in first, so reading in order of insertion would fail the oldest-first
    // check below.
    addLogRow(database, t0.addDays(1), QStringLiteral("PC02"), 4);
    addLogRow(database, t0, QStringLiteral("PC01"), 1);
    // ReadLogList is given no database path, unlike WriteLog and KeepLogList, so the data set must
    // be connected before it is called.
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    TMyNumberIO io;
    // True reads the newest row first, false the oldest first.
    ASSERT_TRUE(io.ReadLogList(true));
    ASSERT_EQ(io.RECCNT, 2);
    EXPECT_EQ(io.LogList[0].FHOST, QStringLiteral("PC02"));
    // Reading the list also fetches the data set's trade name.
    EXPECT_EQ(io.SHOUGOU, FixtureCompany().shougou);
    ASSERT_TRUE(io.ReadLogList(false));
    EXPECT_EQ(io.LogList[0].FHOST, QStringLiteral("PC01"));
    // The second read replaces the first list, and the time comes back from the database
    // unchanged.
    EXPECT_EQ(io.LogList[0].FHIZUKE, t0);
    EXPECT_EQ(io.LogList[1].FSTATE, 4);
}

TEST_F(TMyNumberIOTest, MergeAddsOnlyMissingRowsAndOnlyForTheSameCompany)
{
    const QDateTime t0(QDate(2024, 1, 5), QTime(9, 0));
    struct Case { const char* name; bool sameCompany; QStringList hosts; };
    const Case cases[] = {
        {"same company: the kept row the restored set lacks is added, the shared one not twice", true,
         {QStringLiteral("KEPT"), QStringLiteral("SHARED"), QStringLiteral("RESTORED")}},
        {"another company: nothing is added", false, {QStringLiteral("SHARED"), QStringLiteral("RESTORED")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same database, so the rows of the case before have to go first.
        exec(database, Fixture::Params(), QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        addLogRow(database, t0, QStringLiteral("KEPT"), 1);
        addLogRow(database, t0.addSecs(60), QStringLiteral("SHARED"), 2);
        TMyNumberIO io;
        // Keeps the two rows in io before the log is emptied below; from then on io holds the only
        // copy of the KEPT row.
        ASSERT_TRUE(io.KeepLogList(QString(), database));
        EXPECT_EQ(io.RECCNT, 2);
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());

        // What the restore brings in its place.
        exec(database, Fixture::Params(), QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        // Same time, host and state as the row kept above, so the merge has to recognise it as
        // already there.
        addLogRow(database, t0.addSecs(60), QStringLiteral("SHARED"), 2);
        addLogRow(database, t0.addSecs(120), QStringLiteral("RESTORED"), 6);
        if (!c.sameCompany)
            setTradeName(database, QStringLiteral("別会社"));

        // Returns true for another company as well: adding nothing is a normal outcome, not a
        // failure.
        ASSERT_TRUE(io.MergeLogList(QString(), database));
        QStringList hosts;
        for (const QString& row : logRows(database))
            hosts << row.section(QLatin1Char('|'), 3, 3);
        // KEPT is the last row to be added but is expected first, as its time is the earliest: t0,
        // then 60 and 120 seconds later.
        EXPECT_EQ(hosts, c.hosts);
        // Put back so that a case added after this one would again start from the fixture's
        // company.
        setTradeName(database, FixtureCompany().shougou);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TMyNumberIOTest, ClearingTakesTheSettingsOutAndRestoringPutsThemBack)
{
    manageMyNumbers(database, QStringLiteral("abc123"));
    const QStringList before = settings(database);
    TMyNumberIO io;
    // With "mynumber_clear" the call reads the settings into io and then blanks them in the
    // database. The checks below see both sides: io still has use 1 and the password, while the
    // data set holds 0 and two dashes.
    ASSERT_TRUE(io.LoadMyNumberSettings(QString(), database, QStringLiteral("mynumber_clear"), QString()));
    EXPECT_EQ(io.USE, 1);
    EXPECT_TRUE(io.Password.Matches(QStringLiteral("abc123")));
    EXPECT_EQ(settings(database), (QStringList{QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("-")}));
    EXPECT_EQ(logRows(database),
              QStringList{QStringLiteral("3|アプリケーション|マイナンバー情報が削除されました。|PC01|10")});

    // Needs the io that did the clearing, since the old values are no longer in the database.
    ASSERT_TRUE(io.RestoreMyNumberSettings(QString(), database));
    EXPECT_EQ(settings(database), before);
    // Putting the settings back also takes out the deletion row logged by the clearing, as nothing
    // was deleted in the end.
    EXPECT_TRUE(logRows(database).isEmpty());
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TMyNumberIOTest, APasswordKeptAsItselfIsReplacedByItsHashWhenRead)
{
    putSetting(database, "＃USE", QStringLiteral("整数"), QStringLiteral("1"));
    // An empty key marks the value as the password itself rather than a hash.
    putSetting(database, "＃KEY", QStringLiteral("文字"), QString());
    putSetting(database, "＃VALUE", QStringLiteral("文字"), QStringLiteral("abc123"));
    TMyNumberIO io;
    // Without "mynumber_clear" the settings stay in use, but reading them is enough to rewrite a
    // plain password in the data set.
    ASSERT_TRUE(io.LoadMyNumberSettings(QString(), database, QString(), QStringLiteral("データ選択")));
    const QStringList stored = settings(database);
    EXPECT_TRUE(stored[1].startsWith(QStringLiteral("PBKDF2-SHA256$")));
    EXPECT_NE(stored[2], QStringLiteral("abc123"));
    EXPECT_FALSE(stored[2].contains(QStringLiteral("abc123")));
    // Built from the stored texts alone, to prove that what was written is enough to check an
    // entry later.
    const TMyNumberPassword reread(stored[1], stored[2]);
    EXPECT_TRUE(reread.Matches(QStringLiteral("abc123")));
    EXPECT_FALSE(reread.Matches(QStringLiteral("abc124")));
    // The change to a hash leaves no log row, although a process name was passed.
    EXPECT_TRUE(logRows(database).isEmpty());
}

TEST(TMyNumberPassword, Matching)
{
    const TMyNumberPassword hashed = TMyNumberPassword::Hashed(QStringLiteral("Pass1234"));
    const TMyNumberPassword again = TMyNumberPassword::Hashed(QStringLiteral("Pass1234"));
    EXPECT_NE(hashed.KEY, again.KEY); // a salt of its own each time
    struct Case { const char* name; TMyNumberPassword stored; QString entry; bool matches; };
    // The key has three parts split by "$": scheme, work factor and salt. An empty key means a
    // plain comparison with the value, but with nothing stored even an empty entry fails. The last
    // two cases keep the right hash and the right entry, so only the altered key can make them
    // fail.
    const Case cases[] = {
        {"hash, right entry", hashed, QStringLiteral("Pass1234"), true},
        {"hash, letter case differs", hashed, QStringLiteral("pass1234"), false},
        {"hash, one letter more", hashed, QStringLiteral("Pass12345"), false},
        {"hash, empty entry", hashed, QString(), false},
        {"plain, right entry", {QString(), QStringLiteral("Pass1234")}, QStringLiteral("Pass1234"), true},
        {"plain, wrong entry", {QString(), QStringLiteral("Pass1234")}, QStringLiteral("Pass123"), false},
        {"nothing stored", {}, QString(), false},
        {"unknown scheme", {QStringLiteral("MD5$1$AAAA"), hashed.VALUE}, QStringLiteral("Pass1234"), false},
        {"damaged work factor", {hashed.KEY.section(QLatin1Char('$'), 0, 0) + QStringLiteral("$x$")
                                     + hashed.KEY.section(QLatin1Char('$'), 2, 2), hashed.VALUE},
         QStringLiteral("Pass1234"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stored.Matches(c.entry), c.matches);
    }
}

// The prompt's rules, with a form that answers in place of the operator.
class AdminPasswordPrompt : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The form set by a test refers to that test's local variables, so it must not outlive the
        // test.
        MyNumberPasswordForm = nullptr;
        SystemDef().MYNUMBER_ADM = false;
    }
};

TEST_F(AdminPasswordPrompt, TriesAndRefusals)
{
    const TMyNumberPassword stored = TMyNumberPassword::Hashed(QStringLiteral("abc123"));
    using Answers = std::vector<std::optional<QString>>; // nullopt: Cancel
    struct Case {
        const char* name;
        bool admin;
        TMyNumberPassword expected;
        Answers answers;
        bool result;
        std::vector<int> attempts;
    };
    // The attempts are the numbers the form should be called with, counted from 1; an empty list
    // means it was never shown. The right answer left over after Cancel and after three wrong
    // entries would let the operator in if the prompt asked once more. Blanks around an entry,
    // full-width ones too, are dropped, but letter case counts.
    const Case cases[] = {
        {"an operator who is no administrator is refused unasked", false, stored, {QStringLiteral("abc123")}, false, {}},
        {"no password set", true, {}, {QStringLiteral("abc123")}, false, {}},
        {"Cancel on the first showing", true, stored, {std::nullopt, QStringLiteral("abc123")}, false, {1}},
        {"three wrong entries", true, stored,
         {QStringLiteral("x"), QStringLiteral("abc12"), QStringLiteral("ABC123"), QStringLiteral("abc123")}, false,
         {1, 2, 3}},
        {"wrong, then right with blanks around it", true, stored,
         {QStringLiteral("abc"), QStringLiteral("　abc123 　")}, true, {1, 2}},
        {"right on the third showing", true, stored,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("abc123")}, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDef().MYNUMBER_ADM = c.admin;
        std::vector<int> attempts;
        size_t next = 0;
        MyNumberPasswordForm = [&](int attempt, QString& entry) {
            attempts.push_back(attempt);
            // at() throws if the prompt asks more often than the case has answers, so an endless
            // prompt fails the test instead of hanging it.
            const std::optional<QString> answer = c.answers.at(next++);
            if (answer)
                entry = *answer;
            // False stands for Cancel, and the entry is then left untouched.
            return answer.has_value();
        };
        EXPECT_EQ(fnInputMyNumberAdminPassword(c.expected), c.result);
        EXPECT_EQ(attempts, c.attempts);
    }
}

TEST_F(AdminPasswordPrompt, WithoutAFormNothingIsLetThrough)
{
    // Administrator and password are both in order here, so only the absent form can cause the
    // refusal.
    SystemDef().MYNUMBER_ADM = true;
    EXPECT_FALSE(fnInputMyNumberAdminPassword(TMyNumberPassword::Hashed(QStringLiteral("abc123"))));
}

} // namespace
