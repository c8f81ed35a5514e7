// The facility list of the open data set: what administrators and licensed operators
// may choose, in ordinary companies, medical corporations and companies without facilities.
#include "core/TSitenList.h"

#include <algorithm>

#include "core/TACCINF.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "core/tests/Utf8List.h"

namespace {

// Fills an accounting data set with a few facilities, groups and licences, opens a TSitenList on
// it and compares the lines and items that come back. The fixture connects the data set and
// empties the tables; a test then inserts its rows, sets the global AccInf and SystemDef, fills in
// the list's options and calls Open last, since Open works from what was set before. The closing
// tests drop a column to make Open fail, with and without a transaction of the caller.
const QString kFailed = QStringLiteral("支店リストの取得に失敗しました。");
constexpr int kDefaultColour = 0xFFAF80; // a facility without a colour of its own

// One row of SISETUMST. bumex is 1 for a facility that keeps departments, jigyo is its business
// kind, and xstr holds NAME=value lines: the COLOR of 03 stands on the second line and is still
// read, as decimal 65280.
struct Facility { const char* code; const char* name; int bumex; int jigyo; const char* xstr; };
// Has to stay an aggregate: the array behind a braced member list then lives as long as the Group.
// With a constructor taking the list, members would point at an array already gone.
struct Group { const char* code; const char* name; std::initializer_list<const char*> members; };

// Ordinary company: 02 and 03 keep departments; the row with an empty code is never listed.
const Facility kFacilities[] = {
    {"01", "本社", 0, 0, "COLOR=255"},
    {"02", "大阪", 1, 0, ""},
    {"03", "福岡", 1, 0, "NAME=x\r\nCOLOR=65280"},
    {"", "空コード", 1, 0, "COLOR=1"},
};
// The members let licences tell the groups apart: an operator with 01 and 02 gets G2, which needs
// only 01, but not G1, which also needs 03. G3 holds just the empty code and is not listed even
// for the administrator.
const Group kGroups[] = {
    {"G1", "西日本", {"02", "03"}},
    {"G2", "本社系", {"01"}},
    {"G3", "空の組", {""}},
};

// Medical corporation: business kinds 8 (00, 02, 04), 4 (03), 2 (01), 1 (05, 06).
const Facility kMedicalFacilities[] = {
    {"00", "法人本部", 0, 8, ""},
    {"01", "訪問看護", 0, 2, ""},
    {"02", "病院A", 1, 8, "COLOR=7"},
    {"03", "老健", 0, 4, ""},
    {"04", "病院B", 0, 8, ""},
    {"05", "その他A", 0, 1, ""},
    {"06", "その他B", 0, 1, ""},
};
const Group kMedicalGroups[] = {{"G1", "病院群", {"02", "04"}}};

class TSitenListTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        d->AccDatDisconnect(QString(), false, false);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
        ASSERT_TRUE(d->fnGetAccInfo());
        exec("DELETE FROM KS_SISAN"); // the fixture's assets stand on its facility
        exec("DELETE FROM OPDEFSISETU");
        exec("DELETE FROM OPLICENSE");
        exec("DELETE FROM SISETUMST");
        // A facility's own trigger makes these rows when it is added again.
        for (const char* table : {"ACCDEF5", "KAMOKU_SZ", "KAMOKU_TAX", "KS_TRANSSWK", "SWKDICTI", "TEKDIC", "TEKDICTI",
                                  "TORDICTI", "YOSOKUINF"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)).toUtf8().constData());
    }
    void TearDown() override
    {
        // AccInf is global and the tests overwrite its fields, so without this reset SITEN, BUMON
        // or IRYOUFLG would carry over into the next test.
        AccInf() = TACCINF();
        DmTest::TearDown();
    }
    // Runs one statement in its own transaction and commits it, so that a later Open sees the
    // change. The text is decoded as UTF-8, which lets a statement carry a Japanese name.
    void exec(const char* sql)
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QString::fromUtf8(sql));
        q.ExecQuery();
        tr.Commit();
    }
    // Taking the arrays by reference deduces both lengths, so a table can grow without a count to
    // keep in step. One commit at the end covers the facilities, the groups and their members.
    template <size_t F, size_t G>
    void putFacilities(const Facility (&facilities)[F], const Group (&groups)[G])
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery s(tr, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, BUMEX, MB_JIGYOU, XSTR) "
                                     "VALUES (:SCODE, :SNAME, :BUMEX, :MB, :XSTR)"));
        for (const Facility& f : facilities) {
            s.Bind({{"SCODE", QString::fromUtf8(f.code)}, {"SNAME", QString::fromUtf8(f.name)}, {"BUMEX", f.bumex},
                    {"MB", f.jigyo}, {"XSTR", QString::fromUtf8(f.xstr)}});
            s.ExecQuery();
        }
        FbQuery g(tr, QStringLiteral("INSERT INTO SISETUGROUP (GCODE, GNAME) VALUES (:GCODE, :GNAME)"));
        FbQuery m(tr, QStringLiteral("INSERT INTO SISETUGROUPLIST (GCODE, SCODE) VALUES (:GCODE, :SCODE)"));
        for (const Group& group : groups) {
            g.Bind({{"GCODE", QString::fromUtf8(group.code)}, {"GNAME", QString::fromUtf8(group.name)}});
            g.ExecQuery();
            for (const char* member : group.members) {
                m.Bind({{"GCODE", QString::fromUtf8(group.code)}, {"SCODE", QString::fromUtf8(member)}});
                m.ExecQuery();
            }
        }
        tr.Commit();
    }
    // The signed-on operator's licences replace the ones he had.
    void license(std::initializer_list<const char*> codes)
    {
        // Comes before the guard because exec uses the same IBTransactionDAT and has committed by
        // then. With an empty list the loop adds nothing and the operator is left without
        // licences.
        exec("DELETE FROM OPLICENSE");
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (:OPCODE, :SCODE)"));
        for (const char* code : codes) {
            q.Bind({{"OPCODE", SystemDef().OPNO}, {"SCODE", QString::fromUtf8(code)}});
            q.ExecQuery();
        }
        tr.Commit();
    }
    void signOn(bool admin) { SystemDef().JOBLEVEL = admin ? 9 : 1; }
    // Switches facilities on and picks the variant: data type 3 sets IRYOUFLG to 1, other types to
    // 0. A test that wants another flag has to set it after this call.
    void useFacilities(int dataType)
    {
        AccInf().SITEN = 1;
        AccInf().DATATYPE = dataType;
        AccInf().IRYOUFLG = dataType == 3 ? 1 : 0;
    }
};

