// The dictionary exchange file between two accounting databases: the open data set
// (the data module's connection) and a second data set opened beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "core/TACCINF.h"
#include "platform/db/FbError.h"
#include "exchange/dictionary/TJisyoLoader.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "exchange/common/tests/TwoDataSetTest.h"

namespace {

const QString kKindLine = QStringLiteral("// ファイル種別: 摘要・取引先辞書設定");

// Fixture with two open databases: d->IBDatabaseDAT is the source of exports and other is the
// target of imports. Both hold accounts with the same user codes under different internal codes,
// so an entry that arrives with a source code shows a missing translation. A test fills the
// dictionaries with addClass and SQL, runs the loader through Bound and compares rows or file
// bytes.
class TJisyoLoaderTest : public TwoDataSetTest
{
protected:
    void SetUp() override
    {
        // Runs first because the steps below use secondPath and d, which this class inherits and
        // does not set itself.
        SetUpWith({});
        other.SetDatabaseName(secondPath);
        other.SetParams(Fixture::Params());
        other.Open();
        // The source names its accounts K101/K102, the target KX01/KX02: both by the
        // user codes 101 and 102, so an import must translate.
        arrangeAccounts(d->IBDatabaseDAT, {"K101", "K102"});
        arrangeAccounts(other, {"KX01", "KX02"});
    }

    void TearDown() override
    {
        // The second connection was opened last, so it is closed before the base class takes down
        // the rest.
        other.Close();
        TwoDataSetTest::TearDown();
    }

