/*
 * Runs the register-to-XML export against small accounting databases built for each test, and
 * checks the status Make returns, the XML it leaves and the messages it shows. A list of fixture
 * assets goes into DataSet, which creates and opens a database and fills the accounting settings;
 * Make then reads the assets through the transaction and adds DATA to a document that already has
 * its REPORT root. A MessageRecorder has to exist before the call whose messages a test examines.
 * The last two tests go one level up, through the data module and THojinZeiGenkaDataExport, and
 * check the finished file and the error codes.
 */
#include "linkage/THojinZeiGenka19DataMake.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "linkage/EDataExportError.h"
#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "platform/xml/tests/XmlTestUtil.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/win/Registry.h"
#include "tools/fixture/Fixture.h"
#include "linkage/tests/Yen.h"

namespace {


// Fills just the fields the tests here have in common; amounts, rates and flags keep the
// FixtureAsset defaults until the caller sets them. Passing QDate() gives an asset without an
// acquisition date, which several tests need. The name is taken as UTF-8, the account code as
// Latin-1, so the code must stay within that set.
FixtureAsset asset(int method, const char* kcode, const char* name, QDate acquired, int life)
{
    FixtureAsset a;
    a.gshouhou = method;
    a.kcode = QString::fromLatin1(kcode);
    a.meisyou = QString::fromUtf8(name);
    a.syutodate = acquired;
    a.taiyouyy = life;
    return a;
}

// Assets of every method, with the cases the format distinguishes (values by hand).
std::vector<FixtureAsset> sampleAssets()
{
    std::vector<FixtureAsset> list;
    // Method 1, new rule.
    FixtureAsset a = asset(1, "1401", "本社ビル", {2015, 4, 1}, 24);
    a.syutokin = yen(10000000);
    a.kisokin = yen(10000000);
    // Rates are held in ten-thousandths: 420 is 0.042, and 10,000,000 x 0.042 gives the 420,000 of
    // depreciation set below.
    a.syouritu = 420;
    a.futusyoukin = yen(420000);
    a.syoukinkei = yen(420000);
    a.matumisyoukin = yen(8000000);
    list.push_back(a);
    // Method 1, old rule below the limit, half a yen in the cost.
    a = asset(1, "1403", "旧営業車", {2006, 10, 1}, 6);
    // Written raw because it has a fraction: amounts carry four implied decimals, so 10000055000
    // is 1,000,005.5 yen.
    a.syutokin = 10000055000;
    a.kisokin = yen(500000);
    a.syouritu = 1660;
    a.futusyoukin = yen(90000);
    a.warisyoukin = yen(10000);
    // The total is 90,000 + 10,000, and with the closing value of 400,000 it adds up to the base
    // of 500,000. An edit to one of these amounts has to carry through to the others.
    a.syoukinkei = yen(100000);
    a.matumisyoukin = yen(400000);
    list.push_back(a);
    // Method 1, old rule at the limit; the name straddles byte 16.
    a = asset(1, "1402", "ABCDEFGHIJKLMNO漢字", {1990, 5, 20}, 15);
    a.syutokin = yen(500000);
    a.syoukinkei = yen(1);
    // 24,999 plus the 1 yen of depreciation is 25,000, exactly 5 % of the cost of 500,000, which
    // is what puts this asset at the limit.
    a.matumisyoukin = yen(24999);
    list.push_back(a);
    // Method 2, new rule, 200 %, A < B.
    a = asset(2, "1404", "旋盤", {2015, 4, 1}, 10);
    a.syutokin = yen(1000000);
    // 400,000 x 0.2 gives 80,000, above the guarantee amount of 1,000,000 x 0.06552 = 65,520, so
    // the ordinary amount stands.
    a.kisokin = yen(400000);
    a.syouritu = 2000;
    a.futusyoukin = yen(80000);
    a.syoukinkei = yen(80000);
    a.matumisyoukin = yen(320000);
    list.push_back(a);
    // Method 2, new rule, A > B, revised value entered by hand.
    a = asset(2, "1404", "フライス盤", {2016, 7, 1}, 10);
    a.syutokin = yen(1000000);
    // Here 300,000 x 0.2 is only 60,000, below the guarantee amount of 65,520. That is the
    // opposite case to the asset before, with the same cost, life and rate.
    a.kisokin = yen(300000);
    a.syouritu = 2000;
    a.futusyoukin = yen(65520);
    a.syoukinkei = yen(65520);
    a.matumisyoukin = yen(234480);
    a.kaiteisyutokukagaku = yen(650000);
    // Kept different from the 650,000 above, so that the output shows which of the two values was
    // taken.
    a.kaiteisyutokukagakuInput = yen(640000);
    a.isinpKaiteisyutokukagaku = 1;
    list.push_back(a);
    // Method 2, old rule.
    a = asset(2, "1404", "旧型プレス", {2006, 10, 1}, 10);
    a.syutokin = yen(1000000);
    a.kisokin = yen(300000);
    a.syouritu = 2060;
    // 300,000 x 0.206 = 61,800; the 8,200 below brings the total to 70,000, leaving 230,000.
    a.futusyoukin = yen(61800);
    a.warisyoukin = yen(8200);
    a.syoukinkei = yen(70000);
    a.matumisyoukin = yen(230000);
    list.push_back(a);
    // Method 2, from 2012-04-01 with the 250 % flag: 250 % table, life 5.
    a = asset(2, "1404", "検査装置", {2012, 5, 1}, 5);
    a.syutokin = yen(300000);
    a.kisokin = yen(50000);
    a.syouritu = 5000;
    a.futusyoukin = yen(25000);
    a.syoukinkei = yen(25000);
    a.matumisyoukin = yen(25000);
    a.teiritu250 = 1;
    list.push_back(a);
    // Method 2 with the 200 % flag: guarantee from the adjusted value, A > B.
    a = asset(2, "1404", "溶接機", {2010, 4, 1}, 10);
    a.syutokin = yen(1000000);
    // Differs from the cost of 1,000,000 so that the base used for the guarantee shows in the
    // result. At 0.06552 it gives 58,968 instead of 65,520; both exceed 200,000 x 0.25 = 50,000,
    // so the comparison alone would not tell them apart.
    a.syutokukagakuchosei = yen(900001);
    a.kisokin = yen(200000);
    a.syouritu = 2500;
    a.futusyoukin = yen(50000);
    a.syoukinkei = yen(50000);
    a.matumisyoukin = yen(150000);
    a.kaiteisyutokukagaku = yen(262144);
    a.teiritu200 = 1;
    list.push_back(a);
    // Method 3.
    a = asset(3, "1701", "A&B<倉庫>", {2018, 10, 1}, 5);
    // Spread evenly over the life of 5 years: 500,000 / 5 = 100,000. The name holds characters
    // that are markup in XML, so it also exercises escaping.
    a.kisokin = yen(500000);
    a.syoukinkei = yen(100000);
    list.push_back(a);
    // Method 4: three rows, one without acquisition date (not checked for this method).
    a = asset(4, "1405", "パソコン", {2019, 6, 1}, 3);
    a.kisokin = yen(100000);
    // A third of 100,000 rounded down, while the next row has a third of 200,000 rounded up;
    // together they make exactly 100,000, a third of the combined 300,000.
    a.syoukinkei = yen(33333);
    list.push_back(a);
    a = asset(4, "1405", "プリンタ", QDate(), 3);
    a.kisokin = yen(200000);
    a.syoukinkei = yen(66667);
    list.push_back(a);
    a = asset(4, "1405", "除却済み", {2018, 6, 1}, 3);
    list.push_back(a);
    // Method 5: inside the fiscal year (both ends) and one day before it.
    a = asset(5, "1404", "事務机", {2019, 4, 1}, 0);
    a.syutokin = yen(250000);
    list.push_back(a);
    a = asset(5, "1404", "一二三四五六七八九十", {2020, 3, 31}, 0);
    a.syutokin = yen(199999);
    list.push_back(a);
    a = asset(5, "1404", "前期の机", {2019, 3, 31}, 0);
    a.syutokin = yen(100000);
    list.push_back(a);
    // Method 6.
    a = asset(6, "1406", "リース複合機", {2019, 5, 1}, 5);
    a.syoukikanStr = 2;
    a.syutokin = yen(2000000);
    a.zankahosyougaku = yen(100000);
    // The residual value comes off before the division: (2,000,000 - 100,000) / 5 = 380,000.
    a.futusyoukin = yen(380000);
    a.syoukinkei = yen(380000);
    list.push_back(a);
    return list;
}

// One accounting database in a fresh folder, opened embedded.
class DataSet
{
public:
    // The order of steps matters: the files must exist before the database is opened, and the
    // company values are copied into acc by hand because Make takes its settings from there. The
    // members db and tr must stay declared in this order, since tr is constructed from db and has
    // to be destroyed before it.
    explicit DataSet(const std::vector<FixtureAsset>& assets, const FixtureSchema& schema = {})
        : tr(db)
    {
        FixtureDataSet ds;
        ds.assets = assets;
        ds.schema = schema;
        // Rounding mode for the lump-sum third, passed on to acc below. The first test relies on
        // it: 800,000 / 3 must come out as 266,667.
        ds.company.sdaiHasuu1 = 2;
        Fixture::CreateDataSet(m_dir.path(), ds);
        Fixture::OpenDatabase(db, FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(m_dir.path(), ds.rec)));
        acc.KISHU = ds.company.kishu;
        acc.KIMATU = ds.company.kimatu;
        acc.KAISI = ds.company.kaisi;
        acc.KIKANMONTHS = 11;
        acc.SDAI_HASUU1 = ds.company.sdaiHasuu1;
    }
    FbDatabase db;
    FbTransaction tr;
    TACCINF acc;

private:
    QTemporaryDir m_dir;
};


