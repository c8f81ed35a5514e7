// TSiwakeWrite: the account set of a facility and the look-up of one combination.

#include "exchange/journal/TSiwakeWrite.h"

#include "core/SjisText.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// addSelect fills the five places in one call, in the order facility row, facility name, account,
// sub-account, department.
const char kSelect[] = "SELECT %1,%2,%3,%4,%5 FROM KAMOKU_SZ SZ";
const char kSzColumns[] = "SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE";
const char kSiColumns[] = "SI.SNAME";
const char kKmColumns[] =
    "KM.KCODE,KM.USERCODE,KM.REC,KM.GROUPM1,KM.GROUPM2,KM.KNAME,KM.BLDAC,KM.DAC,KM.DELFLG,KM.TAX_LCODE,KM.TAX_RCODE,"
    "KM.FUN_LCODE,KM.FUN_RCODE,KM.HOJOSW,KM.BPFLG,KM.KEIHKUBU,KM.EXT1_A4,KM.EXT1_A3,KM.EXT1_KS";
// The account set names the sub-account's own columns apart; the look-up of one
// combination does not, and reads the account's where a name comes twice.
const char kHmColumnsApart[] =
    "HM.HNAME,HM.REC AS H_REC,HM.TAX_LCODE AS H_TAX_LCODE,HM.TAX_RCODE AS H_TAX_RCODE,HM.BPFLG,HM.SIME,HM.SAITO,"
    "HM.CoDATE,HM.GENDO,HM.WARIAISW,HM.WARI1,HM.WARI2,HM.WARI3,HM.TEGATA,HM.YOKKMK,HM.YOKHOJ,HM.ADDRESS,HM.KOUZA,"
    "HM.BANK,HM.SITEN,HM.KANKEI,HM.TORIHIK,HM.RIRITU,HM.RIYUU,HM.TANPO,HM.YOUTO,HM.FURIKOMI,HM.KARINAME,HM.KARIDADD";
const char kHmColumns[] =
    "HM.HNAME,HM.REC,HM.TAX_LCODE,HM.TAX_RCODE,HM.BPFLG,HM.SIME,HM.SAITO,HM.CoDATE,HM.GENDO,HM.WARIAISW,HM.WARI1,"
    "HM.WARI2,HM.WARI3,HM.TEGATA,HM.YOKKMK,HM.YOKHOJ,HM.ADDRESS,HM.KOUZA,HM.BANK,HM.SITEN,HM.KANKEI,HM.TORIHIK,"
    "HM.RIRITU,HM.RIYUU,HM.TANPO,HM.YOUTO,HM.FURIKOMI,HM.KARINAME,HM.KARIDADD";
const char kBuColumns[] = "BU.BNAME";
// All four are inner joins, so a KAMOKU_SZ row drops out of a result when one of its codes has no
// master row. That holds for blank codes too: an account's own row needs a HOJOMST row with the
// code ' '.
const char* const kJoins[] = {
    "INNER JOIN SISETUMST SI ON (SZ.SCODE = SI.SCODE)",
    "INNER JOIN BUMONMST  BU ON (SZ.BCODE = BU.BCODE)",
    "INNER JOIN KAMOKUMST KM ON (SZ.KCODE = KM.KCODE)",
    "INNER JOIN HOJOMST   HM ON (SZ.KCODE = HM.KCODE AND SZ.HCODE=HM.HCODE)",
};

// Shared by the counting and the reading statement, so that both see the same rows.
void addJoins(FbQuery& q)
{
    for (const char* join : kJoins)
        q.AddLine(QLatin1String(join));
}

// Leaves the statement open for the caller's WHERE. The sub-account list passed in decides whether
// the H_ names can be read afterwards.
void addSelect(FbQuery& q, const char* hmColumns)
{
    q.AddLine(QLatin1String(kSelect)
                  .arg(QLatin1String(kSzColumns), QLatin1String(kSiColumns), QLatin1String(kKmColumns),
                       QLatin1String(hmColumns), QLatin1String(kBuColumns)));
    addJoins(q);
}