    // Facility 01 (and 02), accounts of user codes 101 and 102; 102 has the sub-account
    // 01 and the department B1 in facility 01.
    static void arrangeAccounts(FbDatabase& db, std::pair<const char*, const char*> kcodes)
    {
        // Facility 02 is put in here, while facility 01 is expected to be in the database already;
        // the account rows below need both.
        execOn(db, QStringLiteral("UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店') MATCHING (SCODE)"));
        // The code of one space is a real row: it stands for an account without department or
        // sub-account, and it is a different value from NULL or an empty field.
        for (const char* b : {" ", "B1"})
            execOn(db, QStringLiteral("UPDATE OR INSERT INTO BUMONMST (BCODE, BNAME) VALUES (:B, '') MATCHING (BCODE)"),
                   {{"B", QLatin1String(b)}});
        // A facility's trigger fills the dictionaries with its classes; the tests start from empty ones.
        for (const char* table : {"TEKDIC", "TEKDICTI", "TORDIC", "TORDICTI", "SWKDIC", "SWKDICTI"})
            execOn(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Counts up before each insert, so the sub-account rows get 901 and 902 for the first
        // account and 903 and 904 for the second. Rows are matched by account and sub-account, not
        // by this number.
        int rec = 900;
        for (const auto& [kcode, user] : {std::pair{kcodes.first, "101"}, std::pair{kcodes.second, "102"}}) {
            // A plain INSERT, unlike the statements around it, so this helper is meant to run once
            // for a database.
            execOn(db, QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES (:K, :U, 'x')"),
                   {{"K", QLatin1String(kcode)}, {"U", QLatin1String(user)}});
            for (const char* h : {" ", "01"})
                execOn(db, QStringLiteral("UPDATE OR INSERT INTO HOJOMST (REC, KCODE, HCODE, HNAME) VALUES (:R, :K, :H, '') MATCHING (KCODE, HCODE)"),
                       {{"R", ++rec}, {"K", QLatin1String(kcode)}, {"H", QLatin1String(h)}});
        }
        // Sub-account 01 and department B1 of the second account stand in two separate rows; no
        // row here holds both. The entry test still expects KX02|01|B1, so the two codes are
        // looked up independently of each other. Facility 02 gets the first account alone.
        const char* const rows[][4] = {
            {"01", kcodes.first, " ", " "}, {"01", kcodes.second, " ", " "}, {"01", kcodes.second, "01", " "},
            {"01", kcodes.second, " ", "B1"}, {"02", kcodes.first, " ", " "},
        };
        for (const auto& r : rows)
            execOn(db, QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (:S, :K, :H, :B) MATCHING (SCODE, KCODE, HCODE, BCODE)"),
                   {{"S", QLatin1String(r[0])}, {"K", QLatin1String(r[1])}, {"H", QLatin1String(r[2])},
                    {"B", QLatin1String(r[3])}});
    }

    // The import pairs classes by their place in the sort order, so the value given as sort
    // decides which file class a target class receives, and crec may be any number. The text is
    // bound as a parameter: two apostrophes in it are stored as two apostrophes, not as an SQL
    // escape for one.
    static void addClass(FbDatabase& db, const char* table, int crec, const char* scode, int sort, const QString& text)
    {
        // The table name is put into the statement text because an SQL parameter can stand for a
        // value but not for a table.
        execOn(db, QStringLiteral("INSERT INTO %1 (CREC, SCODE, SORTCODE, TEXT) VALUES (:C, :S, :O, :T)").arg(QLatin1String(table)),
               {{"C", crec}, {"S", QLatin1String(scode)}, {"O", sort}, {"T", text}});
    }

    // A file of the loader's kind: the header lines, then the records.
    QString writeFile(const QStringList& records, const QString& version = QStringLiteral("1.1"))
    {
        QStringList lines{kKindLine};
        if (!version.isEmpty())
            lines << QStringLiteral("// ファイルVer : ") + version;
        lines << records;
        // One fixed name: a second call in the same test overwrites the file of the first.
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text is converted to CP932 with CRLF line ends, as in the export that the round trip
        // test compares byte for byte. The last record gets its line end too.
        f.write(Cp932::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return path;
    }

    // Gives the raw bytes, so a comparison covers encoding and line ends as well as text. A file
    // that cannot be opened gives an empty array, which then differs from the expected content.
    QByteArray fileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A loader bound to the database on a transaction of its own.
    struct Bound
    {
        // The transaction is bound but not started here. The loader therefore starts it and has to
        // end it, which the tests check with InTransaction.
        Bound(FbDatabase& db) : tr(db)
        {
            loader.SetDatabase(db);
            loader.SetTransaction(tr);
        }
        // Declared before the loader on purpose: members are destroyed in reverse order, so the
        // loader goes first and its transaction outlives it.
        FbTransaction tr;
        TJisyoLoader loader;
    };

    FbDatabase other;
    // Removes itself and the files written into it when the fixture is destroyed.
    QTemporaryDir dir;
};

// Carries both dictionaries from source to target and checks the two halves separately: first the
// exact bytes of the file, then the rows the import makes of them.
TEST_F(TJisyoLoaderTest, RoundTripBetweenTwoDataSets)
{
    FbDatabase& source = d->IBDatabaseDAT;
    addClass(source, "TEKDICTI", 10, "01", 1, QStringLiteral("Say \"hi\""));
    // Two apostrophes in the stored text look in the file just like an encoded quotation mark, so
    // this text comes back as it"s.
    addClass(source, "TEKDICTI", 11, "01", 2, QStringLiteral("it''s"));
    addClass(source, "TEKDICTI", 12, "01", 3, QStringLiteral("摘要分類"));
    // The numbers before RTIME run 1, 1, 2, 3, 4, so most exchanged columns show up in the result.
    // The account has sub-account and department on the debit side and blank codes on the credit
    // side, and the full-width characters have to survive CP932 in both directions.
    execOn(source, QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE, KAR_KCODE, KAR_HCODE, KAR_BCODE, KAR_TAXCODE, "
                                  "KAS_KCODE, KAS_HCODE, KAS_BCODE, KAS_TAXCODE, WAITFLG, TAXOLD, TAXNUM, MOVEMENT, HAIBUN, RTIME) "
                                  "VALUES (12, 'ｱ', :T, '01', 'K102', '01', 'B1', 11, 'K101', ' ', ' ', 0, 1, 1, 2, 3, 4, "
                                  "'2020-01-02 03:04:05')"),
           {{"T", QStringLiteral("売上　高橋～")}});
    addClass(source, "TORDICTI", 1, "01", 1, QStringLiteral("得意先"));
    // Sub-accounts and departments are left out and so are NULL. The file shows them as "", while
    // the blank codes of the entry above appear as " ", and the import keeps the two apart.
    execOn(source, QStringLiteral("INSERT INTO TORDIC (CREC, KANA, TEXT, TEKTEXT, SCODE, KAR_KCODE, KAS_KCODE, KAR_TAXCODE, KAS_TAXCODE) "
                                  "VALUES (1, 'ﾀ', '高橋商店', '代金 \"入金\"', '01', 'K101', 'K102', 0, 0)"));

    // The target has three classes in another order and an entry the import replaces.
    addClass(other, "TEKDICTI", 50, "01", 3, QStringLiteral("old c"));
    addClass(other, "TEKDICTI", 51, "01", 1, QStringLiteral("old a"));
    addClass(other, "TEKDICTI", 52, "01", 2, QStringLiteral("old b"));
    addClass(other, "TORDICTI", 1, "01", 1, QString());
    execOn(other, QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE) VALUES (51, 'stale', '01')"));

    const QString path = dir.filePath(QStringLiteral("qxzjisyo.txt"));
    {
        // The scope ends the exporting loader and its transaction before the file is read and
        // imported.
        Bound out(source);
        ASSERT_TRUE(out.loader.ExportJisyo(path));
    }
    const QByteArray bytes = fileBytes(path);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Classes come before the entries of their dictionary, and the description dictionary before
    // the customer one. SetFileVer was not called, so the loader's own version 1.1 applies:
    // entries have kinds 202 and 302, and K102 is written as its user code 102. Both apostrophes
    // in it''s are left alone, while the quotation marks of the first class become ''.
    const QString expected = QStringLiteral(
        "// ファイル種別: 摘要・取引先辞書設定\r\n"
        "// ファイルVer : 1.1\r\n"
        "// データ名    : 株式会社髙橋商店\r\n"
        "// データ種別  : 法人\r\n"
        "// データVer   : 10.0.0\r\n"
        "// 作成日      : %1\r\n"
        "\"200\",10,\"01\",1,\"Say ''hi''\",0,\r\n"
        "\"200\",11,\"01\",2,\"it''s\",0,\r\n"
        "\"200\",12,\"01\",3,\"摘要分類\",0,\r\n"
        "\"202\",12,\"01\",\"ｱ\",\"売上　高橋～\",\"\",\"102\",\"01\",\"B1\",\"11\",\"101\",\" \",\" \",\"0\",1,1,2,3,4,"
        "\"2020/01/02 03:04:05\",\r\n"
        "\"300\",1,\"01\",1,\"得意先\",0,\r\n"
        "\"302\",1,\"01\",\"ﾀ\",\"高橋商店\",\"代金 ''入金''\",\"101\",\"\",\"\",\"0\",\"102\",\"\",\"\",\"0\",0,0,0,0,0,\"\",\r\n")
                                 .arg(today);
    EXPECT_EQ(bytes, Cp932::FromUnicode(expected));

    {
        Bound in(other);
        ASSERT_TRUE(in.loader.ImportJisyo(path));
        EXPECT_FALSE(in.tr.InTransaction()); // it ended what it started
    }
    // Names by position; both a quote written as '' and a '' of the source read back as a quote.
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT CREC, SORTCODE, TEXT FROM TEKDICTI ORDER BY SORTCODE")),
              (QStringList{"51|1|Say \"hi\"", "52|2|it\"s", "50|3|摘要分類"}));
    // The entry of file class 12, third in order, lands in class 50, the target class with sort
    // code 3. Account K102 went out as 102 and comes back as KX02, and K101 as KX01. A single row
    // also shows that the stale entry is gone.
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT CREC, KANA, TEXT, SCODE, KAR_KCODE, KAR_HCODE, KAR_BCODE, KAR_TAXCODE, "
                                           "KAS_KCODE, KAS_HCODE, KAS_BCODE, KAS_TAXCODE, WAITFLG, TAXOLD, TAXNUM, MOVEMENT, "
                                           "HAIBUN, RTIME FROM TEKDIC")),
              QStringList{QStringLiteral("50|ｱ|売上　高橋～|01|KX02|01|B1|11|KX01| | |0|1|1|2|3|4|2020/01/02 03:04:05")});
    // The NULL sub-account is NULL again after the trip through an empty field. MCODE is not in
    // the file and reads 0 after the import.
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT CREC, TEXT, TEKTEXT, KAR_KCODE, KAR_HCODE, KAS_KCODE, MCODE FROM TORDIC")),
              QStringList{QStringLiteral("1|高橋商店|代金 \"入金\"|KX01|<null>|KX02|0")});
}

