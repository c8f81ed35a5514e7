/*
 * Copies the opening balances of KAMOKU_SZ into one period of KAMOKU_PZ. RepairClosingBalances
 * gives the work its transaction, commits it, and turns a database error into a rollback, a log
 * entry, a message and the answer false. Inside, repair reads the start of the data once, derives
 * from it the period and the accounts to leave alone, and then updates row by row.
 */
#include "dbupdate/steps/ClosingBalanceCheck.h"

#include <QDate>
#include <QSet>
#include <QString>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

struct StartOfData
{
    int dataType = 0;
    bool withTheYear = false; // the data start with the fiscal year (KISHU = KAISI)
    int startMonth = 0;
};

StartOfData readStartOfData(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT DATATYPE, KISHU, KAISI, KAISINO FROM ACCDEF1 WHERE REC = 1"));
    q.Open();
    StartOfData s;
    // Without a row the defaults stay: start month 0 yields no period, so repair then writes
    // nothing.
    if (!q.Eof()) {
        s.dataType = q.Field(0).AsInteger();
        s.withTheYear = q.Field(1).AsDateTime() == q.Field(2).AsDateTime();
        s.startMonth = q.Field(3).AsInteger();
    }
    return s;
}

// The codes of a sole proprietor's capital, drawings and contributions accounts.
QSet<QString> ownerAccounts(FbTransaction& tr)
{
    QSet<QString> codes;
    FbQuery q(tr, QStringLiteral("SELECT KCODE FROM ACCDEF2 WHERE KNAME=:KNAME "));
    for (const char* name : {"事業主貸", "事業主借", "元入金"}) {
        // The statement is prepared once and run for each name; the Close after each pass frees
        // the cursor before the next values are bound.
        q.Bind({{"KNAME", QString::fromUtf8(name)}});
        for (q.Open(); !q.Eof(); q.Next())
            codes.insert(q.Field(0).AsString());
        q.Close();
    }
    return codes;
}

void repair(FbTransaction& tr)
{
    const StartOfData s = readStartOfData(tr);
    // Data that start with their year use period 0 whatever the start month says; otherwise the
    // month decides, and the result may be empty.
    const std::optional<int> period = s.withTheYear ? std::optional<int>(0) : PeriodBeforeStart(s.startMonth);
    // For other data the set is empty, so the owner test in the loop lets each account through.
    const QSet<QString> owners = s.dataType == 2 && s.withTheYear ? ownerAccounts(tr) : QSet<QString>();

    // Both tables supply a KCODE column to this SELECT, but the join makes them equal, so reading
    // it by name gives the right code either way.
    FbQuery rows(tr, QStringLiteral("SELECT * FROM KAMOKU_SZ SZ INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE) "));
    FbQuery update(tr, QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=:NUKIZAN WHERE SCODE=:SCODE and KCODE=:KCODE "
                                      "and HCODE=:HCODE and BCODE=:BCODE and MNUM=:MNUM "));
    for (rows.Open(); !rows.Eof(); rows.Next()) {
        const QString kcode = rows.FieldByName(QStringLiteral("KCODE")).AsString();
        // A data set that starts with its year has no profit-and-loss balance before the start.
        if (s.withTheYear && rows.FieldByName(QStringLiteral("BPFLG")).AsString() != QLatin1String("B"))
            continue;
        if (owners.contains(kcode))
            continue;
        if (!period) // no period before an unknown start month: nothing to write
            continue;
        update.Bind({{"NUKIZAN", FbBindValue::Money(rows.FieldByName(QStringLiteral("KAISIZAN")).AsMoney())},
                     {"SCODE", rows.FieldByName(QStringLiteral("SCODE")).AsString()},
                     {"KCODE", kcode},
                     {"HCODE", rows.FieldByName(QStringLiteral("HCODE")).AsString()},
                     {"BCODE", rows.FieldByName(QStringLiteral("BCODE")).AsString()},
                     {"MNUM", *period}});
        update.ExecQuery();
    }
    rows.Close();
}

} // namespace

std::optional<int> PeriodBeforeStart(int startMonth)
{
    if (startMonth < 1 || startMonth > 12)
        return std::nullopt;
    // Month 1 gives 1 + 0 - 1 = 0, month 4 gives 4 + 1 - 1 = 4 and month 12 gives 12 + 3 - 1 = 14.
    // An invalid month has to be empty rather than 0, because 0 is a real period.
    return startMonth + (startMonth - 1) / 3 - 1;
}

bool RepairClosingBalances(FbTransaction& tr)
{
    try {
        FbTransactionGuard guard(tr);
        repair(tr);
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        // The guard has already been destroyed when this handler runs, so the transaction may be
        // over; the test avoids a rollback on an idle one.
        if (tr.InTransaction())
            tr.Rollback();
        LogFailure(e, QStringLiteral("UserDbUpdate102.RepairClosingBalances"));
        ShowError(QStringLiteral("Ver 1.0.2のデータベース更新に失敗しました。(過年度残高の評価と修復)"));
        return false;
    }
}
