/*
 * Carries the cash lines of a received database into the local SIWAKE table. MergeGenkinSiwake
 * classes each received line, lets FindLocalEntry look for its local counterpart and hands it to
 * mergeLive or mergeDeleted. These work on shared state: m_match is the counterpart found,
 * m_record the entry being changed and m_info the details for the log, so the search has to come
 * first. RESERVE1 and RESERVE2 stamped on the local line hold a record number and the version last
 * imported, which lets a repeated import recognise earlier work.
 */
#include "exchange/cashbook/TCashJournalMerge.h"

#include <QStringList>

#include "core/AccTaxCmp.h"
#include "core/FbErrorLog.h"
#include "core/NumberUtil.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "exchange/journal/TSiwakeWrite.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

constexpr int kLinkKubCashBook = 10; // LINKKUB of a line linked to the cash book
constexpr int kLocalFlgImported = 10;

// The check codes of the audit lock: an audited entry, an audited date.
bool isAuditRefusal(int code)
{
    return code == 2 || code == 3;
}

// The inner joins drop a line whose account on either side is missing from the received KAMOKUMST.
// They supply the user codes, which FillFromReceived passes on instead of KCODE.
const char* const kReceivedSelect =
    "SELECT SWK.*,K1.USERCODE AS USERCODE,K2.USERCODE AS R_USERCODE FROM SIWAKE SWK\n"
    "INNER JOIN KAMOKUMST K1 ON(SWK.KCODE=K1.KCODE)\n"
    "INNER JOIN KAMOKUMST K2 ON(SWK.R_KCODE=K2.KCODE)\n"
    "WHERE (SWK.DELFLG IN (0,1)) AND (SWK.TAISHAKU=1) AND ((SWK.KCODE=:KCODE OR SWK.R_KCODE=:R_KCODE) OR (SWK.LINKREC>0))\n"
    "ORDER BY SWK.HIZUKE,SWK.KESSAN,SWK.SWKNO";

// Because of the grouping, a search without a match yields no row at all, otherwise one row per
// entry; readMatch takes just the first.
const char* const kLocalSearch =
    "SELECT COUNT(REC) AS RECCNT,REC,SWKNO,LINKREC,RESERVE1,RESERVE2,DELFLG FROM SIWAKE\n%1\n"
    "GROUP BY REC,SWKNO,LINKREC,RESERVE1,RESERVE2,DELFLG";

// The classes of a received line: 1 entered in the cash book, 2 entered and deleted there,
// 3 sent from this data set, 4 sent and deleted in the cash book; 0 skipped.
int classOf(int delflg, int reserve1)
{
    if (delflg == 0 && reserve1 == 0)
        return 1;
    if (delflg == 1 && reserve1 == 0)
        return 2;
    if (delflg == 0 && reserve1 > 0)
        return 3;
    if (delflg == 1 && reserve1 > 0)
        return 4;
    return 0;
}

} // namespace

TCashJournalMerge::ReceivedLine TCashJournalMerge::readLine(FbQuery& q)
{
    auto text = [&](const char* name) { return q.FieldByName(QLatin1String(name)).AsString(); };
    auto integer = [&](const char* name) { return q.FieldByName(QLatin1String(name)).AsInteger(); };
    ReceivedLine l;
    l.REC = integer("REC");
    l.SWKNO = integer("SWKNO");
    l.DELFLG = integer("DELFLG");
    l.RESERVE1 = integer("RESERVE1");
    l.LINKREC = integer("LINKREC");
    l.SCODE = text("SCODE");
    l.KCODE = text("KCODE");
    l.KNAME = text("KNAME");
    l.R_KNAME = text("R_KNAME");
    l.HIZUKE = q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime();
    l.KESSAN = integer("KESSAN");
    l.DNUM = integer("DNUM");
    l.SNUM = integer("SNUM");
    l.L.KGROUP = text("KGROUP");
    l.L.USERCODE = text("USERCODE");
    l.L.HCODE = text("HCODE");
    l.L.BCODE = text("BCODE");
    l.L.TAXCODE = integer("TAXCODE");
    l.R.KGROUP = text("R_KGROUP");
    l.R.USERCODE = text("R_USERCODE");
    l.R.HCODE = text("R_HCODE");
    l.R.BCODE = text("R_BCODE");
    l.R.TAXCODE = integer("R_TAXCODE");
    l.KINGAKU = q.FieldByName(QStringLiteral("KINGAKU")).AsMoney();
    l.ZEIGAKU = q.FieldByName(QStringLiteral("ZEIGAKU")).AsMoney();
    l.ZEIRITUNO = integer("ZEIRITUNO");
    l.AUTCALCU = integer("AUTCALCU");
    l.TAXCALCU = integer("TAXCALCU");
    l.OLDRATE = integer("OLDRATE");
    l.FUSEN1 = integer("FUSEN1");
    l.FUSEN2 = integer("FUSEN2");
    l.TEKTEXT = text("TEKTEXT");
    l.TORTEXT = text("TORTEXT");
    l.COMMENT = text("COMMENT");
    l.AO_COMMENT = text("AO_COMMENT");
    return l;
}