// A reading is written as the reader reads a quoted field, so a '"' in it reads back; with
// KeepTexts the texts come back as they were, '"', "''" and tabs included.
TEST_F(TJisyoLoaderTest, ReadingsAndKeptTextsReadBackAsTheyWere)
{
    // The stored text is it''s"q" followed by a tab and the word tab. Encoded, the pair '' and the
    // quotation marks all read back as quotation marks and the tab is dropped; kept, the text
    // returns unchanged. The reading is the same in both cases because KeepTexts does not affect
    // it.
    const struct
    {
        const char* name;
        bool keepTexts;
        QString tekdic;  // KANA|TEXT read back
        QString tordic;  // KANA|TEXT|TEKTEXT read back
    } cases[] = {
        {"texts encoded", false, QStringLiteral("ｱ\"ｲ|it\"s\"q\"tab"), QStringLiteral("ﾀ\"|x\"y|a\"b")},
        {"texts kept", true, QStringLiteral("ｱ\"ｲ|it''s\"q\"\ttab"), QStringLiteral("ﾀ\"|x''y|a\"\tb")},
    };
    FbDatabase& source = d->IBDatabaseDAT;
    addClass(source, "TEKDICTI", 10, "01", 1, QStringLiteral("c"));
    addClass(source, "TORDICTI", 1, "01", 1, QStringLiteral("t"));
    execOn(source, QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (10, :K, :T, '01')"),
           {{"K", QStringLiteral("ｱ\"ｲ")}, {"T", QStringLiteral("it''s\"q\"\ttab")}});
    execOn(source, QStringLiteral("INSERT INTO TORDIC (CREC, KANA, TEXT, TEKTEXT, SCODE) VALUES (1, :K, :T, :E, '01')"),
           {{"K", QStringLiteral("ﾀ\"")}, {"T", QStringLiteral("x''y")}, {"E", QStringLiteral("a\"\tb")}});
    addClass(other, "TEKDICTI", 50, "01", 1, QString());
    addClass(other, "TORDICTI", 1, "01", 1, QString());
    // Both passes write the same file and import into the same target. The second import replaces
    // the entries of the first, so each query still finds one row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("qxzjisyo.txt"));
        {
            Bound out(source);
            out.loader.KeepTexts = c.keepTexts;
            ASSERT_TRUE(out.loader.ExportJisyo(path));
        }
        Bound in(other);
        // Has to match the setting of the export: the file does not say which way its texts were
        // written.
        in.loader.KeepTexts = c.keepTexts;
        ASSERT_TRUE(in.loader.ImportJisyo(path));
        EXPECT_TRUE(in.loader.SkippedEntries.isEmpty());
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT KANA, TEXT FROM TEKDIC")), QStringList{c.tekdic});
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT KANA, TEXT, TEKTEXT FROM TORDIC")), QStringList{c.tordic});
    }
}

