/*
 * Builds a choice list of the whole company, business kinds, groups and facilities from the
 * accounting data, keeping to what the operator's licences allow. Open picks the general or
 * medical variant, run wraps the work in a transaction, and build appends the sections in a fixed
 * order. Kind, JigyoFilter, LineFormat and Include00 steer the queries and texts, so they must be
 * set before Open. Entries go into Items and Lines together, and an index into one serves for the
 * other.
 */
#include "core/TSitenList.h"

#include <map>
#include <stdexcept>

#include "core/AdminOperator.h"
#include "core/FbErrorLog.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Unfinished SQL: the caller must close the inner CASE, the MIN and the outer CASE. MIN over 1 and
// 0 yields 1 only when every facility counted is licensed: with 01 and 02 licensed but 03 not, the
// values 1, 1, 0 give 0.
const char kPermitCase[] = "CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1";

QString quoted(const QString& text)
{
    // An inner double quote becomes an apostrophe, so it cannot end the field early: ab"c is
    // written as "ab'c".
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1Char('\'')) + QLatin1Char('"');
}

QString fieldLine(QChar separator, const QString& a, const QString& b, const QString& c)
{
    return quoted(a) + separator + quoted(b) + separator + quoted(c);
}

QString tabLine(const QString& a, const QString& b, const QString& c)
{
    return fieldLine(QLatin1Char('\t'), a, b, c);
}

} // namespace

TSitenList::TSitenList()
    : m_tr(&dm().IBTransactionDAT)
{
}

// Only results are dropped; Kind, the filters, the line format and the transaction stay, so the
// same object can be opened again.
void TSitenList::Clear()
{
    Lines.clear();
    Items.clear();
    Count = 0;
    OpCode = 0;
}

QString TSitenList::GetSCode(int index) const
{
    // Empty means an index outside the list, while the whole company and business kinds give a
    // single blank; callers can tell the two apart.
    return index >= 0 && index < Count ? Items[index].SCODE : QString();
}

// Any IRYOUFLG other than 0 or 1 runs nothing and leaves the earlier contents as they were.
void TSitenList::Open(int opCode)
{
    if (AccInf().IRYOUFLG == 0)
        Execute(opCode);
    else if (AccInf().IRYOUFLG == 1)
        ExecuteMB(opCode);
}

void TSitenList::Execute(int opCode)
{
    run(opCode, false);
}

void TSitenList::ExecuteMB(int opCode)
{
    run(opCode, true);
}

void TSitenList::run(int opCode, bool medical)
{
    Clear();
    // For an administrator the passed number is ignored; -1 makes the later queries leave out
    // their licence conditions.
    OpCode = fnIsAdminOperator() ? -1 : opCode;
    // Must be read before the guard is created. It tells whether a caller already had a
    // transaction open; if so, the error is only passed on and no message is given here.
    const bool started = !m_tr->InTransaction();
    try {
        FbTransactionGuard tr(*m_tr);
        build(tr, medical);
        // Set only once build has succeeded. After an exception Count is still 0, so GetSCode
        // gives nothing even if some entries were already added.
        Count = static_cast<int>(Lines.size());
        tr.Commit();
    } catch (const std::exception& e) {
        if (started) {
            const QString message = QStringLiteral("支店リストの取得に失敗しました。");
            if (const auto* fb = dynamic_cast<const FbError*>(&e))
                FbErrorLog(*fb, QStringLiteral("TSitenList.Execute"), message);
            else
                fnShowError(message, ExceptionText(e));
        }
        throw;
    }
}

void TSitenList::build(FbTransaction& tr, bool medical)
{
    const TACCINF& acc = AccInf();
    // Without facilities (SITEN 0) groups are skipped and the company entry stands in for a
    // facility list, unless kbCompany has already added it.
    const bool facilities = acc.SITEN != 0;
    const int companyJigyo = medical ? 0 : 1;
    if (Kind & kbCompany) {
        // A restricted operator gets the company entry only if his licences cover every facility.
        // For others the permission query is not run at all.
        const bool byLicence = OpCode != -1 && facilities;
        addCompany(companyJigyo, 0, !byLicence || companyPermitted(tr), byLicence);
    }
    if ((Kind & kbGroups) && facilities) {
        if (medical)
            addBusinessKinds(tr);
        addGroups(tr, medical ? 5 : 1);
    }
    if (Kind & kbFacilities) {
        if (!facilities && !(Kind & kbCompany))
            addCompany(companyJigyo, medical ? 0 : acc.BUMON, true, false);
        else if (facilities)
            addFacilities(tr, medical, false);
    }
    if (Kind & kbDeptFacilities) {
        if (!facilities && !(Kind & kbCompany))
            addCompany(companyJigyo, 0, true, false);
        else if (facilities)
            addFacilities(tr, medical, true);
    }
}