// Gives the text of the whole saved document, XML declaration and REPORT included, so expected
// values have to spell those out too.
QString dataPart(TXmlSaveDoc& doc)
{
    return SavedText(doc);
}

// Make adds its DATA element below an existing root, so each test starts from a document holding
// nothing but REPORT.
TXmlSaveDoc rootDoc()
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
    doc.CreateRoot(QStringLiteral("REPORT"), {});
    return doc;
}

// What a document from rootDoc saves as when Make has failed: no DATA element at all. This differs
// from a run that finds no assets, which leaves an empty DATA.
const QString kEmptyReport = QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT/>\r\n");

} // namespace

// The assets go in as methods 6, 4, 3, 1, 4 and the sheets must come out as 1, 6, 3, 4: the order
// of the groups, which is neither the order of entry nor that of the method numbers. Line numbers
// start again at 1 in each group, and the two method 4 assets share one sheet.
TEST(THojinZeiGenka19DataMake, GroupsInGroupOrderWithLineNumbersAndClosingRecords)
{
    std::vector<FixtureAsset> assets;
    for (int method : {6, 4, 3, 1, 4}) {
        FixtureAsset a = asset(method, "1404", "品", {2019, 6, 1}, 3);
        // Makes each method 4 asset 400,000, the source of the 800,000 total checked below.
        a.kisokin = yen(method * 100000);
        assets.push_back(a);
    }
    DataSet ds(assets);
    MessageRecorder messages;
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stRowsFound);
    EXPECT_TRUE(messages.texts().isEmpty());
    const QString text = dataPart(doc);
    QStringList order;
    // Reduces the document to its skeleton: sheet openings, numbered rows and the two closing
    // records. Indentation is trimmed off, so only the sequence is compared.
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("<HJK")) || t.contains(QLatin1String("line=")) || t == u"<LEASE_OTHER>"
            || t == u"<IKKATU_TOUKI>")
            order << t;
    }
    EXPECT_EQ(order, (QStringList{
                         QStringLiteral("<HJK160119>"), QStringLiteral("<TEIGAKU_MEISAI_19 line=\"1\">"),
                         QStringLiteral("<HJK160419>"), QStringLiteral("<LEASE_MEISAI line=\"1\">"),
                         QStringLiteral("<LEASE_OTHER>"),
                         QStringLiteral("<HJK160619>"), QStringLiteral("<KINTOUSHOUKYAKU_MEISAI line=\"1\">"),
                         QStringLiteral("<HJK160819>"), QStringLiteral("<IKKATU_MEISAI line=\"1\">"),
                         QStringLiteral("<IKKATU_MEISAI line=\"2\">"), QStringLiteral("<IKKATU_TOUKI>")}));
    EXPECT_TRUE(text.contains(QStringLiteral("<LEASE_OTHER>\r\n        <LEASE_BIKOU_UP/>\r\n        <LEASE_BIKOU_DW/>\r\n      </LEASE_OTHER>")));
    // Two lump-sum rows of 400,000 each: S = 800,000, a third 266,666.67 rounded away (mode 2).
    EXPECT_TRUE(text.contains(QStringLiteral("<IKKATU_TOUKI_0200>800000</IKKATU_TOUKI_0200>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<IKKATU_TOUKI_0400>266667</IKKATU_TOUKI_0400>")));
    EXPECT_FALSE(ds.tr.InTransaction()); // started and committed by Make
}