bool TCashJournalMerge::MergeGenkinSiwake()
{
    try {
        m_cash = AccInf().SYSKCODE[saGenkin];
        m_auditRefusals = 0;
        m_info = TSiwakeInfo{};
        QString scode = SystemDef().DEFSISETUCODE;
        m_writer.MsgType = 1;
        // The writer works inside the run's transaction, so an error later in the run can still
        // undo what it wrote.
        m_writer.OwnTransaction = false;
        m_writer.SetSCode(scode);

        FbQuery received(*m_ctx.Received, QLatin1String(kReceivedSelect));
        received.Bind({{"KCODE", m_cash}, {"R_KCODE", m_cash}});
        for (received.Open(); !received.Eof(); received.Next()) {
            // readMatch fills this only on a hit; a match left over from the previous line would
            // send this line's changes to the wrong entry.
            m_match = Match{};
            const ReceivedLine line = readLine(received);
            if (line.SCODE != scode) {
                scode = line.SCODE;
                m_writer.SetSCode(scode);
            }
            const int cls = classOf(line.DELFLG, line.RESERVE1);
            if (cls == 0)
                continue;
            FindLocalEntry(line, cls);
            if (cls == 1 || cls == 3)
                mergeLive(line);
            else
                mergeDeleted(line);
        }
        received.Close();

        if (m_auditRefusals > 0)
            LogEntry(13, QStringLiteral("%1以前の仕訳は、監査処理が終了しているため追加・訂正・削除が行われませんでした。")
                             .arg(AccInf().KANSA_FIXDATE.toString(QStringLiteral("yyyy/MM/dd"))));
    } catch (const std::exception& e) {
        m_ctx.AddLog(3, -100, QStringLiteral("「現金仕訳の取り込み」に失敗しました。 ")
                                  + QStringLiteral("原因: %1").arg(ExceptionText(e)));
        throw;
    }
    // A refused line (-111) doesn't stop the loop, but being an error it makes the log's result
    // negative, and the method returns false. Warnings 11 to 13 alone leave it true.
    return m_ctx.Result() >= 0;
}

// Without a counterpart the line is written from the blank record as a new entry. With one, it
// overwrites the local entry if IsReceivedNewer agrees. A locally deleted entry is revived under
// the same condition, so a line not edited in the cash book can't undo a local deletion.
void TCashJournalMerge::mergeLive(const ReceivedLine& line)
{
    m_writer.InitSiwakeRec(m_record, 0, QDate(1899, 12, 30)); // the date 0 of the suite
    if (!m_match.notFound) {
        const bool replace = IsReceivedNewer(line);
        m_writer.GetSiwake(m_record, m_match.REC, 0);
        if (!replace) {
            // The local version stays, but an unstamped entry is tied to the received record now,
            // so that later imports can find it by that stamp and compare versions.
            if (m_match.RESERVE1 == 0)
                StampReserve(line);
            return;
        }
        if (m_match.DELFLG == 1)
            RestoreLocalEntry(line);
    }
    FillFromReceived(line);
    const int result = WriteEntry(line);
    if (result == 0) {
        if (m_match.localDeleted || m_record.REC != m_match.REC)
            LogEntry(11, QStringLiteral("受信データの訂正仕訳が優先されました。"));
    } else if (result < 0) {
        // Audit refusals are counted here and reported in one warning after the loop, instead of
        // one error per line.
        if (isAuditRefusal(m_checkCode))
            ++m_auditRefusals;
        else
            LogEntry(-111, m_info.message);
    }
}

// A received deletion wins whatever its LINKREC says; a local entry that is absent or already
// deleted needs nothing.
void TCashJournalMerge::mergeDeleted(const ReceivedLine& line)
{
    if (m_match.notFound || m_match.DELFLG == 1)
        return;
    m_writer.GetSiwake(m_record, m_match.REC, 0);
    // The filled record isn't written here; the call prepares m_info for the log. It leaves SWKREC
    // and RESERVE1 alone, so the delete and the stamp below still reach the local entry.
    FillFromReceived(line);
    m_writer.DeleteSiwake(m_record.SWKREC);
    StampReserve(line);
    m_info.number = m_record.SWKREC;
    LogEntry(12, QStringLiteral("受信データの削除仕訳が優先されました。"));
}