QString TSitenList::companyCaption() const
{
    const TACCINF& acc = AccInf();
    if (acc.SITEN == 0)
        return acc.SHOUGOU;
    return acc.DATATYPE == 2 ? QStringLiteral("総体") : QStringLiteral("法人全体");
}

void TSitenList::add(const TSitenListRec& rec, const QString& line)
{
    // The only place that adds entries; pushing to just one of the two lists would shift every
    // later index.
    Items.push_back(rec);
    Lines << line;
}

void TSitenList::addCompany(int jigyo, int bumex, bool permitted, bool byLicence)
{
    if (!permitted)
        return;
    const QString caption = companyCaption();
    TSitenListRec rec{QStringLiteral(" "), caption, 0, jigyo, bumex, 0, {}, {}};
    QString line = caption;
    if (LineFormat == 1) // an operator's whole company, granted by his licences, is "%s,%s,%s"
        line = fieldLine(byLicence ? QLatin1Char(',') : QLatin1Char('\t'), caption, {}, {});
    add(rec, line);
}

// Without GROUP BY the query gives one row for the whole table. If no facility matches, MIN is
// null, the comparison fails and ELSE gives 0, so permission is refused.
bool TSitenList::companyPermitted(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT"));
    q.AddLine(QLatin1String(kPermitCase));
    q.AddLine(QStringLiteral("ELSE 0"));
    q.AddLine(QStringLiteral("END)=1 THEN 1"));
    q.AddLine(QStringLiteral("       ELSE 0 END AS PERMIT"));
    q.AddLine(QStringLiteral("FROM SISETUMST S"));
    q.AddLine(QStringLiteral("WHERE S.SCODE <> ''"));
    q.Bind({{"OPCODE", OpCode}});
    q.Open();
    const bool permitted = !q.Eof() && q.Field(0).AsInteger() == 1;
    q.Close();
    return permitted;
}

// GROUP BY applies the licence test to each group apart: for a group of 01 and 02, an operator
// holding only 01 gets MIN(1,0)=0 and the group is left out. The inner join also drops groups
// without members.
void TSitenList::addGroups(FbTransaction& tr, int kind)
{
    FbQuery q(tr);
    if (OpCode == -1) {
        // The constant keeps the PERMIT column present, so the loop below serves both forms of the
        // query.
        q.SetSQL(QStringLiteral("SELECT G.GCODE,G.GNAME, 1 AS PERMIT"));
    } else {
        q.SetSQL(QStringLiteral("SELECT G.GCODE,G.GNAME,"));
        q.AddLine(QLatin1String(kPermitCase));
        // The 86 blanks only lay out the SQL text and do not affect the result.
        q.AddLine(QString(86, QLatin1Char(' ')) + QStringLiteral("ELSE 0"));
        q.AddLine(QStringLiteral("          END)=1 THEN 1"));
        q.AddLine(QStringLiteral("                 ELSE 0"));
        q.AddLine(QStringLiteral("END AS PERMIT"));
    }
    q.AddLine(QStringLiteral("FROM SISETUGROUPLIST S"));
    q.AddLine(QStringLiteral("INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)"));
    q.AddLine(QStringLiteral("WHERE S.SCODE <> ''"));
    q.AddLine(QStringLiteral("GROUP BY G.GCODE,G.GNAME"));
    q.AddLine(QStringLiteral("ORDER BY G.GCODE"));
    if (OpCode != -1)
        q.Bind({{"OPCODE", OpCode}});
    for (q.Open(); !q.Eof(); q.Next()) {
        if (q.FieldByName(QStringLiteral("PERMIT")).AsInteger() != 1)
            continue;
        const QString code = q.FieldByName(QStringLiteral("GCODE")).AsString();
        const QString name = q.FieldByName(QStringLiteral("GNAME")).AsString();
        TSitenListRec rec{code, name, kind, kind == 5 ? 0 : 1, 0, 0, {}, {}};
        // Code A1 gives "(A1)", "A1" and the name as three quoted tab-separated fields, or
        // (A1):name as a plain line.
        add(rec, LineFormat == 1 ? tabLine(QStringLiteral("(%1)").arg(code), code, name)
                                 : QStringLiteral("(%1):%2").arg(code, name));
    }
    q.Close();
}

