/*
 * Decides which script files belong to an accounting step and which of them a given data set
 * reads. A table holds one rule per file for each version; the facts about the company and its
 * database are gathered first, then each rule is tested against them. The result names the files
 * that are ruled out as well, because the step checks that all of them are present.
 */
#include "dbupdate/steps/ShippedFileRules.h"

#include <initializer_list>

#include "core/TACCINF.h"
#include "core/TSystemDef.h"

namespace {

enum class Rule {
    Always,
    Medical,           // medical-corporation data only
    Other,             // data without the medical-corporation flag only
    TriggerMissing,    // 3.0.4's fourth file
    AccountKind1,      // 3.0.6
    AccountKind2,      // 3.0.6
    EditionNotZero,    // 5.0.0's ninth file
    StandardCompany,   // 5.0.5's fourth: edition neither 1 nor 2, DATATYPE neither 2 nor 3
    FederationCompany, // 5.0.5's fifth: edition not 0, DATATYPE neither 2 nor 3
    NoTaxCode116,      // 7.0.4's two files of 7.0.2
};

bool holds(Rule rule, const TShippedFileFacts& f)
{
    // Any data type other than 2 and 3 counts here, also 0. For such data and editions 0 to 2,
    // exactly one of the two 5.0.5 company rules holds.
    const bool company = f.dataType != 2 && f.dataType != 3;
    switch (rule) {
    case Rule::Always: return true;
    case Rule::Medical: return f.medical;
    case Rule::Other: return !f.medical;
    case Rule::TriggerMissing: return !f.triggerFound;
    case Rule::AccountKind1: return f.accountKind == 1;
    case Rule::AccountKind2: return f.accountKind == 2;
    case Rule::EditionNotZero: return f.edition != 0;
    case Rule::StandardCompany: return f.edition != 1 && f.edition != 2 && company;
    case Rule::FederationCompany: return f.edition != 0 && company;
    case Rule::NoTaxCode116: return !f.taxCode116;
    }
    // Reached only by a value outside the enum; its file is then not read.
    return false;
}

struct NamedFile
{
    const char* name;
    Rule rule;
};

struct StepTable
{
    int major, minor1, minor2;
    std::initializer_list<Rule> files;      // "qxzup01.sql" onwards, in this order
    std::initializer_list<NamedFile> first = {}; // files of other names, read before them
};

using R = Rule;
constexpr R A = R::Always, M = R::Medical, O = R::Other;

// The place of a rule in its row gives the file number, so rules can't be reordered or dropped
// without renaming files.
const StepTable kTables[] = {
    {3, 0, 0, {A, A, A, A, A, A, A, A, A, A}},
    {3, 0, 1, {A}},
    {3, 0, 3, {M, M, M, M, M, M}},
    {3, 0, 4, {A, A, A, R::TriggerMissing}},
    {3, 0, 6, {R::AccountKind1, R::AccountKind2}},
    {3, 0, 7, {A, M, M, M, M, M, M, A}},
    {4, 0, 0, {A, O, O, M, M, A, O, O, M}},
    {4, 0, 2, {A, O, A, A, A, A}},
    {5, 0, 0, {M, O, M, A, A, A, A, A, R::EditionNotZero, O, A}},
    {5, 0, 2, {O, M}},
    {5, 0, 5, {A, O, M, R::StandardCompany, R::FederationCompany}},
    {6, 0, 0, {A, A, O, O, O, O, O, O, O, M, M, M, M, M, A, O, M, A}},
    {6, 1, 0, {A, A, A, O, M}},
    {6, 1, 3, {A, M, O, A, A, O, A}},
    {7, 0, 0, {O, O, O, M, M, M, M, O, M, A, O}},
    {7, 0, 2, {A, A}},
    {7, 0, 3, {M, A, A}},
    {7, 0, 4, {A, A, O, M}, {{"qxzup70201.sql", R::NoTaxCode116}, {"qxzup70202.sql", R::NoTaxCode116}}},
    {8, 0, 0, {A, A, A, A, A, A}},
    {8, 0, 2, {O, O, M, M, A, A}, {{"qxzup07.sql", A}}},
    {8, 0, 3, {O}},
    {9, 0, 0, {A, A, A, O, M}},
    {9, 0, 1, {A}},
    {9, 0, 2, {A, A, M, M, A}},
    {9, 0, 3, {O, M}},
    {9, 0, 4, {O, A, A, O, M, O, M}},
    {9, 0, 5, {O, M}},
    {10, 0, 0, {A, A, A, O}},
};

} // namespace

std::vector<TShippedFile> AccountingShippedFiles(int major, int minor1, int minor2, const TShippedFileFacts& facts)
{
    std::vector<TShippedFile> out;
    for (const StepTable& t : kTables) {
        if (t.major != major || t.minor1 != minor1 || t.minor2 != minor2)
            continue;
        for (const NamedFile& f : t.first)
            out.push_back({QLatin1String(f.name), holds(f.rule, facts)});
        // Numbering starts anew after the specially named files. Step 7.0.4 lists qxzup70201.sql
        // and qxzup70202.sql, then qxzup01.sql to qxzup04.sql; medical data skips 03 and reads 04.
        int no = 0;
        for (const Rule rule : t.files)
            out.push_back({QStringLiteral("qxzup%1.sql").arg(++no, 2, 10, QLatin1Char('0')), holds(rule, facts)});
    }
    return out;
}

// The facts left at their defaults still decide files: without a found trigger the fourth file of
// 3.0.4 is read, and with account kind 0 neither file of 3.0.6 is.
TShippedFileFacts CompanyShippedFileFacts()
{
    TShippedFileFacts f;
    f.medical = AccInf().IRYOUFLG == 1;
    f.dataType = AccInf().DATATYPE;
    f.edition = EditionValue;
    return f;
}