void TCashJournalMerge::FindLocalEntry(const ReceivedLine& line, int cls)
{
    auto search = [this](const QString& condition, std::initializer_list<std::pair<const char*, FbBindValue>> params) {
        FbQuery q(*m_ctx.Local, QLatin1String(kLocalSearch).arg(condition));
        q.Bind(params);
        return readMatch(q);
    };
    // A line entered in the cash book is looked up by the received REC stamped on the local entry
    // at an earlier import. Failing that, the stamp of any debit line of the same received voucher
    // counts as a match.
    if (cls == 1 || cls == 2) {
        if (!search(QStringLiteral("WHERE (DELFLG IN (0,1)) AND (RESERVE1=:RESERVE1)"), {{"RESERVE1", line.REC}}))
            search(QStringLiteral("WHERE (DELFLG IN (0,1)) AND (RESERVE1 IN (%1))").arg(voucherRecs(line.SWKNO)), {});
    } else if (!search(QStringLiteral("WHERE (DELFLG IN (0,1)) AND (LINKKEY=:LINKKEY AND LINKKUB=:LINKKUB)"),
                       {{"LINKKEY", QString::number(line.RESERVE1)}, {"LINKKUB", kLinkKubCashBook}})) {
        // With no link to follow, RESERVE1 is taken as the local REC that was sent, and a debit
        // line of its voucher is used. If that REC is gone, the subquery gives null and nothing
        // matches.
        search(QStringLiteral("WHERE (DELFLG IN (0,1)) AND (TAISHAKU=1) AND (SWKNO=(SELECT SWKNO FROM SIWAKE WHERE REC=:REC))"),
               {{"REC", line.RESERVE1}});
    }
}

// The received debit lines of a voucher as "rec,rec,..." ("-1" for none); the numbers are
// integers the database gave, so the list is safe to place in the statement.
QString TCashJournalMerge::voucherRecs(int swkno)
{
    FbQuery q(*m_ctx.Received, QStringLiteral("SELECT REC FROM SIWAKE\nWHERE (TAISHAKU=1) AND (SWKNO=:SWKNO)"));
    q.Bind({{"SWKNO", swkno}});
    QStringList recs;
    for (q.Open(); !q.Eof(); q.Next())
        recs << QString::number(q.Field(0).AsInteger());
    q.Close();
    // An empty list would make IN () a syntax error. Records 12 and 15 give "12,15".
    return recs.isEmpty() ? QStringLiteral("-1") : recs.join(QLatin1Char(','));
}

bool TCashJournalMerge::readMatch(FbQuery& q)
{
    q.Open();
    const bool found = !q.Eof() && q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    if (found) {
        m_match.REC = q.FieldByName(QStringLiteral("REC")).AsInteger();
        m_match.SWKNO = q.FieldByName(QStringLiteral("SWKNO")).AsInteger();
        m_match.LINKREC = q.FieldByName(QStringLiteral("LINKREC")).AsInteger();
        m_match.DELFLG = q.FieldByName(QStringLiteral("DELFLG")).AsInteger();
        m_match.RESERVE1 = q.FieldByName(QStringLiteral("RESERVE1")).AsInteger();
        m_match.RESERVE2 = q.FieldByName(QStringLiteral("RESERVE2")).AsInteger();
        m_match.notFound = false;
        m_match.localDeleted = m_match.DELFLG == 1;
    }
    q.Close();
    return found;
}

// A line edited in the cash book carries a LINKREC above 0; against a stamped local entry
// it replaces only a version newer than the one imported last (RESERVE2).
bool TCashJournalMerge::IsReceivedNewer(const ReceivedLine& line) const
{
    if (m_match.RESERVE1 == 0)
        return line.LINKREC > 0;
    // With RESERVE2 at 3, a sent line with LINKREC 5 replaces the entry and one with LINKREC 3
    // doesn't. A line entered in the cash book (RESERVE1 0) skips this comparison, so any LINKREC
    // above 0 replaces.
    return line.LINKREC > 0 && (line.RESERVE1 == 0 || m_match.RESERVE2 < line.LINKREC);
}

void TCashJournalMerge::RestoreLocalEntry(const ReceivedLine& line)
{
    m_writer.RestoreSiwake(m_record.SWKREC);
    FbQuery link(*m_ctx.Local, QStringLiteral("UPDATE SIWAKE SET LINKKEY=:LINKKEY,LINKKUB=:LINKKUB\nWHERE (SWKREC=:SWKREC)"));
    link.Bind({{"LINKKEY", QString::number(line.RESERVE1)}, {"LINKKUB", kLinkKubCashBook}, {"SWKREC", m_record.SWKREC}});
    link.ExecQuery();
    link.Close();
    // Read again because the restore and the update changed the row behind m_record, and the
    // caller goes on to fill and write that record.
    m_writer.GetSiwake(m_record, m_match.REC, 0);
}