// Reads by column name from the row the query stands on, so the query must be open and not at its
// end.
void readAccount(FbQuery& q, TKMKREC& k)
{
    auto f = [&](const char* name) -> FbField& { return q.FieldByName(QLatin1String(name)); };
    k.KCODE = f("KCODE").AsString();
    k.USERCODE = f("USERCODE").AsString();
    k.REC = f("REC").AsInteger();
    // The two groups, HOJOSW and KEIHKUBU are trimmed; the codes and names stay as the field gives
    // them.
    k.GROUPM1 = fnAllTrim(f("GROUPM1").AsString());
    k.GROUPM2 = fnAllTrim(f("GROUPM2").AsString());
    k.KNAME = f("KNAME").AsString();
    k.BLDAC = f("BLDAC").AsInteger();
    k.DAC = f("DAC").AsInteger();
    k.DELFLG = f("DELFLG").AsInteger();
    k.TAX_LCODE = f("TAX_LCODE").AsInteger();
    k.TAX_RCODE = f("TAX_RCODE").AsInteger();
    k.FUN_LCODE = f("FUN_LCODE").AsInteger();
    k.FUN_RCODE = f("FUN_RCODE").AsInteger();
    k.HOJOSW = fnAllTrim(f("HOJOSW").AsString());
    k.BPFLG = f("BPFLG").AsString();
    k.KEIHKUBU = fnAllTrim(f("KEIHKUBU").AsString());
    k.EXT1_A4 = f("EXT1_A4").AsString();
    k.EXT1_A3 = f("EXT1_A3").AsString();
    k.EXT1_KS = f("EXT1_KS").AsString();
}

} // namespace

// The result stays false unless loadKamoku runs to its end inside run.
bool TSiwakeWrite::GetKamokuArray(const QString& scode)
{
    bool loaded = false;
    run("GetKamokuArray", OnFailure::Commit, [&](FbTransaction& tr) { loaded = loadKamoku(tr, scode); });
    return loaded;
}

// Both lists are emptied first, so nothing of the previous facility survives. A facility without
// rows leaves them empty and still counts as loaded.
bool TSiwakeWrite::loadKamoku(FbTransaction& tr, const QString& scode)
{
    m_kamoku.clear();
    m_kamokuIndex.clear();
    FbQuery count(tr, QStringLiteral("SELECT COUNT(SZ.SCODE) AS RECCNT FROM KAMOKU_SZ SZ"));
    addJoins(count);
    count.AddLine(QStringLiteral("WHERE SZ.SCODE=:SCODE"));
    count.Bind({{"SCODE", scode}});
    count.Open();
    // The count serves the early return and the reserve; the reading loop itself goes by Eof.
    const int rows = count.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    count.Close();
    if (rows == 0)
        return true;

    FbQuery q(tr);
    addSelect(q, kHmColumnsApart);
    q.AddLine(QStringLiteral("WHERE SZ.SCODE=:SCODE"));
    // The grouping below compares neighbours, so the rows of one account must come together.
    // Groups follow the account code, not the user code that names them in the index.
    q.AddLine(QStringLiteral("ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE"));
    q.Bind({{"SCODE", scode}});
    m_kamoku.reserve(static_cast<size_t>(rows));
    size_t groupStart = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        TKamokuRec e;
        e.BUM.BCODE = q.FieldByName(QStringLiteral("BCODE")).AsString();
        e.BUM.BNAME = q.FieldByName(QStringLiteral("BNAME")).AsString();
        readAccount(q, e.KMK);
        e.HOJ.KCODE = e.KMK.KCODE;
        e.HOJ.HCODE = q.FieldByName(QStringLiteral("HCODE")).AsString();
        e.HOJ.HNAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
        e.HOJ.REC = q.FieldByName(QStringLiteral("H_REC")).AsInteger();
        e.HOJ.TAX_LCODE = q.FieldByName(QStringLiteral("H_TAX_LCODE")).AsInteger();
        e.HOJ.TAX_RCODE = q.FieldByName(QStringLiteral("H_TAX_RCODE")).AsInteger();
        const size_t i = m_kamoku.size();
        // A change of user code opens a group and notes its first position: rows 1 to 3 of account
        // 1111 give the one entry "1111=1". The test for 0 keeps back() off an empty vector.
        if (i == 0 || e.KMK.USERCODE != m_kamoku.back().KMK.USERCODE) {
            m_kamokuIndex << QStringLiteral("%1=%2").arg(e.KMK.USERCODE).arg(i);
            groupStart = i;
        }
        m_kamoku.push_back(e);
        // Taken after push_back, which may move the elements. The flags gather on the group's
        // first row; later rows of the group keep their own unset.
        TKamokuRec& first = m_kamoku[groupStart];
        // A single space stands for "none"; an empty string would count as a code here.
        first.HasHojo = first.HasHojo || e.HOJ.HCODE != QLatin1String(" ");
        first.HasBumon = first.HasBumon || e.BUM.BCODE != QLatin1String(" ");
    }
    return true;
}