TEST(THojinZeiGenka19DataMake, NoAssetWritesAnEmptyData)
{
    DataSet ds({});
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stNoAsset);
    // DATA stands without sheets; the export then raises code 16 and saves nothing.
    EXPECT_EQ(dataPart(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                            "<REPORT>\r\n  <DATA/>\r\n</REPORT>\r\n"));
}

// The asset is dated one day before the fiscal year starts. It is left out by the selection and
// not treated as an error, so the result is the same as for an empty register.
TEST(THojinZeiGenka19DataMake, SmallSumAssetsBeforeTheFiscalYearAreNotRead)
{
    FixtureAsset a = asset(5, "1404", "前期の机", {2019, 3, 31}, 0);
    a.syutokin = yen(100000);
    DataSet ds({a});
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stNoAsset);
}

TEST(THojinZeiGenka19DataMake, MissingAcquisitionDateStopsAllButLumpSum)
{
    FixtureAsset lump = asset(4, "1405", "日付なし", QDate(), 3);
    {
        // The inner scope ends this database and its recorder before the second half sets up its
        // own, so messages from the two runs cannot mix.
        DataSet ds({lump});
        MessageRecorder messages;
        THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
        TXmlSaveDoc doc = rootDoc();
        EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stRowsFound);
        EXPECT_TRUE(messages.texts().isEmpty());
    }
    FixtureAsset straight = lump;
    straight.gshouhou = 1;
    // The lump-sum asset is acceptable by itself, as just shown; one undated asset of another
    // method is enough to fail the whole run.
    DataSet ds({lump, straight});
    MessageRecorder messages;
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stFailed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("例外エラー\r取得年月が設定されていません。\r\r")});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
    // The failure takes DATA out again, and the transaction Make started must not be left open
    // either.
    EXPECT_EQ(dataPart(doc), kEmptyReport);
    EXPECT_FALSE(ds.tr.InTransaction());
}