struct HeaderCase
{
    const char* name;
    QStringList lines;
    bool passes;
};

// CheckHeader works on Lines alone, so these loaders need neither a database nor a transaction.
TEST_F(TJisyoLoaderTest, HeaderCheckTakesTheKindAnywhereAndOnlyTheMajorVersion)
{
    const QString ver = QStringLiteral("// ファイルVer : ");
    // A version passes when it has exactly two parts and the first is 1: 1.5 passes, 1 and 1.1.0
    // do not. A missing version line is accepted, a missing kind line is not. Of two version lines
    // the later decides, so 2.0 followed by 1.0 passes.
    const HeaderCase cases[] = {
        {"1.1", {kKindLine, ver + "1.1"}, true},
        {"1.0", {kKindLine, ver + "1.0"}, true},
        {"1.5", {kKindLine, ver + "1.5"}, true},
        {"2.0", {kKindLine, ver + "2.0"}, false},
        {"one part", {kKindLine, ver + "1"}, false},
        {"three parts", {kKindLine, ver + "1.1.0"}, false},
        {"letters", {kKindLine, ver + "a.b.c"}, false},
        {"no version line", {kKindLine}, true},
        {"the last version line counts", {kKindLine, ver + "2.0", ver + "1.0"}, true},
        {"kind line after other lines", {QStringLiteral("// データ名    : x"), ver + "1.1", kKindLine}, true},
        {"another kind", {QStringLiteral("// ファイル種別: 仕訳辞書"), ver + "1.1"}, false},
        {"no kind line", {ver + "1.1"}, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJisyoLoader loader;
        loader.Lines = c.lines;
        EXPECT_EQ(loader.CheckHeader(), c.passes);
    }
    TJisyoLoader unchecked;
    // With the check off, the 2.0 header refused above is accepted. The kind line stays in, so the
    // version is the one thing that differs from a good header.
    unchecked.VerCheck = false;
    unchecked.Lines = {kKindLine, ver + "2.0"};
    EXPECT_TRUE(unchecked.CheckHeader());
}

// The target's classes 61 to 63 take the names of the file's first three classes. File classes 4
// and 5 find no partner at their position, so their entries have nowhere to go, yet the import as
// a whole succeeds.
TEST_F(TJisyoLoaderTest, FiveClassesIntoThreeAndEntriesOfMissingClassesSkipped)
{
    for (int i = 1; i <= 3; ++i)
        addClass(other, "TEKDICTI", 60 + i, "01", i, QStringLiteral("t%1").arg(i));
    QStringList records;
    // One arg call replaces every %1 in the text, so number, sort code and name of a class agree.
    for (int i = 1; i <= 5; ++i)
        records << QStringLiteral("\"200\",%1,\"01\",%1,\"file %1\",0,").arg(i);
    for (int i = 1; i <= 5; ++i)
        records << QStringLiteral("\"202\",%1,\"01\",\"k\",\"entry %1\",\"\",\"101\",\" \",\" \",\"0\",\"\",\"\",\"\",\"0\",0,0,0,0,0,\"\",")
                       .arg(i);
    Bound in(other);
    in.loader.DicKind = 1;
    ASSERT_TRUE(in.loader.ImportJisyo(writeFile(records)));
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT CREC, TEXT FROM TEKDICTI ORDER BY SORTCODE")),
              (QStringList{"61|file 1", "62|file 2", "63|file 3"}));
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT CREC, TEXT FROM TEKDIC ORDER BY CREC")),
              (QStringList{"61|entry 1", "62|entry 2", "63|entry 3"}));
    // named for the caller to tell
    EXPECT_EQ(in.loader.SkippedEntries, (QStringList{QStringLiteral("摘要辞書、分類「file 4」、読み「k」"),
                                                     QStringLiteral("摘要辞書、分類「file 5」、読み「k」")}));
}