// kind adds up the parts to list: 1 whole company, 2 groups, 4 facilities, 8 facilities with
// departments. With 15, a facility such as 02 therefore comes twice.
struct ListCase
{
    const char* name;
    bool admin;
    std::initializer_list<const char*> licences;
    quint8 kind;
    std::initializer_list<const char*> lines;
};

TEST_F(TSitenListTest, OrdinaryCompanyWithFacilities)
{
    putFacilities(kFacilities, kGroups);
    useFacilities(1);
    // The whole company needs a licence for 01, 02 and 03 alike: with 01 and 02 it is withheld,
    // with all three it is granted although the operator has none for the empty code.
    const ListCase cases[] = {
        {"administrator: every facility", true, {"01"}, 4, {"01:本社", "02:大阪", "03:福岡"}},
        {"operator: his facilities only", false, {"01", "02", ""}, 4, {"01:本社", "02:大阪"}},
        {"operator holding every facility", false, {"01", "02", "03"}, 4, {"01:本社", "02:大阪", "03:福岡"}},
        {"administrator: groups", true, {}, 2, {"(G1):西日本", "(G2):本社系"}},
        {"operator: groups whose members he all holds", false, {"01", "02", ""}, 2, {"(G2):本社系"}},
        {"operator without a facility: no whole company", false, {"01", "02", ""}, 1, {}},
        {"operator holding every facility: whole company", false, {"01", "02", "03"}, 1, {"法人全体"}},
        {"administrator without licences: whole company", true, {}, 1, {"法人全体"}},
        {"administrator: facilities with departments", true, {}, 8, {"02:大阪", "03:福岡"}},
        {"operator: his facilities with departments", false, {"01", "02", ""}, 8, {"02:大阪"}},
        {"administrator: every part in order", true, {}, 15,
         {"法人全体", "(G1):西日本", "(G2):本社系", "01:本社", "02:大阪", "03:福岡", "02:大阪", "03:福岡"}},
        {"operator without licences", false, {}, 15, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        license(c.licences);
        signOn(c.admin);
        TSitenList list;
        list.Kind = c.kind;
        list.Open(SystemDef().OPNO);
        const QStringList expected = utf8List(c.lines);
        EXPECT_EQ(list.Lines, expected);
        EXPECT_EQ(list.Count, expected.size());
        EXPECT_EQ(list.Items.size(), static_cast<size_t>(expected.size()));
        // -1 marks an administrator's list, which licences do not narrow; an operator's list keeps
        // the number given to Open.
        EXPECT_EQ(list.OpCode, c.admin ? -1 : SystemDef().OPNO);
        EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// kind is the type of an item, not the bit put into Kind: 0 whole company, 1 group or business
// kind, 2 facility, 3 facility with departments, 5 a medical corporation's group.
struct ItemCase { const char* scode; const char* sname; int kind; int jigyo; int bumex; int color; };

void expectItems(const TSitenList& list, std::initializer_list<ItemCase> expected)
{
    // The loop indexes Items by the expected rows, so a differing size has to stop here. ASSERT
    // returns only from this helper; the calling test goes on.
    ASSERT_EQ(list.Items.size(), expected.size());
    int i = 0;
    for (const ItemCase& e : expected) {
        SCOPED_TRACE(i);
        const TSitenListRec& r = list.Items[i];
        EXPECT_EQ(r.SCODE, QString::fromUtf8(e.scode));
        EXPECT_EQ(list.GetSCode(i), QString::fromUtf8(e.scode));
        EXPECT_EQ(r.SNAME, QString::fromUtf8(e.sname));
        EXPECT_EQ(r.KIND, e.kind);
        EXPECT_EQ(r.JIGYO, e.jigyo);
        EXPECT_EQ(r.BUMEX, e.bumex);
        EXPECT_EQ(r.COLOR, e.color);
        EXPECT_TRUE(r.Text1.isEmpty());
        EXPECT_TRUE(r.Text2.isEmpty());
        ++i;
    }
}

TEST_F(TSitenListTest, OrdinaryItemFields)
{
    putFacilities(kFacilities, kGroups);
    useFacilities(1);
    // The company's department flag is on, yet the whole-company item is expected with BUMEX 0;
    // facilities take theirs from their own rows. JIGYO is 1 throughout although the table stores
    // 0.
    AccInf().BUMON = 1;
    signOn(true);
    TSitenList list;
    list.Kind = 15;
    list.Open(SystemDef().OPNO);
    expectItems(list, {
        {" ", "法人全体", 0, 1, 0, 0},
        {"G1", "西日本", 1, 1, 0, 0},
        {"G2", "本社系", 1, 1, 0, 0},
        {"01", "本社", 2, 1, 0, 255},
        {"02", "大阪", 2, 1, 1, kDefaultColour},
        {"03", "福岡", 2, 1, 1, 65280},
        {"02", "大阪", 3, 1, 1, kDefaultColour},
        {"03", "福岡", 3, 1, 1, 65280},
    });
    // Eight items make 7 the last valid index, so 8 is the first past the end. The empty result
    // differs from the single blank that the whole-company item has as its code.
    for (int index : {-1, 8, 100})
        EXPECT_TRUE(list.GetSCode(index).isEmpty()) << index;
}

struct CaptionCase { const char* name; int dataType; const char* caption; };

TEST_F(TSitenListTest, WholeCompanyCaptionFollowsTheDataType)
{
    putFacilities(kFacilities, kGroups);
    signOn(true);
    const CaptionCase cases[] = {
        {"corporation", 1, "法人全体"},
        {"individual", 2, "総体"},
        {"medical corporation", 3, "法人全体"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useFacilities(c.dataType);
        TSitenList list;
        list.Kind = 1;
        list.Open(SystemDef().OPNO);
        EXPECT_EQ(list.Lines, QStringList{QString::fromUtf8(c.caption)});
    }
}

struct NoFacilityCase
{
    const char* name;
    quint8 kind;
    std::initializer_list<int> bumex; // one whole-company entry per value
};

TEST_F(TSitenListTest, CompanyWithoutFacilitiesListsTheWholeCompany)
{
    putFacilities(kFacilities, kGroups); // rows left over are not listed while facilities are off
    license({"01"});
    AccInf().SITEN = 0;
    AccInf().BUMON = 1;
    signOn(false);
    // A facility part turns into a whole-company entry here, and part 4 takes its flag from BUMON.
    // Kind 12 (4 + 8) thus gives two entries, flags 1 and 0. Once part 1 is asked for, the
    // facility parts add nothing: 5 and 13 give one entry with flag 0.
    const NoFacilityCase cases[] = {
        {"facilities: department flag of the company", 4, {1}},
        {"facilities with departments", 8, {0}},
        {"whole company and facilities: one entry", 5, {0}},
        {"whole company and both facility parts", 13, {0}},
        {"both facility parts", 12, {1, 0}},
        {"groups only", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSitenList list;
        list.Kind = c.kind;
        list.Open(SystemDef().OPNO);
        ASSERT_EQ(list.Items.size(), c.bumex.size());
        EXPECT_EQ(list.Count, static_cast<int>(c.bumex.size()));
        int i = 0;
        for (int bumex : c.bumex) {
            EXPECT_EQ(list.Lines[i], QStringLiteral("株式会社髙橋商店"));
            EXPECT_EQ(list.Items[i].SCODE, QStringLiteral(" "));
            EXPECT_EQ(list.Items[i].KIND, 0);
            EXPECT_EQ(list.Items[i].JIGYO, 1);
            EXPECT_EQ(list.Items[i].BUMEX, bumex);
            ++i;
        }
    }
}

TEST_F(TSitenListTest, TabSeparatedLinesQuoteTheFields)
{
    putFacilities(kFacilities, kGroups);
    exec("UPDATE SISETUMST SET SNAME='本\"社' WHERE SCODE='01'");
    // Set once for both cases: the loop does not read the licences of a row, so the empty lists
    // below do not mean an operator without licences.
    license({"01", "02", "03"});
    useFacilities(1);
    // A double quote inside a name would clash with the quotes around the field, so the line shows
    // an apostrophe instead. The second field is filled only for groups, with the code without
    // brackets.
    const ListCase cases[] = {
        {"administrator", true, {}, 7,
         {"\"法人全体\"\t\"\"\t\"\"", "\"(G1)\"\t\"G1\"\t\"西日本\"", "\"(G2)\"\t\"G2\"\t\"本社系\"",
          "\"01\"\t\"\"\t\"本'社\"", "\"02\"\t\"\"\t\"大阪\"", "\"03\"\t\"\"\t\"福岡\""}},
        // The whole company granted by an operator's licences is written with commas.
        {"operator holding every facility", false, {}, 5,
         {"\"法人全体\",\"\",\"\"", "\"01\"\t\"\"\t\"本'社\"", "\"02\"\t\"\"\t\"大阪\"",
          "\"03\"\t\"\"\t\"福岡\""}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        signOn(c.admin);
        TSitenList list;
        list.Kind = c.kind;
        list.LineFormat = 1;
        list.Open(SystemDef().OPNO);
        EXPECT_EQ(list.Lines, utf8List(c.lines));
        const auto head = std::find_if(list.Items.begin(), list.Items.end(),
                                       [](const TSitenListRec& r) { return r.SCODE == QLatin1String("01"); });
        ASSERT_NE(head, list.Items.end());
        EXPECT_EQ(head->SNAME, QStringLiteral("本\"社")); // the item keeps the name
    }
}

struct MedicalCase
{
    const char* name;
    bool admin;
    quint8 kind;
    int jigyoFilter;
    quint8 include00;
    std::initializer_list<const char*> lines;
};

TEST_F(TSitenListTest, MedicalCorporation)
{
    putFacilities(kMedicalFacilities, kMedicalGroups);
    license({"01", "02", "04", "05"}); // every facility of kinds 8 (but 00) and 2; one of kind 1
    useFacilities(3);
    // 00 does not count towards a business kind: the operator lacks it but holds 02 and 04, so
    // kind 8 is listed. Kind 4 drops out for want of 03, and kind 1 because he holds 05 but not
    // 06. JigyoFilter narrows business kinds and facilities and leaves the group line in place.
    const MedicalCase cases[] = {
        {"administrator: business kinds 8, 4, 2, 1, then groups", true, 2, 0, 1,
         {"病院・診療所", "老人保健施設", "指定訪問看護", "その他の事業", "(G1):病院群"}},
        {"operator: only kinds whose facilities he all holds", false, 2, 0, 1,
         {"病院・診療所", "指定訪問看護", "(G1):病院群"}},
        {"administrator: business kind filter", true, 2, 8, 1, {"病院・診療所", "(G1):病院群"}},
        {"administrator: facilities with 00", true, 4, 0, 1,
         {"00:法人本部", "01:訪問看護", "02:病院A", "03:老健", "04:病院B", "05:その他A", "06:その他B"}},
        {"administrator: facilities without 00", true, 4, 0, 0,
         {"01:訪問看護", "02:病院A", "03:老健", "04:病院B", "05:その他A", "06:その他B"}},
        {"operator: his facilities", false, 4, 0, 1, {"01:訪問看護", "02:病院A", "04:病院B", "05:その他A"}},
        {"administrator: facilities of one business kind", true, 4, 8, 1, {"00:法人本部", "02:病院A", "04:病院B"}},
        {"administrator: facilities with departments", true, 8, 0, 1, {"02:病院A"}},
        {"operator: no whole company without 00, 03 and 06", false, 1, 0, 1, {}},
        {"administrator: whole company", true, 1, 0, 1, {"法人全体"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signOn(c.admin);
        TSitenList list;
        list.Kind = c.kind;
        list.JigyoFilter = c.jigyoFilter;
        list.Include00 = c.include00;
        list.Open(SystemDef().OPNO);
        const QStringList expected = utf8List(c.lines);
        EXPECT_EQ(list.Lines, expected);
        EXPECT_EQ(list.Count, expected.size());
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TSitenListTest, MedicalItemFields)
{
    putFacilities(kMedicalFacilities, kMedicalGroups);
    useFacilities(3);
    AccInf().BUMON = 1;
    signOn(true);
    TSitenList list;
    list.Kind = 15;
    // Leaves 00, 02 and 04 of the seven facilities; 00 stays because Include00 is not touched. The
    // business kind has the same blank SCODE as the whole company, so KIND has to tell them apart.
    list.JigyoFilter = 8;
    list.Open(SystemDef().OPNO);
    expectItems(list, {
        {" ", "法人全体", 0, 0, 0, 0},
        {" ", "病院・診療所", 1, 8, 0, 0},
        {"G1", "病院群", 5, 0, 0, 0},
        {"00", "法人本部", 2, 8, 0, kDefaultColour},
        {"02", "病院A", 2, 8, 1, 7},
        {"04", "病院B", 2, 8, 0, kDefaultColour},
        {"02", "病院A", 3, 8, 1, 7},
    });
}

TEST_F(TSitenListTest, OpenRunsNeitherVariantForAnUnknownBusinessFlag)
{
    putFacilities(kFacilities, kGroups);
    useFacilities(1);
    // Set after useFacilities, which would put it back to 0. Open then has to leave the list empty
    // without throwing.
    AccInf().IRYOUFLG = 2;
    signOn(true);
    TSitenList list;
    list.Kind = 15;
    list.Open(SystemDef().OPNO);
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_TRUE(list.Lines.isEmpty());
}

TEST_F(TSitenListTest, ClearEmptiesTheList)
{
    putFacilities(kFacilities, kGroups);
    useFacilities(1);
    signOn(true);
    TSitenList list;
    list.Kind = 4;
    list.Open(SystemDef().OPNO);
    ASSERT_EQ(list.Count, 3);
    list.Clear();
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.OpCode, 0);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_TRUE(list.Lines.isEmpty());
    EXPECT_TRUE(list.GetSCode(0).isEmpty());
}

TEST_F(TSitenListTest, DatabaseErrorIsLoggedAndPassedOn)
{
    putFacilities(kFacilities, kGroups);
    // Makes the list's query fail in the database. As no transaction is open when Open is called,
    // the list has to report the failure itself: one message, a log entry, its transaction ended,
    // and the exception still passed on.
    exec("ALTER TABLE SISETUMST DROP XSTR");
    useFacilities(1);
    signOn(true);
    TSitenList list;
    list.Kind = 4;
    EXPECT_THROW(list.Open(SystemDef().OPNO), FbError);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(kFailed)) << messages.shown[0].first.toStdString();
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TSitenList.Execute "))) << log[1].toStdString();
}

TEST_F(TSitenListTest, DatabaseErrorInTheCallersTransactionIsLeftToTheCaller)
{
    putFacilities(kFacilities, kGroups);
    exec("ALTER TABLE SISETUMST DROP XSTR");
    useFacilities(1);
    signOn(true);
    // Started after the exec calls, which commit on this same object. The transaction now belongs
    // to the caller, so a failing Open may neither end it nor show a message, and the test rolls
    // it back itself.
    d->IBTransactionDAT.StartTransaction();
    TSitenList list;
    list.Kind = 4;
    EXPECT_THROW(list.Open(SystemDef().OPNO), FbError);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
    d->IBTransactionDAT.Rollback();
}

} // namespace