// Bytes another tool wrote into the register (as octets, past the engine's own check)
// that are no Shift_JIS end the run with the field, the bytes and the asset named;
// nothing of the register reaches the document. Both assets carry the same unreadable
// name in the first case: the management and record numbers tell which one stopped it.
TEST(THojinZeiGenka19DataMake, BytesThatAreNoShiftJisStopTheRunNamingFieldAndAsset)
{
    struct Case { const char* name; const char* sql; QByteArray bytes; const char* message; };
    const Case cases[] = {
        {"asset name", "UPDATE KS_SISAN SET MEISYOU = CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS)", QByteArray("\x8E\xD4\x85\x40"),
         "例外エラー\r資産名「車\uFFFD@」（管理番号「000002」、レコード番号 2）の項目 MEISYOU のバイト「85 40」は Shift_JIS で読めません。\r\r"},
        {"account name", "UPDATE KAMOKUMST SET KNAME = CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS) WHERE KCODE = '1701'", QByteArray("\xEB\x40"),
         "例外エラー\r資産名「車両」（管理番号「000001」、レコード番号 1）の項目 KNAME のバイト「EB 40」は Shift_JIS で読めません。\r\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet ds({asset(3, "1701", "車両", {2018, 10, 1}, 5), asset(1, "1401", "本社ビル", {2015, 4, 1}, 24)});
        {
            // The change is committed within this scope, so Make afterwards finds no active
            // transaction and starts its own.
            FbTransactionGuard tr(ds.tr);
            FbQuery q(tr, QString::fromUtf8(c.sql));
            q.Bind({{"V", FbBindValue::Bytes(c.bytes)}});
            q.ExecQuery();
            tr.Commit();
        }
        MessageRecorder messages;
        THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
        TXmlSaveDoc doc = rootDoc();
        EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stFailed);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(dataPart(doc), kEmptyReport);
    }
}

// Counterpart to the first test, where Make starts and commits the transaction itself. When the
// caller already has one open, Make reads inside it and leaves it open, so the commit at the end
// belongs to the caller.
TEST(THojinZeiGenka19DataMake, ActiveTransactionIsNeitherStartedNorEnded)
{
    DataSet ds({asset(3, "1701", "繰延資産", {2018, 10, 1}, 5)});
    ds.tr.StartTransaction();
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stRowsFound);
    EXPECT_TRUE(ds.tr.InTransaction());
    ds.tr.Commit();
}