struct EntryCase
{
    const char* name;
    QString debit;     // fields 7-10 of the line
    QString rtime;     // field 20
    QString expected;  // KAR_KCODE|KAR_HCODE|KAR_BCODE|KAR_TAXCODE|RTIME
};

// Varies the debit account and the time of one entry and reads back what was stored; the credit
// side stays empty.
TEST_F(TJisyoLoaderTest, EntryFieldsAsTheImportReadsThem)
{
    addClass(other, "TEKDICTI", 70, "01", 1, QString());
    // The account decides for its parts: if 999 is unknown or the account is empty, sub-account
    // and department go to NULL as well. With a known account each part is judged alone, so 77 is
    // dropped while B1 stays. The tax code does not depend on the account: 11 is kept beside an
    // unknown one, and a text that is no number, or none, becomes 910.
    const EntryCase cases[] = {
        {"resolved by user code", "\"102\",\"01\",\"B1\",\"11\"", "\"2021/02/03 04:05:06\"", "KX02|01|B1|11|2021/02/03 04:05:06"},
        {"unknown account: no codes", "\"999\",\"01\",\"B1\",\"11\"", "\"\"", "<null>|<null>|<null>|11|<null>"},
        {"unknown sub-account: only it goes", "\"102\",\"77\",\"B1\",\"11\"", "\"\"", "KX02|<null>|B1|11|<null>"},
        {"unknown department: only it goes", "\"102\",\"01\",\"B9\",\"11\"", "\"\"", "KX02|01|<null>|11|<null>"},
        {"tax not a number", "\"101\",\" \",\" \",\"x\"", "\"\"", "KX01| | |910|<null>"},
        {"tax empty", "\"101\",\" \",\" \",\"\"", "\"\"", "KX01| | |910|<null>"},
        {"empty account", "\"\",\"01\",\"B1\",\"3\"", "\"\"", "<null>|<null>|<null>|3|<null>"},
    };
    // The class in the target is shared by the cases, and each import deletes the entry of the one
    // before, so a single row is expected every time.
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bound in(other);
        in.loader.DicKind = 1;
        // Six fields, the four of debit, four for the credit side, five numbers and the time make
        // the twenty an entry must have. The two-argument arg fills both places in one step, so
        // nothing inside debit is taken for a place marker.
        const QString line = QStringLiteral("\"202\",1,\"01\",\"k\",\"e\",\"\",%1,\"\",\"\",\"\",\"0\",0,0,0,0,0,%2,")
                                 .arg(c.debit, c.rtime);
        ASSERT_TRUE(in.loader.ImportJisyo(writeFile({QStringLiteral("\"200\",1,\"01\",1,\"c\",0,"), line})));
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT KAR_KCODE, KAR_HCODE, KAR_BCODE, KAR_TAXCODE, RTIME FROM TEKDIC")),
                  QStringList{c.expected});
    }
}