bool TSiwakeWrite::FindKamoku(const QString& scode, const QString& bcode, const QString& userCode,
                              const QString& hcode)
{
    bool found = false;
    run("FindKamoku", OnFailure::Commit,
        [&](FbTransaction& tr) { found = findKamoku(tr, scode, bcode, userCode, hcode); });
    return found;
}

// Leaves its result in m_current, whether or not a row is found.
bool TSiwakeWrite::findKamoku(FbTransaction& tr, const QString& scode, const QString& bcode,
                              const QString& userCode, const QString& hcode)
{
    m_current = TBALANCE{};
    // The account's own row is stored under one space, so an empty code is turned into that.
    const QString subCode = hcode.isEmpty() ? QStringLiteral(" ") : hcode;
    FbQuery q(tr);
    addSelect(q, kHmColumns);
    // Without a department the condition is left out, and a row of any department matches; the
    // first one returned is taken.
    if (bcode.isEmpty()) {
        q.AddLine(QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE"));
    } else {
        q.AddLine(QStringLiteral("WHERE SZ.SCODE=:SCODE AND KM.USERCODE=:USERCODE AND SZ.HCODE=:HCODE AND SZ.BCODE=:BCODE"));
        q.Bind({{"BCODE", bcode}});
    }
    q.Bind({{"SCODE", scode}, {"USERCODE", userCode}, {"HCODE", subCode}});
    q.Open();
    // Set before the test for a row, so a failed look-up still names the combination asked for,
    // with its names empty.
    m_current.SIS.SCODE = scode;
    m_current.BUM.BCODE = bcode;
    m_current.KMK.USERCODE = userCode;
    m_current.HOJ.HCODE = subCode;
    if (q.Eof())
        return false;
    m_current.SIS.SNAME = q.FieldByName(QStringLiteral("SNAME")).AsString();
    m_current.BUM.BNAME = q.FieldByName(QStringLiteral("BNAME")).AsString();
    readAccount(q, m_current.KMK);
    m_current.HOJ.KCODE = m_current.KMK.KCODE;
    m_current.HOJ.HNAME = q.FieldByName(QStringLiteral("HNAME")).AsString();
    return true;
}

// The condition is a whole clause, WHERE included, written for the aliases K and KM and the
// parameters SCODE and USERCODE. Sub-account and department masters are not joined, so rows
// lacking them are counted as well.
int TSiwakeWrite::countKamokuRows(FbTransaction& tr, const QString& scode, const QString& userCode,
                                  const char* condition)
{
    FbQuery q(tr, QStringLiteral("SELECT COUNT(K.SCODE) FROM KAMOKU_SZ K"));
    q.AddLine(QStringLiteral("INNER JOIN KAMOKUMST KM ON (K.KCODE=KM.KCODE)"));
    q.AddLine(QLatin1String(condition));
    q.Bind({{"SCODE", scode}, {"USERCODE", userCode}});
    q.Open();
    // A COUNT without grouping yields one row even when nothing matches, so Eof needs no test.
    return q.Field(0).AsInteger();
}
