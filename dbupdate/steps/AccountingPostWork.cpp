/*
 * Builds and runs the changes that follow the accounting scripts. The Budget functions only turn
 * the constant tables into SQL text, choosing rows by data kind, edition and code type;
 * RunPostStatements then executes such a list in order. The statement settings take a separate
 * path: KessanSettingsOf derives plain numbers from the operator's settings, and
 * WriteKessanSettings binds them into one UPDATE. No function here commits, so the surrounding
 * transaction decides whether the changes stay.
 */
#include "dbupdate/steps/AccountingPostWork.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "core/TSystemDef.h"
#include "dbupdate/steps/AccountingLiveWork.h"
#include "platform/db/FbQuery.h"

// Neither this statement nor the next has a WHERE clause, so each changes all rows of its table.
const char kRoundBudgets[] = "UPDATE KAMOKU_MS SET BYOSAN=F_ROUND(BYOSAN),BYOSAN2=F_ROUND(BYOSAN2),BYOSAN3=F_ROUND(BYOSAN3)";
const char kClearDayNumbers[] = "UPDATE SIWAKE SET DNUM=0";

namespace {

// Budget groups: a group name and its account codes.
struct Group
{
    const char* name;
    // An initializer_list only points at its elements and does not own them. The tables below are
    // constants that last for the whole run; a Group kept from a local list would point at dead
    // storage.
    std::initializer_list<const char*> codes;
};
using Groups = std::initializer_list<Group>;

const char kTax[] = "法人税等";
const char kDepreciation[] = "減価償却費";
const char kShortLoans[] = "短期借入金返済";
const char kLongLoans[] = "長期借入金返済";
const char kStock[] = "期首期末棚卸";

const Groups kCorporationStandard = {
    {kTax, {"8301", "8302"}},
    {kDepreciation, {"5606", "6204"}},
    {kShortLoans, {"2103"}},
    {kLongLoans, {"2202"}},
    {kStock, {"5101", "5301", "5401", "5411", "5701", "5801"}},
};
const Groups kCorporationFederation = {
    {kTax, {"98100", "98300", "98400", "98500"}},
    {kDepreciation, {"55400", "68400"}},
    {kShortLoans, {"31100"}},
    {kLongLoans, {"37100"}},
    {kStock, {"49700", "49800", "50800", "50900", "59400", "59500", "59600", "59300", "59700", "59800", "59900"}},
};

// Individual data by edition (0, or 1 and 2) and code type.
struct IndividualGroups
{
    bool federation;
    std::initializer_list<int> codeTypes;
    Groups groups;
};
// A row applies when its federation flag fits the edition and its list contains the code type. A
// pair without a row, such as federation with code type 3, gets no budget groups but still gets
// the rules and account updates. Unlike the corporation tables, no row here has the tax group.
const IndividualGroups kIndividual[] = {
    {false, {1, 3}, {{kDepreciation, {"5606", "6202"}}, {kShortLoans, {"2103"}}, {kLongLoans, {"2202"}},
                     {kStock, {"5101", "5301", "5401", "5411", "5701", "5801"}}}},
    {false, {2}, {{kDepreciation, {"6202"}}, {kShortLoans, {"2103"}}, {kLongLoans, {"2202"}}}},
    {false, {4}, {{kDepreciation, {"6204"}}, {kShortLoans, {"2103"}}, {kLongLoans, {"2202"}},
                {kStock, {"5101", "5301", "6301", "6302"}}}},
    {true, {1}, {{kDepreciation, {"55400", "68400"}}, {kShortLoans, {"31100"}}, {kLongLoans, {"37100"}},
               {kStock, {"49700", "49800", "50800", "50900", "59400", "59500", "59600", "59300", "59700", "59800",
                         "59900"}}}},
    {true, {2}, {{kDepreciation, {"68400"}}, {kShortLoans, {"31100"}}, {kLongLoans, {"37100"}}}},
    {true, {4}, {{kDepreciation, {"68400"}}, {kShortLoans, {"31100"}}, {kLongLoans, {"37100"}},
               {kStock, {"49700", "49800", "69300", "69400"}}}},
};

// The two value sets of the budget-versus-actual evaluation: rate 1, kind 1, rate 2, kind 2.
enum class ValueSet { A, B };

// The text serves two uses: addRules pastes it whole into a VALUES list, and addAccountGroups
// splits it at the commas. It therefore has to stay exactly four plain values in the order rate 1,
// kind 1, rate 2, kind 2.
const char* valuesOf(ValueSet set)
{
    return set == ValueSet::A ? "0.95,0,1.05,1" : "1.05,1,0.95,0";
}

// The evaluation rules: a total-group code, its caption per data kind (nullptr: the kind
// has no such rule), the value set.
struct EvaluationRule
{
    const char* code;
    const char* corporation;
    const char* individual;
    const char* medical;
    ValueSet set;
};
// The same caption may stand under different codes: the pre-tax profit is 8290 for corporations
// and 8300 for medical data. Each kind has its caption in only one of those two rows, so it gets
// one rule for it.
const EvaluationRule kRules[] = {
    {"4800", "売上", "売上", "事業収益", ValueSet::A},
    {"5100", "変動費", "変動費", "変動費", ValueSet::B},
    {"5400", "限界利益", "限界利益", "限界利益", ValueSet::A},
    {"5600", "人件費", "人件費", "人件費", ValueSet::B},
    {"5700", "固定費", "固定費", "固定費", ValueSet::B},
    {"6200", "営業利益", "営業利益", "事業利益", ValueSet::A},
    {"7180", "営業外収益", "営業外収益", "事業外収益", ValueSet::A},
    {"7280", "営業外費用", "営業外費用", "事業外費用", ValueSet::B},
    {"7300", "経常利益", "経常利益", "経常利益", ValueSet::A},
    {"8180", "特別利益", nullptr, "臨時利益", ValueSet::A},
    {"8280", "特別損失", nullptr, "臨時損失", ValueSet::B},
    {"8290", "税引前当期純利益", nullptr, nullptr, ValueSet::A},
    {"8300", nullptr, nullptr, "税引前当期純利益", ValueSet::A},
    {"8400", nullptr, "青申特別控除前所得", nullptr, ValueSet::A},
};

// The account groups whose accounts take a value set.
struct AccountGroup
{
    const char* groupm1;
    ValueSet set;
};
using AccountGroups = std::initializer_list<AccountGroup>;

// Writes one INSERT for each code, so kCorporationStandard gives 2 + 2 + 1 + 1 + 6 = 12
// statements. The INSERT names no columns and so depends on the table having exactly these three,
// in this order.
void addGroups(QStringList& out, const Groups& groups)
{
    for (const Group& g : groups) {
        for (const char* code : g.codes)
            out << QStringLiteral("INSERT INTO KAMOKU_KOSEI_GROUP VALUES('%1','%2',' ')")
                       .arg(QString::fromUtf8(g.name), QLatin1String(code));
    }
}

// The member pointer selects which caption column to read, so one loop serves the three data
// kinds; a null caption skips the rule. The four numbers of the value set follow code and caption,
// making six values that must match the table's column order.
void addRules(QStringList& out, const char* EvaluationRule::*caption)
{
    for (const EvaluationRule& r : kRules) {
        if (r.*caption)
            out << QStringLiteral("INSERT INTO MIROVANE_YOJITU_HYOKARULE VALUES('%1','%2',%3)")
                       .arg(QLatin1String(r.code), QString::fromUtf8(r.*caption), QLatin1String(valuesOf(r.set)));
    }
}

void addAccountGroups(QStringList& out, const AccountGroups& groups)
{
    for (const AccountGroup& g : groups) {
        // Set A, for example, splits into 0.95, 0, 1.05 and 1, which become RATE1, KIND1, RATE2
        // and KIND2.
        const QStringList v = QString::fromLatin1(valuesOf(g.set)).split(QLatin1Char(','));
        out << QStringLiteral("UPDATE KAMOKUMST SET MIROVANE_YOJITU_RATE1=%1,MIROVANE_YOJITU_KIND1=%2,"
                              "MIROVANE_YOJITU_RATE2=%3,MIROVANE_YOJITU_KIND2=%4 WHERE GROUPM1='%5'")
                   .arg(v[0], v[1], v[2], v[3], QLatin1String(g.groupm1));
    }
}

bool isFederation(int edition) { return edition == 1 || edition == 2; }

// For the value 2, bit 2 is 1 and bit 1 is 0. n must start at 1, since n = 0 would shift by a
// negative count.
int bit(int value, int n) { return (value >> (n - 1)) & 1; } // bit 1 is the lowest

} // namespace

