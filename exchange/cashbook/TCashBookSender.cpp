/*
 * Marks the cash lines of SIWAKE with their own record number, so that they can be recognised when
 * the cash book sends them back. Execute picks the pass by Mode, runs it in one guarded
 * transaction and logs the outcome. Both passes work alike: a select walks the lines while an
 * update keyed by SWKREC writes each one and raises Count. The caller learns the result from
 * SyoriLog and SyoriResult.
 */
#include "exchange/cashbook/TCashBookSender.h"

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const QString kSelectFrom = QStringLiteral("FROM SIWAKE");
// Cash lines, and the lines the cash book linked to an entry of its own.
const QString kCashLines = QStringLiteral("(TAISHAKU=1) AND ((KCODE=:KCODE OR R_KCODE=:R_KCODE) OR (LINKREC>0))");

// The same code is bound twice because cash may stand on either side of a line.
void bindCashCode(FbQuery& q, const QString& cashCode)
{
    q.Bind({{"KCODE", cashCode}, {"R_KCODE", cashCode}});
}

} // namespace

TCashBookSender::TCashBookSender()
{
    CurrentInfo.Name = QStringLiteral("CashBookSender");
    ResetSyoriLog();
}

int TCashBookSender::GetSyoriResult()
{
    SyoriResult = SyoriLogResult(SyoriLog);
    return SyoriResult;
}

// Appends a copy of CurrentInfo, so its fields must be set first, as logEntry does. Recomputing
// here keeps SyoriResult in step with the log.
void TCashBookSender::AddSyoriLog()
{
    TTalvineSyoriInfo entry;
    entry.Kind = CurrentInfo.Kind;
    entry.Number = CurrentInfo.Number;
    entry.Message = CurrentInfo.Message;
    SyoriLog.push_back(entry);
    GetSyoriResult();
}

void TCashBookSender::ResetSyoriLog()
{
    SyoriResult = 0;
    Count = 0;
    CurrentInfo.Kind = 0;
    CurrentInfo.Number = 0;
    CurrentInfo.Message.clear();
    SyoriLog.clear();
}

void TCashBookSender::logEntry(quint8 kind, int number, const QString& message)
{
    CurrentInfo.Kind = kind;
    CurrentInfo.Number = number;
    CurrentInfo.Message = message;
    AddSyoriLog();
}

void TCashBookSender::Execute()
{
    ResetSyoriLog();
    // ForceLink overwrites Mode itself, so Mode stays 1 after the run even if ForceLink is cleared
    // later.
    if (ForceLink)
        Mode = 1;
    const QString cashCode = AccInf().SYSKCODE[saGenkin];
    try {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        if (Mode == 0)
            stampAll(cashCode);
        else if (Mode == 1)
            stampLinks(cashCode);
        tr.Commit();
        if (Count > 0)
            Count /= 2;
        // Logged after Commit, so a failing commit reaches the catch without a success entry. A
        // Mode other than 0 or 1 also arrives here, with Count 0.
        logEntry(1, 1, QStringLiteral("出納帳データの送信処理が成功しました。"));
    } catch (const std::exception& e) {
        // The guard has rolled back what it started.
        const QString cause = QStringLiteral("原因: %1").arg(ExceptionText(e));
        logEntry(3, -100, QStringLiteral("出納帳データの送信処理に失敗しました。 ") + cause);
        ShowError(QStringLiteral("出納帳データの送信処理中にエラーが発生しました。\r\r") + cause);
    }
}

// Every cash line gets its record number in RESERVE1; a live one is also linked to
// the cash book under its own number. A line read only for its LINKREC is cleared.
void TCashBookSender::stampAll(const QString& cashCode)
{
    FbTransaction& tr = dm().IBTransactionDAT;
    FbQuery select(tr, QStringLiteral("SELECT REC,SWKREC,DELFLG,KCODE,R_KCODE ") + kSelectFrom);
    select.AddLine(QStringLiteral("WHERE (DELFLG IN (0,1)) AND ") + kCashLines);
    FbQuery update(tr, QStringLiteral("UPDATE SIWAKE SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,LINKKEY=:LINKKEY,"
                                      "LINKKUB=:LINKKUB,LINKREC=:LINKREC"));
    update.AddLine(QStringLiteral(",LOCALFLG=:LOCALFLG"));
    update.AddLine(QStringLiteral("WHERE SWKREC=:SWKREC"));
    bindCashCode(select, cashCode);
    for (select.Open(); !select.Eof(); select.Next()) {
        const int rec = select.FieldByName(QStringLiteral("REC")).AsInteger();
        const bool cash = select.FieldByName(QStringLiteral("KCODE")).AsString() == cashCode
            || select.FieldByName(QStringLiteral("R_KCODE")).AsString() == cashCode;
        const bool live = select.FieldByName(QStringLiteral("DELFLG")).AsInteger() == 0;
        // For REC 120, a live cash line gets RESERVE1 120, LINKKEY "120" and LINKKUB 10; a deleted
        // cash line gets RESERVE1 120 but no link; a line read for its LINKREC alone gets zeros
        // and an empty key. LINKREC goes back to 0 in all three cases, so that a value above 0
        // marks a later edit.
        update.Bind({{"SWKREC", select.FieldByName(QStringLiteral("SWKREC")).AsInteger()},
                     {"RESERVE1", cash ? rec : 0},
                     {"RESERVE2", 0},
                     {"LINKKEY", cash && live ? QString::number(rec) : QString()},
                     {"LINKKUB", cash && live ? 10 : 0},
                     {"LINKREC", 0},
                     {"LOCALFLG", 0}});
        update.ExecQuery();
        update.Close();
        ++Count;
    }
    select.Close();
}

// The live lines not yet linked are linked under their own record number.
void TCashBookSender::stampLinks(const QString& cashCode)
{
    FbTransaction& tr = dm().IBTransactionDAT;
    FbQuery select(tr, QStringLiteral("SELECT REC,SWKREC,LINKKUB,LINKKEY,RESERVE1 ") + kSelectFrom);
    // The update below sets LINKKUB to 10, so a second run no longer selects these lines.
    // RESERVE1, RESERVE2 and LINKREC stay untouched, unlike in stampAll.
    select.AddLine(QStringLiteral("WHERE (DELFLG=0) AND (LINKKUB=0) AND ") + kCashLines);
    FbQuery update(tr, QStringLiteral("UPDATE SIWAKE SET LINKKEY=:LINKKEY,LINKKUB=:LINKKUB"));
    update.AddLine(QStringLiteral("WHERE SWKREC=:SWKREC"));
    bindCashCode(select, cashCode);
    for (select.Open(); !select.Eof(); select.Next()) {
        update.Bind({{"SWKREC", select.FieldByName(QStringLiteral("SWKREC")).AsInteger()},
                     {"LINKKEY", QString::number(select.FieldByName(QStringLiteral("REC")).AsInteger())},
                     {"LINKKUB", 10}});
        update.ExecQuery();
        update.Close();
        ++Count;
    }
    select.Close();
}