TEST_F(TJisyoLoaderTest, AFileOfTheOlderVersionResolvesByInternalCode)
{
    addClass(other, "TEKDICTI", 70, "01", 1, QString());
    Bound in(other);
    in.loader.DicKind = 1;
    // The codes in the file are the target's own KX02 and KX01, not user codes. They resolve
    // because the file says 1.0, although the loader itself stands at 1.1.
    ASSERT_TRUE(in.loader.ImportJisyo(writeFile(
        {QStringLiteral("\"200\",1,\"01\",1,\"c\",0,"),
         QStringLiteral("\"201\",1,\"01\",\"k\",\"e\",\"\",\"KX02\",\"01\",\" \",\"1\",\"KX01\",\" \",\" \",\"1\",0,0,0,0,0,\"\",")},
        QStringLiteral("1.0"))));
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT KAR_KCODE, KAR_HCODE, KAS_KCODE FROM TEKDIC")), QStringList{"KX02|01|KX01"});
    // The version of a file governs that import alone; a later export with the same loader still
    // writes 1.1.
    EXPECT_EQ(in.loader.FileVer, QStringLiteral("1.1")); // the loader keeps its own version
}

TEST_F(TJisyoLoaderTest, OneFacilityImportTouchesOnlyThatFacility)
{
    // Class number 1 is used in both facilities, so a class is identified by number and facility
    // together. An import that looked at the number alone would rename this one too.
    addClass(other, "TORDICTI", 1, "01", 1, QStringLiteral("keep 01"));
    addClass(other, "TORDICTI", 1, "02", 5, QStringLiteral("old 02a"));
    addClass(other, "TORDICTI", 2, "02", 9, QStringLiteral("old 02b"));
    execOn(other, QStringLiteral("INSERT INTO TORDIC (CREC, TEXT, SCODE) VALUES (1, 'entry 01', '01')"));
    execOn(other, QStringLiteral("INSERT INTO TORDIC (CREC, TEXT, SCODE) VALUES (2, 'entry 02', '02')"));
    Bound in(other);
    in.loader.DicKind = 2;
    in.loader.AllSCode = false;
    in.loader.SCode = QStringLiteral("02");
    // the file's facility field says 01: with one facility every line belongs to 02
    ASSERT_TRUE(in.loader.ImportJisyo(writeFile(
        {QStringLiteral("\"300\",7,\"01\",1,\"new 02\",0,"),
         QStringLiteral("\"302\",7,\"01\",\"k\",\"imported\",\"t\",\"101\",\" \",\" \",\"0\",\"\",\"\",\"\",\"0\",0,0,0,0,0,\"\",")})));
    // File class 7 is the first in the file and goes to the first class of facility 02, number 1.
    // The sort codes 5 and 9 become 1 and 2, and the second class keeps its name because the file
    // has no second one. Facility 01 is unchanged.
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT SCODE, CREC, SORTCODE, TEXT FROM TORDICTI ORDER BY SCODE, SORTCODE")),
              (QStringList{"01|1|1|keep 01", "02|1|1|new 02", "02|2|2|old 02b"}));
    // The old entry of facility 02 is replaced, and the new one points to class 1, the partner of
    // file class 7.
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT SCODE, CREC, TEXT FROM TORDIC ORDER BY SCODE")),
              (QStringList{"01|1|entry 01", "02|1|imported"}));
}