QStringList BudgetStatements802(int dataType, int edition)
{
    QStringList out;
    if (dataType != 1)
        return out;
    if (edition == 0)
        addGroups(out, kCorporationStandard);
    else if (isFederation(edition))
        addGroups(out, kCorporationFederation);
    // The rules and account updates do not depend on the edition. Edition 0 thus gives 12 group
    // statements, 12 rules and 4 updates, 28 in all, while an unknown edition gives only the last
    // 16.
    addRules(out, &EvaluationRule::corporation);
    addAccountGroups(out, {{"7100", ValueSet::A}, {"7200", ValueSet::B}, {"8100", ValueSet::A}, {"8200", ValueSet::B}});
    return out;
}

QStringList BudgetStatements803(int dataType, int codeType, int edition)
{
    QStringList out;
    if (dataType != 2)
        return out;
    // Without this test an unknown edition such as 3 would count as not federation and wrongly
    // take the groups of edition 0.
    if (edition == 0 || isFederation(edition)) {
        for (const IndividualGroups& g : kIndividual) {
            const bool ofCodeType = std::find(g.codeTypes.begin(), g.codeTypes.end(), codeType) != g.codeTypes.end();
            if (g.federation == isFederation(edition) && ofCodeType)
                addGroups(out, g.groups);
        }
    }
    addRules(out, &EvaluationRule::individual);
    addAccountGroups(out, {{"7100", ValueSet::A}, {"7200", ValueSet::B}});
    return out;
}