TEST(THojinZeiGenka19DataMake, DatabaseErrorShowsTheDatabaseBox)
{
    DataSet ds({asset(3, "1701", "繰延資産", {2018, 10, 1}, 5)});
    // Closing the connection after the data set is complete makes the first database access in
    // Make fail. The error has to come back as stFailed with a message and must not escape as an
    // exception.
    ds.db.Close();
    MessageRecorder messages;
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stFailed);
    ASSERT_EQ(messages.texts().size(), 1);
    // The text between heading and ending comes from the database side, so only the fixed parts
    // are compared.
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r")));
    EXPECT_TRUE(messages.texts()[0].endsWith(QStringLiteral("\r\r")));
}

// The column is looked up by name only when a row calls for it. An asset with the 200 % flag needs
// the adjusted value and fails without the column; the same asset without the flag never asks for
// it.
TEST(THojinZeiGenka19DataMake, MissingColumnFailsWhenARowNeedsIt)
{
    FixtureAsset a = asset(2, "1404", "溶接機", {2010, 4, 1}, 10);
    a.teiritu200 = 1;
    FixtureSchema schema;
    schema.droppedAssetColumns = {QStringLiteral("SYUTOKUKAGAKUCHOSEI")};
    DataSet ds({a}, schema);
    MessageRecorder messages;
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stFailed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("例外エラー\rField 'SYUTOKUKAGAKUCHOSEI' not found\r\r")});

    // The same table with a row that does not need the column exports normally.
    a.teiritu200 = 0;
    DataSet without({a}, schema);
    THojinZeiGenka19DataMake maker2(without.tr, without.acc);
    TXmlSaveDoc doc2 = rootDoc();
    EXPECT_EQ(maker2.Make(doc2), THojinZeiGenka19DataMake::stRowsFound);
    // The recorder is still the one from the first run, so a count of 1 means the second run added
    // no message.
    EXPECT_EQ(messages.texts().size(), 1);
}

// Groups 1 and 2 reach the document while group 3 is still unread; a failure there
// takes all of DATA back out.
TEST(THojinZeiGenka19DataMake, FailureAfterWrittenGroupsLeavesNoData)
{
    std::vector<FixtureAsset> assets;
    for (int i = 0; i < 300; ++i) {
        // Alternates methods 1 and 2, giving 150 rows in each group.
        assets.push_back(asset(1 + i % 2, "1404", "旋盤", {2015, 4, 1}, 10));
        assets.back().syutokin = yen(1000000 + i);
    }
    // Method 6 comes after methods 1 and 2 in the group order, so its missing date is met only
    // once their rows have been handled.
    assets.push_back(asset(6, "1406", "日付なしリース", QDate(), 5));
    DataSet ds(assets);
    MessageRecorder messages;
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stFailed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("例外エラー\r取得年月が設定されていません。\r\r")});
    EXPECT_EQ(dataPart(doc), kEmptyReport);
}

TEST(THojinZeiGenka19DataMake, WithoutRateFlagColumnsTheFlagReadsZero)
{
    FixtureAsset a = asset(2, "1404", "旋盤", {2015, 4, 1}, 10);
    a.teiritu250 = 1; // not stored: the columns are dropped
    DataSet ds({a}, FixtureSchema::WithoutTeirituColumns());
    THojinZeiGenka19DataMake maker(ds.tr, ds.acc);
    TXmlSaveDoc doc = rootDoc();
    EXPECT_EQ(maker.Make(doc), THojinZeiGenka19DataMake::stRowsFound);
    const QString text = dataPart(doc);
    // The flag set above would have asked for the 250 % table. Read as 0, it leaves the 200 %
    // table, whose guarantee rate for a life of 10 is the 0.06552 checked next.
    EXPECT_TRUE(text.contains(QStringLiteral("<TEIRITU_MEISAI_19_0450>0</TEIRITU_MEISAI_19_0450>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<TEIRITU_MEISAI_19_2700>0.06552</TEIRITU_MEISAI_19_2700>")));
}