// An export without records is still a success, but the same file is refused as an import. This
// matters because an import deletes the target's entries: a file with nothing in it must not empty
// a dictionary.
TEST_F(TJisyoLoaderTest, EmptyDictionariesGiveTheHeaderOnlyAndImportNothing)
{
    addClass(other, "TEKDICTI", 80, "01", 1, QStringLiteral("stays"));
    execOn(other, QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE) VALUES (80, 'stays', '01')"));
    const QString path = dir.filePath(QStringLiteral("empty.txt"));
    {
        Bound out(d->IBDatabaseDAT);
        ASSERT_TRUE(out.loader.ExportJisyo(path));
        // The header alone: kind, version, data name, data type, data version and date.
        EXPECT_EQ(out.loader.Lines.size(), 6);
        // A name of spaces counts as blank, just as an empty one does.
        EXPECT_FALSE(out.loader.ExportJisyo(QStringLiteral("  ")));
    }
    Bound in(other);
    EXPECT_FALSE(in.loader.ImportJisyo(path));
    EXPECT_FALSE(in.loader.ImportJisyo(QString()));
    // A file that cannot be read raises an exception, whereas an unsuitable one gives false;
    // callers have to handle both.
    EXPECT_THROW(in.loader.ImportJisyo(dir.filePath(QStringLiteral("missing.txt"))), std::exception);
    EXPECT_FALSE(in.tr.InTransaction());
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{"stays"});
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDICTI")), QStringList{"stays"});
}

// The export goes under any name but a data set's own file: the open set's database named as the
// export is refused before anything is written, and stays the very file it was.
TEST_F(TJisyoLoaderTest, TheExportIsNeverWrittenOverADataSetsDatabase)
{
    const QString database = d->IBDatabaseDAT.FilePath();
    struct stat before {};
    // An ASSERT, because without a first result the comparison at the end would mean nothing.
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &before), 0);
    Bound out(d->IBDatabaseDAT);
    EXPECT_THROW(out.loader.ExportJisyo(database), std::exception);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &after), 0);
    // An equal inode number means the name still leads to the same file and not to a new one put
    // in its place.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The source entry has a time, yet its field is written empty when one dictionary is chosen. With
// both chosen, as in the round trip, the time is written.
TEST_F(TJisyoLoaderTest, OneDictionaryAloneWritesNoTimes)
{
    addClass(d->IBDatabaseDAT, "TEKDICTI", 10, "01", 1, QStringLiteral("c"));
    execOn(d->IBDatabaseDAT, QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE, RTIME) VALUES (10, 'e', '01', "
                                            "'2020-01-02 03:04:05')"));
    const QString path = dir.filePath(QStringLiteral("one.txt"));
    Bound out(d->IBDatabaseDAT);
    out.loader.DicKind = 1;
    ASSERT_TRUE(out.loader.ExportJisyo(path));
    // Six header lines, one class and one entry.
    ASSERT_EQ(out.loader.Lines.size(), 8);
    // The time is the last field of an entry and a comma follows it, so an empty time leaves this
    // ending.
    EXPECT_TRUE(out.loader.Lines.last().endsWith(QStringLiteral(",\"\",")));
    // Counts the class and the entry, not the header lines.
    EXPECT_EQ(out.loader.CountRecords(), 2);
}

// The insert fails after the old entry was deleted and the class renamed, so finding the old texts
// again shows that both steps were rolled back together.
TEST_F(TJisyoLoaderTest, AFailedImportLeavesTheDictionariesAsTheyWere)
{
    addClass(other, "TEKDICTI", 90, "01", 1, QStringLiteral("before"));
    execOn(other, QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE) VALUES (90, 'before', '01')"));
    // a KANA longer than the column (21 half-width characters in its VARCHAR(10), 20 bytes)
    // refuses the insert after the delete and the renaming
    Bound in(other);
    in.loader.DicKind = 1;
    EXPECT_THROW(in.loader.ImportJisyo(writeFile(
                     {QStringLiteral("\"200\",1,\"01\",1,\"after\",0,"),
                      QStringLiteral("\"202\",1,\"01\",\"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅ\",\"e\",\"\",\"\",\"\",\"\",\"0\",\"\",\"\",\"\",\"0\",0,0,0,0,0,\"\",")})),
                 FbError);
    // The loader started this transaction and so has to end it on failure too; one left open would
    // still hold the half-done import.
    EXPECT_FALSE(in.tr.InTransaction());
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{"before"});
    EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDICTI")), QStringList{"before"});
    EXPECT_TRUE(messages.shown.empty());            // the caller words the failure
    EXPECT_FALSE(logLines(logFile("log")).isEmpty()); // the database error is in the log
}

