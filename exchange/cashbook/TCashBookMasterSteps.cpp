/*
 * Compares the account scheme of a received database with the open data set, carries sub-accounts
 * and cash opening balances across, and compares the cash balances of the two sides. The steps
 * share m_ctx, which supplies both transactions, the kind of run and the result so far.
 * CheckKamokuTaikei also stores the received data's version there, and it belongs first, since the
 * other steps assume matching accounts. Differences are reported as log entries and do not stop a
 * step, while an exception is logged by fail() and passed on to the caller. Nothing is committed
 * here.
 */
#include "exchange/cashbook/TCashBookMasterSteps.h"

#include <QDateTime>
#include <QStringList>

#include <set>
#include <vector>

#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "core/TSitenList.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const QString kNoName = QStringLiteral("名称登録なし");

// Trimming serves only the test: a name of blanks becomes the placeholder, while any other name
// comes back with its spaces intact.
QString nameOrPlaceholder(const QString& name)
{
    return name.trimmed().isEmpty() ? kNoName : name;
}

QString sitenText(int siten)
{
    return siten == 1 ? QStringLiteral("本・支店管理を行う") : QStringLiteral("本・支店管理を行わない");
}

// Every value other than 1 and 2, including 0, reads as no department management.
QString bumonText(int bumon)
{
    switch (bumon) {
    case 1: return QStringLiteral("部門管理を行う[損益]");
    case 2: return QStringLiteral("部門管理を行う[全科目]");
    default: return QStringLiteral("部門管理を行わない");
    }
}

// One received account: its comparison value and what the messages show.
struct ReceivedAccount
{
    QString usercode;
    QString kname;
    int use = 0;
    QString value; // "GROUPM0-USE-HOJOSW", the group code mapped
};