void TCashJournalMerge::FillFromReceived(const ReceivedLine& line)
{
    TSWKREC& r = m_record;
    r.HIZUKE = line.HIZUKE;
    r.KESSAN = line.KESSAN;
    r.DNUM = line.DNUM;
    r.SNUM = line.SNUM;
    r.SCODE = line.SCODE;
    // Codes come from the received line, while names and the NUK, ZEI, RIT and SIKIN values are
    // cleared, so that nothing of the former local entry survives beside the new codes.
    for (auto [side, from] : {std::pair{&r.L, &line.L}, std::pair{&r.R, &line.R}}) {
        side->KGROUP = from->KGROUP;
        side->USERCODE = from->USERCODE;
        side->HCODE = from->HCODE;
        side->BCODE = from->BCODE;
        side->TAXCODE = from->TAXCODE;
        side->KNAME.clear();
        side->HNAME.clear();
        side->BNAME.clear();
        side->NUK = 0;
        side->ZEI = 0;
        side->RIT = 0;
        side->SIKIN = 0;
    }
    r.KINGAKU = line.KINGAKU;
    r.ZEIGAKU = line.ZEIGAKU;
    r.ZEIRITUNO = line.ZEIRITUNO;
    r.AUTCALCU = line.AUTCALCU;
    r.TAXCALCU = line.TAXCALCU;
    r.OLDRATE = line.OLDRATE;
    r.FUSEN1 = line.FUSEN1;
    r.FUSEN2 = line.FUSEN2;
    r.TEKTEXT = line.TEKTEXT;
    r.TORTEXT = line.TORTEXT;
    r.COMMENT = line.COMMENT;
    r.AO_COMMENT = line.AO_COMMENT;
    r.MNUM = 0;
    r.TEKCODE = 0;
    r.TORCODE = 0;
    r.RTIME = QDateTime::currentDateTime();
    r.OPCODE = SystemDef().OPNO;

    m_info.date = line.HIZUKE.toString(QStringLiteral("yyyy/MM/dd"));
    m_info.counterAccount = line.KCODE == m_cash ? line.R_KNAME : line.KNAME;
    const QString description = fnAllTrim(line.TEKTEXT);
    m_info.description = description.isEmpty() ? QStringLiteral("－") : description;
    m_info.amount = fnFormatComma(fnHasuuSyori(1, line.KINGAKU) / 10000);
}

int TCashJournalMerge::WriteEntry(const ReceivedLine& line)
{
    m_checkCode = 0;
    m_info.message.clear();
    // A refused record leaves here with nothing written or stamped; m_checkCode and the message
    // tell mergeLive why.
    if (!m_writer.TestSiwake(m_record, m_checkCode, m_info.message))
        return -1;
    fnCalcSiwakeTax(m_record);
    // Has to follow fnCalcSiwakeTax, since FillFromReceived zeroed RIT on both sides.
    if (m_record.L.RIT == 0 && m_record.R.RIT == 0)
        m_record.TAXCALCU = 2;
    m_record.LOCALFLG = kLocalFlgImported;
    const int result = m_writer.PutSiwake(m_record);
    StampReserve(line);
    m_info.number = m_record.SWKREC;
    return result;
}

void TCashJournalMerge::StampReserve(const ReceivedLine& line)
{
    // A stamp already on the found entry is kept, otherwise the received REC is used. With REC 712
    // and LINKREC 5, an entry stamped 40 stays at 40 and a new one gets 712; RESERVE2 becomes 5 in
    // both, the version that IsReceivedNewer compares at the next import.
    const int reserve1 = !m_match.notFound && m_record.RESERVE1 > 0 ? m_record.RESERVE1 : line.REC;
    FbQuery q(*m_ctx.Local, QStringLiteral("UPDATE SIWAKE SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2\nWHERE (SWKREC=:SWKREC)"));
    q.Bind({{"RESERVE1", reserve1}, {"RESERVE2", line.LINKREC}, {"SWKREC", m_record.SWKREC}});
    q.ExecQuery();
    q.Close();
}

void TCashJournalMerge::LogEntry(int number, const QString& message)
{
    // Positive numbers are warnings and name the entry; negative ones are errors and show a dash
    // in place of its number; 0 logs nothing. Passing all strings to one arg call fills the
    // markers in a single pass, so a "%1" typed into a description isn't mistaken for a marker.
    if (number > 0)
        m_ctx.AddLog(2, number, QStringLiteral("(仕訳番号:%1 日付:%2 相手科目:%3 摘要:%4 金額:%5) %6")
                                    .arg(QString::number(m_info.number), m_info.date, m_info.counterAccount,
                                         m_info.description, m_info.amount, message));
    else if (number < 0)
        m_ctx.AddLog(3, number, QStringLiteral("(仕訳番号:-  日付:%1 相手科目:%2 摘要:%3 金額:%4) %5")
                                    .arg(m_info.date, m_info.counterAccount, m_info.description, m_info.amount, message));
}