TEST_F(TJisyoLoaderTest, ARecordOfAnotherFieldCountIsRefusedWithItsLineAndChangesNothing)
{
    addClass(other, "TEKDICTI", 90, "01", 1, QStringLiteral("before"));
    addClass(other, "TORDICTI", 91, "01", 1, QStringLiteral("取引先"));
    execOn(other, QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE) VALUES (90, 'before', '01')"));
    // Six fields, each followed by a comma: the full length of a class line. The entry below has
    // the full twenty.
    const QString goodClass = QStringLiteral("\"200\",1,\"01\",1,\"after\",0,");
    const QString goodEntry = QStringLiteral("\"202\",1,\"01\",\"ｱ\",\"e\",\"\",\"101\",\"\",\"\",\"0\",\"\",\"\",\"\",\"0\","
                                             "0,0,0,0,0,\"\",");
    struct Case
    {
        const char* name;
        QStringList records;
        QString line; // the line number the error names, with its entry
    };
    const Case cases[] = {
        {"class line of three fields", {QStringLiteral("\"200\",1,\"01\",")}, QStringLiteral("3行目（摘要辞書、分類「」）")},
        {"class line without its last field and comma", {QStringLiteral("\"200\",1,\"01\",1,\"after\"")},
         QStringLiteral("3行目（摘要辞書、分類「after」）")},
        {"entry line of seventeen fields after a good class",
         {goodClass, QStringLiteral("\"202\",1,\"01\",\"ｱ\",\"e\",\"\",\"101\",\"\",\"\",\"0\",\"\",\"\",\"\",\"0\",0,0,0,")},
         QStringLiteral("4行目（摘要辞書、分類「after」、読み「ｱ」）")},
        {"short entry of the other code kind", {goodClass, goodEntry, QStringLiteral("\"201\",1,")}, QStringLiteral("5行目")},
        {"short customer class", {goodClass, goodEntry, QStringLiteral("\"300\",1,\"01\",1,")}, QStringLiteral("5行目")},
        {"short customer entry", {goodClass, QStringLiteral("\"302\",1,\"01\",\"ｲ\",")},
         QStringLiteral("4行目（取引先辞書、分類「」、読み「ｲ」）")},
        {"entry of twenty-one fields (a reading split by a quotation mark)",
         {goodClass, QStringLiteral("\"202\",1,\"01\",\"ｱ\",\"ｲ\",\"e\",\"\",\"101\",\"\",\"\",\"0\",\"\",\"\",\"\",\"0\","
                                    "0,0,0,0,0,\"\",")},
         QStringLiteral("4行目")},
        {"class line of seven fields", {QStringLiteral("\"200\",1,\"01\",1,\"af\",\"ter\",0,")}, QStringLiteral("3行目")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound in(other);
        // Caught by hand because the message is examined, which EXPECT_THROW does not allow. Its
        // beginning is compared, leaving the wording after the entry's name free.
        try {
            in.loader.ImportJisyo(writeFile(c.records));
            ADD_FAILURE() << "the record was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(c.line)) << e.what();
        }
        EXPECT_FALSE(in.tr.InTransaction());
        // Good records ahead of the bad one must have had no effect either, so the old rows are
        // expected in every case, in both dictionaries.
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{"before"});
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDICTI")), QStringList{"before"});
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TORDICTI")), QStringList{"取引先"});
    }
    {
        SCOPED_TRACE("a short line of a dictionary not chosen, or of another kind, is not read");
        Bound in(other);
        // The short 300 line would be refused with both dictionaries chosen, as in the cases
        // above. Here it is passed over, as is the unknown kind 999, and the good records are
        // imported.
        in.loader.DicKind = 1;
        ASSERT_TRUE(in.loader.ImportJisyo(writeFile({goodClass, goodEntry, QStringLiteral("\"300\",1,"),
                                                    QStringLiteral("\"999\",")})));
        EXPECT_EQ(rowsOn(other, QStringLiteral("SELECT TEXT FROM TEKDICTI")), QStringList{"after"});
    }
}

} // namespace