// A business kind is offered only if the operator holds all its facilities, found by comparing two
// counts per kind. With three facilities of kind 8 and licences for two, 3 and 2 differ and the
// kind is skipped.
void TSitenList::addBusinessKinds(FbTransaction& tr)
{
    auto counts = [&](bool licensed) {
        std::map<int, int> result;
        FbQuery q(tr, QStringLiteral("SELECT S.MB_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S"));
        if (licensed) {
            q.AddLine(QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)"));
            // The empty code and 00 are left out of both counts, so a licence for 00 cannot upset
            // the comparison.
            q.AddLine(QStringLiteral("WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)"));
        } else {
            q.AddLine(QStringLiteral("WHERE (S.SCODE NOT IN ('','00'))"));
        }
        // Applied to both counts, so with a filter set only that one kind can appear.
        if (JigyoFilter > 0)
            q.AddLine(QStringLiteral("AND (S.MB_JIGYOU=%1)").arg(JigyoFilter));
        q.AddLine(QStringLiteral("GROUP BY S.MB_JIGYOU"));
        q.AddLine(QStringLiteral("ORDER BY S.MB_JIGYOU DESC"));
        if (licensed)
            q.Bind({{"OPCODE", OpCode}});
        for (q.Open(); !q.Eof(); q.Next())
            result[q.Field(0).AsInteger()] = q.Field(1).AsInteger();
        q.Close();
        return result;
    };
    const std::map<int, int> totals = counts(false);
    // For all facilities the totals are compared with themselves, which admits every listed kind
    // that has at least one facility.
    const std::map<int, int> own = OpCode == -1 ? totals : counts(true);
    // This array sets the display order; the maps are sorted by ascending kind, whatever order the
    // rows arrive in.
    const std::pair<int, const char*> kinds[] = {
        {8, "病院・診療所"}, {4, "老人保健施設"}, {2, "指定訪問看護"}, {1, "その他の事業"}};
    for (const auto& [kind, caption] : kinds) {
        const auto total = totals.find(kind);
        const auto mine = own.find(kind);
        if (total == totals.end() || total->second <= 0 || mine == own.end() || mine->second != total->second)
            continue;
        const QString name = QString::fromUtf8(caption);
        // The blank code is the same as the company's, so KIND 1 and JIGYO are what identify a
        // business kind.
        TSitenListRec rec{QStringLiteral(" "), name, 1, kind, 0, 0, {}, {}};
        add(rec, LineFormat == 1 ? tabLine(name, {}, {}) : name);
    }
}

void TSitenList::addFacilities(FbTransaction& tr, bool medical, bool withDepartments)
{
    // The columns chosen here must match the reads in the loop: MB_JIGYOU is fetched only for the
    // medical list, and BUMEX only when the WHERE clause does not already fix it at 1.
    QString select = QStringLiteral("SELECT S.SCODE,S.SNAME,");
    if (medical)
        select += QStringLiteral("S.MB_JIGYOU,");
    if (!withDepartments)
        select += QStringLiteral("S.BUMEX,");
    select += QStringLiteral("S.XSTR FROM SISETUMST S");
    const QString dept = withDepartments ? QStringLiteral(" AND (S.BUMEX=1)") : QString();
    FbQuery q(tr, select);
    if (OpCode == -1) {
        q.AddLine(QStringLiteral("WHERE (S.SCODE<>'')") + dept);
    } else {
        // Unlike groups, facilities are judged singly: the join simply drops the rows the operator
        // has no licence for.
        q.AddLine(QStringLiteral("INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)"));
        q.AddLine(QStringLiteral("WHERE (S.SCODE<>'')") + dept + QStringLiteral(" AND (O.OPCODE=:OPCODE)"));
    }
    if (medical && JigyoFilter > 0)
        q.AddLine(QStringLiteral("AND (S.MB_JIGYOU=%1)").arg(JigyoFilter));
    q.AddLine(QStringLiteral("ORDER BY S.SCODE"));
    // Bound only now: adding a line parses the text afresh and drops bound values.
    if (OpCode != -1)
        q.Bind({{"OPCODE", OpCode}});
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString code = q.FieldByName(QStringLiteral("SCODE")).AsString();
        // Codes of blanks only can pass the SQL test, so they are dropped here. Facility 00 is
        // left out only in the medical list, and only when Include00 is 0.
        if (fnAllTrim(code).isEmpty() || (medical && Include00 == 0 && code == QLatin1String("00")))
            continue;
        const QString name = q.FieldByName(QStringLiteral("SNAME")).AsString();
        TSitenListRec rec;
        rec.SCODE = code;
        rec.SNAME = name;
        rec.KIND = withDepartments ? 3 : 2;
        rec.JIGYO = medical ? q.FieldByName(QStringLiteral("MB_JIGYOU")).AsInteger() : 1;
        rec.BUMEX = withDepartments ? 1 : q.FieldByName(QStringLiteral("BUMEX")).AsInteger();
        // toInt gives 0 when the COLOR item is empty or not a number.
        rec.COLOR = TDM::GetXstrItem(q.FieldByName(QStringLiteral("XSTR")).AsString(), QStringLiteral("COLOR")).toInt();
        add(rec, LineFormat == 1 ? tabLine(code, {}, name) : QStringLiteral("%1:%2").arg(code, name));
    }
    q.Close();
}