// The whole intermediate file of a data set with assets of every method, through the
// data module as the wizard runs it, byte for byte against a file checked by hand.
// QX_UPDATE_GOLDEN=1 rewrites the file for a new review.
TEST(THojinZeiGenkaDataExport, WholeFileMatchesTheGoldenFile)
{
    QTemporaryDir root;
    // Both settings go in before the registry values are written, so the test works in its
    // temporary folder. Product name and version are then fixed, as a byte-for-byte comparison
    // cannot tolerate values that vary between machines.
    qputenv("QX_COMMON_APPDATA", root.path().toLocal8Bit());
    qputenv("QX_REGISTRY_FILE", root.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
    fnSetDefaultAppInfo(AppInfo());
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000"), QStringLiteral("Product"), QStringLiteral("アンブレル財務"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000"), QStringLiteral("Version"), QStringLiteral("10.0.0"));

    DataSet ds(sampleAssets());
    TDM dataModule;
    // The data module opens the same database under its own connection, as ds.db stays open. The
    // account information must load before AccInf() is used to fill the export below.
    Fixture::OpenDatabase(dataModule.IBDatabaseDAT, ds.db.DatabaseName());
    ASSERT_TRUE(dataModule.fnGetAccInfo());

    const QString golden = QStringLiteral(QX_LINKAGE_GOLDEN_DIR "/hj19-sample.xml");
    // Held in memory, and streamed to the file as the program writes it: the same bytes.
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "held in memory");
        const QString path = root.filePath(streamed ? QStringLiteral("streamed.xml") : QStringLiteral("hj19.xml"));
        {
            // The scope destroys the export and the document before the file is read back for
            // comparison.
            THojinZeiGenkaDataExport e(0, path);
            e.TradeName = AccInf().SHOUGOU;
            e.Kishu = AccInf().KISHU;
            e.Kimatu = AccInf().KIMATU;
            TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
            // Streaming is switched on before the first node is added, and SaveToFile is called
            // with the same path in both modes.
            if (streamed)
                doc.StreamTo(path);
            e.SetSystemNode(doc);
            e.SetBasicNode(doc);
            e.Export(doc);
            doc.SaveToFile(path);
        }
        if (!streamed && qEnvironmentVariableIntValue("QX_UPDATE_GOLDEN") == 1)
            QFile::copy(path, golden);
        EXPECT_EQ(ReadAllBytes(path), ReadAllBytes(golden));
    }
    // The folder is deleted when the test ends, so the variables must not go on pointing into it
    // for later tests in this process.
    qunsetenv("QX_COMMON_APPDATA");
    qunsetenv("QX_REGISTRY_FILE");
}

// Export turns the status from Make into an EDataExportError: 16 when no asset is found, 7 when
// reading fails. Detail stays empty, because the specific reason is shown as a message, which the
// recorder picks up here. Nothing is saved to the path given to the export.
TEST(THojinZeiGenkaDataExport, OutcomeCodes)
{
    QTemporaryDir root;
    qputenv("QX_COMMON_APPDATA", root.path().toLocal8Bit());
    MessageRecorder messages;
    struct Case { const char* name; std::vector<FixtureAsset> assets; int code; const char* message; };
    const Case cases[] = {
        {"no asset", {}, 16, "対象の減価償却資産が登録されていません。"},
        {"no acquisition date", {asset(1, "1401", "建物", QDate(), 24)}, 7, "減価償却資産の取得に失敗しました。"},
        // The date value 0 is an acquisition date never entered, as NULL is.
        {"acquisition date of day 0", {asset(1, "1401", "建物", {1899, 12, 30}, 24)}, 7,
         "減価償却資産の取得に失敗しました。"},
        {"day 0 in the even method", {asset(3, "1701", "繰延資産", {1899, 12, 30}, 5)}, 7,
         "減価償却資産の取得に失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSet ds(c.assets);
        TDM dataModule;
        Fixture::OpenDatabase(dataModule.IBDatabaseDAT, ds.db.DatabaseName());
        ASSERT_TRUE(dataModule.fnGetAccInfo());
        THojinZeiGenkaDataExport e(1, root.filePath(QStringLiteral("x.xml")));
        TXmlSaveDoc doc = rootDoc();
        // Only EDataExportError is caught. An exception of another type leaves the test body and
        // is reported by the framework, so a wrong error type fails the case as well.
        try {
            e.Export(doc);
            FAIL() << "no error";
        } catch (const EDataExportError& err) {
            EXPECT_EQ(err.ErrorCode(), c.code);
            EXPECT_EQ(err.Message(), QString::fromUtf8(c.message));
            EXPECT_EQ(err.Detail(), QString());
        }
    }
    qunsetenv("QX_COMMON_APPDATA");
}