QStringList BudgetStatements902(int dataType)
{
    QStringList out;
    if (dataType != 3)
        return out;
    addRules(out, &EvaluationRule::medical);
    // Medical data use the account groups 7110, 7210, 8110 and 8210 where corporation data use
    // 7100, 7200, 8100 and 8200. No budget groups are written for them.
    addAccountGroups(out, {{"7110", ValueSet::A}, {"7210", ValueSet::B}, {"8110", ValueSet::A}, {"8210", ValueSet::B}});
    return out;
}

void RunPostStatements(const QStringList& statements)
{
    // One query is reused for the whole list. A statement that throws ends the loop, so the later
    // ones do not run.
    std::unique_ptr<FbQuery> q = AccountingQuery();
    for (const QString& sql : statements) {
        q->ClearSQL();
        q->SetSQL(sql);
        q->ExecQuery();
        q->Close();
    }
}

TKessanSettings KessanSettingsOf(int dataType, const TSystemDef& sd)
{
    TKessanSettings s;
    if (dataType != 1)
        return s;
    // One operator setting feeds two columns: ZeroPrint 1 sets both, 2 sets only ZEROKAMOKUPRINT,
    // and any other value clears both.
    s.ZEROKAMOKUPRINT = sd.ZeroPrint == 1 || sd.ZeroPrint == 2 ? 1 : 0;
    s.ZEROPRINT = sd.ZeroPrint == 1 ? 1 : 0;
    s.SONSHITUSANKAKU = sd.SankakuPlus;
    // Reserve2 packs two switches: 1 sets only FUSAINOBUKAIPAGE, 2 only SOTOWAKUKAHEN, and 3 both.
    // Higher bits are ignored here.
    s.SOTOWAKUKAHEN = bit(sd.Reserve2, 2);
    s.FUSAINOBUKAIPAGE = bit(sd.Reserve2, 1);
    s.HANBAIHIKUMIIRE = sd.決算書販売費組入区分;
    s.TEGATASOSAI = sd.決算書手形相殺区分;
    return s;
}

void WriteKessanSettings(const TKessanSettings& s)
{
    std::unique_ptr<FbQuery> q = AccountingQuery();
    q->SetSQL(QStringLiteral("UPDATE KESSAN SET ZEROKAMOKUPRINT=:ZEROKAMOKUPRINT,ZEROPRINT=:ZEROPRINT,"
                             "SONSHITUSANKAKU=:SONSHITUSANKAKU,"));
    q->AddLine(QStringLiteral("SOTOWAKUKAHEN=:SOTOWAKUKAHEN,FUSAINOBUKAIPAGE=:FUSAINOBUKAIPAGE,"
                              "HANBAIHIKUMIIRE=:HANBAIHIKUMIIRE,TEGATASOSAI=:TEGATASOSAI"));
    // An UPDATE creates no row, so a KESSAN table without REC 1 stays unchanged and no error is
    // raised.
    q->AddLine(QStringLiteral("WHERE REC=1"));
    q->Bind({{"ZEROKAMOKUPRINT", s.ZEROKAMOKUPRINT},
             {"ZEROPRINT", s.ZEROPRINT},
             {"SONSHITUSANKAKU", s.SONSHITUSANKAKU},
             {"SOTOWAKUKAHEN", s.SOTOWAKUKAHEN},
             {"FUSAINOBUKAIPAGE", s.FUSAINOBUKAIPAGE},
             {"HANBAIHIKUMIIRE", s.HANBAIHIKUMIIRE},
             {"TEGATASOSAI", s.TEGATASOSAI}});
    q->ExecQuery();
    q->Close();
}