// The first received account of that user code, without regard to case.
const ReceivedAccount* findAccount(const std::vector<ReceivedAccount>& table, const QString& usercode)
{
    // The table is filled in KCODE order, so among codes that differ only in case the lowest KCODE
    // wins. The pointer refers into the table and holds only while the table is unchanged.
    for (const ReceivedAccount& a : table)
        if (a.usercode.compare(usercode, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Used for both databases, so the two sides are read through the same field names. The order also
// fixes the order in which differences are logged.
const char* const kAccountSelect = "SELECT KCODE,USERCODE,GROUPM0,USE,HOJOSW,KNAME FROM KAMOKUMST\nORDER BY KCODE";

} // namespace

// Call it only from inside a catch block: the bare throw passes on the exception being handled,
// with its original type, and without one the program would terminate.
void TCashBookMasterSteps::fail(const QString& failure, const std::exception& e)
{
    log(3, -100, failure + QStringLiteral("原因: %1").arg(ExceptionText(e)));
    throw;
}

// Goes through all settings and accounts before deciding, so the operator sees every difference in
// one run instead of only the first. False means that m_ctx.Result() was negative at the end, and
// a closing entry -103 then says what to do.
bool TCashBookMasterSteps::CheckKamokuTaikei()
{
    try {
        const TACCINF& acc = AccInf();
        FbTransaction& recv = *m_ctx.Received;
        FbQuery settings(recv, QStringLiteral("SELECT SITEN,BUMON FROM ACCDEF1\nWHERE REC=1"));
        // The two settings are tested independently, so one run can log both -106 and -107.
        // Without a row REC=1 neither is logged.
        for (settings.Open(); !settings.Eof(); settings.Next()) {
            const int siten = settings.FieldByName(QStringLiteral("SITEN")).AsInteger();
            const int bumon = settings.FieldByName(QStringLiteral("BUMON")).AsInteger();
            if (siten != acc.SITEN)
                log(3, -106, QStringLiteral("(使用データ:%1 ≠ 受信データ:%2) 受信データの本・支店管理区分の設定内容に違いがありました。")
                                 .arg(sitenText(acc.SITEN), sitenText(siten)));
            if (bumon != acc.BUMON)
                log(3, -107, QStringLiteral("(使用データ:%1 ≠ 受信データ:%2) 受信データの部門管理区分の設定内容に違いがありました。")
                                 .arg(bumonText(acc.BUMON), bumonText(bumon)));
        }
        settings.Close();

        // The highest version comes first and only that row is read: with rows 5.2.1 and 6.0.0 the
        // result is 6.0.0. An empty table leaves the values in m_ctx unchanged. This has to come
        // before the accounts are read, because MapGroupCode depends on the version.
        FbQuery version(recv, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\n"
                                             "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        version.Open();
        if (!version.Eof()) {
            m_ctx.RecvMajor = version.Field(0).AsInteger();
            m_ctx.RecvMinor1 = version.Field(1).AsInteger();
            m_ctx.RecvMinor2 = version.Field(2).AsInteger();
        }
        version.Close();

        std::vector<ReceivedAccount> table;
        // The count only reserves room in the vector; the rows themselves come from the next
        // query.
        FbQuery count(recv, QStringLiteral("SELECT COUNT(KCODE) AS REC_CNT FROM KAMOKUMST"));
        count.Open();
        if (!count.Eof())
            table.reserve(static_cast<size_t>(std::max(0, count.Field(0).AsInteger())));
        count.Close();
        FbQuery received(recv, QLatin1String(kAccountSelect));
        for (received.Open(); !received.Eof(); received.Next()) {
            ReceivedAccount a;
            a.usercode = received.FieldByName(QStringLiteral("USERCODE")).AsString();
            a.kname = nameOrPlaceholder(received.FieldByName(QStringLiteral("KNAME")).AsString());
            a.use = received.FieldByName(QStringLiteral("USE")).AsInteger();
            // Joins the three settings into one text, so a single comparison covers them all:
            // group 5685, USE 1 and HOJOSW 0 give "5685-1-0". The group code goes through
            // MapGroupCode on this side only; the open data set's value is built from the stored
            // code.
            a.value = QStringLiteral("%1-%2-%3")
                          .arg(MapGroupCode(received.FieldByName(QStringLiteral("GROUPM0")).AsString(),
                                            received.FieldByName(QStringLiteral("KCODE")).AsString()))
                          .arg(a.use)
                          .arg(received.FieldByName(QStringLiteral("HOJOSW")).AsString());
            table.push_back(a);
        }
        received.Close();

        FbQuery local(*m_ctx.Local, QLatin1String(kAccountSelect));
        // Driven by the open data set's accounts: one missing from the received data is logged as
        // -104, while an account found only in the received data is passed over without an entry.
        for (local.Open(); !local.Eof(); local.Next()) {
            const QString usercode = local.FieldByName(QStringLiteral("USERCODE")).AsString();
            const QString kname = nameOrPlaceholder(local.FieldByName(QStringLiteral("KNAME")).AsString());
            const int use = local.FieldByName(QStringLiteral("USE")).AsInteger();
            const QString value = QStringLiteral("%1-%2-%3")
                                      .arg(local.FieldByName(QStringLiteral("GROUPM0")).AsString())
                                      .arg(use)
                                      .arg(local.FieldByName(QStringLiteral("HOJOSW")).AsString());
            const ReceivedAccount* match = findAccount(table, usercode);
            if (!match) {
                log(3, -104, QStringLiteral("(使用データ:%1 %2) 科目コードが見つかりません。").arg(usercode, kname));
            } else if (match->value != value) {
                // In a cash-book import, an account in use here but switched off in the received
                // data is a warning, not an error: "5685-1-0" against "5685-0-0" logs 101 instead
                // of -105. The test looks at USE alone, so a further difference in the same
                // account comes under the same warning.
                if (m_ctx.TextKind == 0 && m_ctx.ImportKind == 1 && use > 0 && match->use == 0)
                    log(2, 101, QStringLiteral("(使用データ:%1 %2) 受信データの当科目は[使用しない]に設定されています。")
                                    .arg(usercode, kname));
                else
                    log(3, -105, QStringLiteral("(使用データ:%1 %2 ≠ 受信データ:%3 %4) 受信データの科目の設定内容に違いがありました。")
                                     .arg(usercode, kname, match->usercode, match->kname));
            }
        }
        local.Close();
    } catch (const std::exception& e) {
        fail(QStringLiteral("「科目体系の整合チェック」に失敗しました。 "), e);
    }
    // Tests the overall result instead of counting this step's entries.
    if (m_ctx.Result() >= 0)
        return true;
    log(3, -103, m_ctx.TextKind == 0
                     ? QStringLiteral("データの設定変更により科目体系に差異が発生しています。マスター送信を行って下さい。")
                     : QStringLiteral("データ送信元の設定変更により科目体系に差異が発生しています。データ送信元にご連絡して下さい。"));
    return false;
}

// Gives a few accounts from data below version 6 the group code 5685, so that they compare equal
// to an open data set that holds this code. For EditionValue 0, KCODE 5601 with DATATYPE 1 returns
// "5685" whatever group was stored. With DATATYPE 2 it depends on CODETYPE: 1 or 3 for
// EditionValue 0, but only 1 for EditionValue 1 and 2. Everything else comes back unchanged.
QString TCashBookMasterSteps::MapGroupCode(const QString& groupm0, const QString& kcode) const
{
    if (!receivedBelow6())
        return groupm0;
    const TACCINF& acc = AccInf();
    bool older = false;
    if (EditionValue == 0)
        older = kcode == QLatin1String("5601")
                && (acc.DATATYPE == 1 || (acc.DATATYPE == 2 && (acc.CODETYPE == 1 || acc.CODETYPE == 3)));
    else if (EditionValue == 1 || EditionValue == 2)
        older = (kcode == QLatin1String("52100") || kcode == QLatin1String("52200") || kcode == QLatin1String("52300"))
                && (acc.DATATYPE == 1 || (acc.DATATYPE == 2 && acc.CODETYPE == 1));
    return older ? QStringLiteral("5685") : groupm0;
}

// Merges the received sub-accounts into the open data set: known ones are updated, new ones
// inserted together with their balance rows. Sub-accounts that exist only in the open data set
// stay as they are, since nothing is deleted.
void TCashBookMasterSteps::MoveHojoKamoku()
{
    try {
        FbTransaction& local = *m_ctx.Local;
        // The stored HOJO_INS_MODE is kept here while the merge runs with 0, and is written back
        // at the end.
        int insMode = 0;
        FbQuery mode(local, QStringLiteral("SELECT HOJO_INS_MODE FROM ACCDEF1\nWHERE REC=1"));
        for (mode.Open(); !mode.Eof(); mode.Next())
            insMode = mode.Field(0).AsInteger();
        mode.Close();
        FbQuery setMode(local, QStringLiteral("UPDATE ACCDEF1 SET HOJO_INS_MODE=:HOJO_INS_MODE\nWHERE REC=1"));
        setMode.Bind({{"HOJO_INS_MODE", 0}});
        setMode.ExecQuery();
        setMode.Close();

        // Holds the keys present before the merge, as "KCODE-HCODE". The lookup below decides
        // between insert and update, so both sides must build the key in the same way.
        std::set<QString> existing;
        FbQuery list(local, QStringLiteral("SELECT KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE FROM HOJOMST\n"
                                           "ORDER BY KCODE,HCODE"));
        for (list.Open(); !list.Eof(); list.Next())
            existing.insert(list.FieldByName(QStringLiteral("KCODE")).AsString() + QLatin1Char('-')
                            + list.FieldByName(QStringLiteral("HCODE")).AsString());
        list.Close();

        FbQuery insert(local, QStringLiteral("INSERT INTO HOJOMST(KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG,OPCODE)\n"
                                             "VALUES(:KCODE,:HCODE,:HKANA,:HNAME,:TAX_LCODE,:TAX_RCODE,:BPFLG,:OPCODE)"));
        FbQuery update(local, QStringLiteral("UPDATE HOJOMST SET HKANA=:HKANA,HNAME=:HNAME,TAX_LCODE=:TAX_LCODE,"
                                             "TAX_RCODE=:TAX_RCODE,RTIME=:RTIME,OPCODE=:OPCODE\n"
                                             "WHERE (KCODE=:KCODE)AND(HCODE=:HCODE)"));
        FbQuery balances(local, QStringLiteral("SELECT OUT_SCODE FROM SP_HOJO_KAMOKUSZ_INS(:SCODE,:KCODE,:HCODE)"));
        // The journal's triggers add a line's amounts to an existing period row only: a
        // new sub-account gets the rows of periods 1-16 beside each opening row the
        // procedure made, or the lines merged onto it would be missing from the totals.
        FbQuery periods(local, QStringLiteral("INSERT INTO KAMOKU_MS (SCODE,BCODE,KCODE,HCODE,MNUM)\n"
                                              "SELECT SZ.SCODE,SZ.BCODE,SZ.KCODE,SZ.HCODE,CAST(:MNUM AS INTEGER) FROM KAMOKU_SZ SZ\n"
                                              "WHERE SZ.KCODE=:KCODE AND SZ.HCODE=:HCODE AND NOT EXISTS (SELECT 1 FROM KAMOKU_MS M\n"
                                              "WHERE M.SCODE=SZ.SCODE AND M.BCODE=SZ.BCODE AND M.KCODE=SZ.KCODE AND M.HCODE=SZ.HCODE "
                                              "AND M.MNUM=:MNUM)"));
        // Facility at index 0 of the list; its code is handed to the balance procedure for every
        // new sub-account.
        const QString firstFacility = m_ctx.SitenList->GetSCode(0);
        const int opcode = SystemDef().OPNO;

        FbQuery received(*m_ctx.Received, QStringLiteral("SELECT KCODE,HCODE,HKANA,HNAME,TAX_LCODE,TAX_RCODE,BPFLG FROM HOJOMST\n"
                                                         "ORDER BY KCODE,HCODE"));
        for (received.Open(); !received.Eof(); received.Next()) {
            const QString kcode = received.FieldByName(QStringLiteral("KCODE")).AsString();
            const QString hcode = received.FieldByName(QStringLiteral("HCODE")).AsString();
            const bool isNew = existing.count(kcode + QLatin1Char('-') + hcode) == 0;
            FbQuery& q = isNew ? insert : update;
            q.Bind({{"KCODE", kcode}, {"HCODE", hcode},
                    {"HKANA", received.FieldByName(QStringLiteral("HKANA")).AsString()},
                    {"HNAME", received.FieldByName(QStringLiteral("HNAME")).AsString()},
                    {"TAX_LCODE", received.FieldByName(QStringLiteral("TAX_LCODE")).AsInteger()},
                    {"TAX_RCODE", received.FieldByName(QStringLiteral("TAX_RCODE")).AsInteger()},
                    {"OPCODE", opcode}});
            // BPFLG appears only in the insert and RTIME only in the update, so each is bound
            // apart from the shared values. An existing sub-account therefore keeps its own BPFLG.
            if (isNew)
                q.Bind({{"BPFLG", received.FieldByName(QStringLiteral("BPFLG")).AsString()}});
            else
                q.Bind({{"RTIME", QDateTime::currentDateTime()}});
            q.ExecQuery();
            q.Close();
            if (isNew) {
                // Has to run before the period rows: their statement selects from KAMOKU_SZ and
                // would insert nothing while the sub-account has no opening row there.
                balances.Bind({{"SCODE", firstFacility}, {"KCODE", kcode}, {"HCODE", hcode}});
                balances.ExecQuery();
                balances.Close();
                // Each pass adds one period for every opening row of the sub-account, so 3 opening
                // rows lead to 48 period rows after 16 passes. NOT EXISTS skips periods that are
                // already present.
                for (int mnum = 1; mnum <= 16; ++mnum) {
                    periods.Bind({{"MNUM", mnum}, {"KCODE", kcode}, {"HCODE", hcode}});
                    periods.ExecQuery();
                    periods.Close();
                }
            }
        }
        received.Close();

        // Reached only when every row went through. After an error the mode is not written back
        // here, so the caller has to discard the transaction to get the old value back.
        setMode.Bind({{"HOJO_INS_MODE", insMode}});
        setMode.ExecQuery();
        setMode.Close();
    } catch (const std::exception& e) {
        fail(QStringLiteral("「補助科目の取り込み」に失敗しました。 "), e);
    }
}

// Overwrites the opening balances of the cash account, and of no other, with the received ones,
// matched by facility, account, sub-account and department. A received row with no counterpart in
// the open data set changes nothing, because the statement is a plain UPDATE.
void TCashBookMasterSteps::MoveKaisiZandaka()
{
    try {
        const QString cash = AccInf().SYSKCODE[saGenkin];
        // Data below version 6 is read through KAISIZAN alone, aliased to both names so that the
        // loop need not tell the versions apart: a KAISIZAN of 50000 arrives as KISHU_KOMI 50000
        // and KISHU_NUKI 50000.
        FbQuery received(*m_ctx.Received,
                         (receivedBelow6() ? QStringLiteral("SELECT SCODE,KCODE,HCODE,BCODE,KAISIZAN,KAISIZAN AS KISHU_KOMI,"
                                                            "KAISIZAN AS KISHU_NUKI FROM KAMOKU_SZ")
                                           : QStringLiteral("SELECT SCODE,KCODE,HCODE,BCODE,KAISIZAN,KISHU_KOMI,KISHU_NUKI FROM KAMOKU_SZ"))
                             + QStringLiteral("\nWHERE KCODE=:KCODE\nORDER BY SCODE,KCODE,HCODE,BCODE"));
        received.Bind({{"KCODE", cash}});
        FbQuery update(*m_ctx.Local, QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,KISHU_KOMI=:KISHU_KOMI,KISHU_NUKI=:KISHU_NUKI\n"
                                                    "WHERE (SCODE=:SCODE)AND(KCODE=:KCODE)AND(HCODE=:HCODE)AND(BCODE=:BCODE)"));
        for (received.Open(); !received.Eof(); received.Next()) {
            update.Bind({{"KISHU_KOMI", FbBindValue::Money(received.FieldByName(QStringLiteral("KISHU_KOMI")).AsMoney())},
                         {"KISHU_NUKI", FbBindValue::Money(received.FieldByName(QStringLiteral("KISHU_NUKI")).AsMoney())},
                         {"SCODE", received.FieldByName(QStringLiteral("SCODE")).AsString()},
                         {"KCODE", received.FieldByName(QStringLiteral("KCODE")).AsString()},
                         {"HCODE", received.FieldByName(QStringLiteral("HCODE")).AsString()},
                         {"BCODE", received.FieldByName(QStringLiteral("BCODE")).AsString()}});
            update.ExecQuery();
            update.Close();
        }
        received.Close();
    } catch (const std::exception& e) {
        fail(QStringLiteral("「現金科目の開始残高の取り込み」に失敗しました。 "), e);
    }
}

// Opening part plus movement part of the cash account in one database. The movement
// statement follows the open data set's DAC and TAXDEFUH on both sides; outside their
// ranges it has no select list and the database refuses it.
qint64 TCashBookMasterSteps::cashBalance(FbTransaction& tr, bool received, int dac)
{
    // The cash account's code comes from the open data set even when the received database is
    // queried.
    const QString cash = AccInf().SYSKCODE[saGenkin];
    const int taxdefuh = AccInf().TAXDEFUH;
    qint64 total = 0;
    // For received data below version 6 both sums come from KAISIZAN, so TAXDEFUH makes no
    // difference to its opening part.
    FbQuery opening(tr, (received && receivedBelow6()
                             ? QStringLiteral("SELECT SUM(KAISIZAN) AS KAISI_KOMIZAN,SUM(KAISIZAN) AS KAISI_NUKIZAN FROM KAMOKU_SZ")
                             : QStringLiteral("SELECT SUM(KISHU_KOMI) AS KAISI_KOMIZAN,SUM(KISHU_NUKI) AS KAISI_NUKIZAN FROM KAMOKU_SZ"))
                            + QStringLiteral("\nWHERE KCODE=:KCODE"));
    opening.Bind({{"KCODE", cash}});
    for (opening.Open(); !opening.Eof(); opening.Next()) {
        // TAXDEFUH picks the opening column here and the movement formula below. Both must follow
        // the same setting, or the total would mix two ways of treating tax.
        if (taxdefuh == 0)
            total += opening.FieldByName(QStringLiteral("KAISI_KOMIZAN")).AsMoney();
        else if (taxdefuh == 1)
            total += opening.FieldByName(QStringLiteral("KAISI_NUKIZAN")).AsMoney();
    }
    opening.Close();

    QString select;
    // The side gives the sign of the movement. With TAXDEFUH 0, an opening of 1000, KAR sums of
    // 500 + 50 and KAS sums of 200 + 20, DAC 1 gives 1000 + 550 - 220 = 1330, while DAC 2 gives
    // 1000 + 220 - 550 = 670.
    const bool debitSide = dac == 1 || dac == 4;
    const bool creditSide = dac == 2 || dac == 3;
    if (taxdefuh == 0 && debitSide)
        select = QStringLiteral("SELECT SUM(KAR_NUK+KAR_TAX)-SUM(KAS_NUK+KAS_TAX) AS ZANDAKA FROM KAMOKU_MS");
    else if (taxdefuh == 0 && creditSide)
        select = QStringLiteral("SELECT SUM(KAS_NUK+KAS_TAX)-SUM(KAR_NUK+KAR_TAX) AS ZANDAKA FROM KAMOKU_MS");
    else if (taxdefuh == 1 && debitSide)
        select = QStringLiteral("SELECT SUM(KAR_NUK-KAR_IKKATSU)-SUM(KAS_NUK-KAS_IKKATSU) AS ZANDAKA FROM KAMOKU_MS");
    else if (taxdefuh == 1 && creditSide)
        select = QStringLiteral("SELECT SUM(KAS_NUK-KAS_IKKATSU)-SUM(KAR_NUK-KAR_IKKATSU) AS ZANDAKA FROM KAMOKU_MS");
    FbQuery movement(tr, select + QStringLiteral("\nWHERE KCODE=:KCODE"));
    movement.Bind({{"KCODE", cash}});
    for (movement.Open(); !movement.Eof(); movement.Next())
        total += movement.FieldByName(QStringLiteral("ZANDAKA")).AsMoney();
    movement.Close();
    return total;
}

// Only compares: a difference adds warning 201 and neither database is changed.
void TCashBookMasterSteps::CompareGenkinZandaka()
{
    try {
        // Stays 0 when the open data set has no row for the cash account; cashBalance then has no
        // movement formula, and the refused statement ends this step through fail().
        int dac = 0;
        FbQuery side(*m_ctx.Local, QStringLiteral("SELECT DAC FROM KAMOKUMST\nWHERE KCODE=:KCODE"));
        side.Bind({{"KCODE", AccInf().SYSKCODE[saGenkin]}});
        side.Open();
        if (!side.Eof())
            dac = side.Field(0).AsInteger();
        side.Close();
        // Both totals use the DAC read from the open data set, so a different DAC in the received
        // data cannot by itself cause a difference.
        const qint64 local = cashBalance(*m_ctx.Local, false, dac);
        const qint64 received = cashBalance(*m_ctx.Received, true, dac);
        if (local != received)
            log(2, 201, QStringLiteral("本データと出納帳データの間で現金残高の違いが発生しました。"
                                       "前回のデータ送信後に現金取引の追加・訂正を行っていると残高の違いは発生します。"));
    } catch (const std::exception& e) {
        fail(QStringLiteral("「科目残高の比較」に失敗しました。 "), e);
    }
}
