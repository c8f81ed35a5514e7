// System rows (SYSTEMINI), communication ids, the era table, catalogue numbers and style rows.
#include "core/TDM.h"

#include <QRegularExpression>

#include "core/FbErrorLog.h"
#include "core/Gengo.h"
#include "core/Hooks.h"
#include "core/StyleColorRows.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Reads and writes small system tables, mostly through one helper that wraps a piece of work in a
// guarded transaction and turns exceptions into a false result. The system row calls let a failure
// reach a caller that already has a transaction open, while the era, catalogue and style calls
// return false even then. Readers blank their output before the query, so a failed or empty lookup
// leaves defaults, not old values. The two timer handlers at the end each stop their timer before
// acting on a stored request.
const QString kSysIniReadFailed = QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。");
const QString kSysIniWriteFailed = QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");

// Runs work in the transaction (started only when idle). A failure inside a caller's
// transaction goes on to that caller when rethrowOuter is set; otherwise a database error
// is logged (and shown when there is a message), another error shown; then false.
template <typename Work>
bool runReported(FbTransaction& tr, const QString& context, const QString& message, bool rethrowOuter, Work work)
{
    // Taken before the guard exists: once the guard has started a transaction, InTransaction would
    // be true for this call's own work as well.
    const bool outer = tr.InTransaction();
    try {
        FbTransactionGuard guard(tr);
        work(guard);
        guard.Commit();
        return true;
    } catch (const FbError& e) {
        // The outer caller must learn of the failure, or it could go on to commit its own work
        // with this part missing.
        if (outer && rethrowOuter)
            throw;
        FbErrorLog(e, context, message);
    } catch (const std::exception& e) {
        if (outer && rethrowOuter)
            throw;
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

// Work whose failure the operator is not told about: it is logged only.
template <typename Work>
bool runLogged(FbTransaction& tr, const QString& context, Work work)
{
    return runReported(tr, context, QString(), false, work);
}

} // namespace

bool TDM::GetSysIni(TSystemIniRec& rec)
{
    // REC is the lookup key and is left alone; everything else is blanked, so a failed read
    // returns no stale values.
    rec.RESERVE1 = rec.RESERVE2 = rec.RESERVE3 = rec.RESERVE4 = rec.RESERVE5 = 0;
    rec.SSTR.clear();
    return runReported(IBTransactionDEF, QStringLiteral("TDM.GetSysIni"), kSysIniReadFailed, true, [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI"));
        q.AddLine(QStringLiteral("WHERE REC=:REC"));
        q.Bind({{"REC", rec.REC}});
        q.Open();
        TSystemIniRec found = rec;
        int rows = 0;
        for (; !q.Eof(); q.Next(), ++rows) {
            found.RESERVE1 = q.Field(0).AsInteger();
            found.RESERVE2 = q.Field(1).AsInteger();
            found.RESERVE3 = q.Field(2).AsInteger();
            found.RESERVE4 = q.Field(3).AsInteger();
            found.RESERVE5 = q.Field(4).AsInteger();
            found.SSTR = q.Field(5).AsString();
        }
        // Only a single match is copied out. With no row or with two, rec stays blanked and the
        // result is still true, so true means the query ran, not that a row was found.
        if (rows == 1)
            rec = found;
    });
}

bool TDM::SetSysIni(const TSystemIniRec& rec)
{
    return runReported(IBTransactionDEF, QStringLiteral("TDM.SetSysIni"), kSysIniWriteFailed, true, [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI"));
        q.AddLine(QStringLiteral("WHERE REC=:REC"));
        q.Bind({{"REC", rec.REC}});
        q.Open();
        const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        q.Close();
        if (exists) {
            q.SetSQL(QStringLiteral("UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                                    "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR"));
            // The key condition is added as a separate line; without it the UPDATE would overwrite
            // every row of SYSTEMINI.
            q.AddLine(QStringLiteral("WHERE REC=:REC"));
        } else {
            q.SetSQL(QStringLiteral("INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)"));
            q.AddLine(QStringLiteral("VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)"));
        }
        // Both statements use the same seven parameters, so one Bind after the branch serves
        // either.
        q.Bind({{"REC", rec.REC}, {"RESERVE1", rec.RESERVE1}, {"RESERVE2", rec.RESERVE2}, {"RESERVE3", rec.RESERVE3},
                {"RESERVE4", rec.RESERVE4}, {"RESERVE5", rec.RESERVE5}, {"SSTR", rec.SSTR}});
        q.ExecQuery();
    });
}

void TDM::GetTusinId(int rec, int slot)
{
    TACCINF& inf = AccInf();
    // at() checks the slot before any database work, which is why the plain indexing in the loop
    // below can reuse it. Both entries stay empty when the table or the row is absent. There is no
    // try here, so a database error goes to the caller.
    inf.TUSIN_HOLDER.at(slot).clear();
    inf.TUSIN_PASWORD.at(slot).clear();
    if (!fnExistence_Table(QStringLiteral("TUSIN_ID")))
        return;
    FbTransactionGuard tr(IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID"));
    q.AddLine(QStringLiteral("WHERE REC=:REC"));
    q.Bind({{"REC", rec}});
    for (q.Open(); !q.Eof(); q.Next()) {
        inf.TUSIN_HOLDER[slot] = q.FieldByName(QStringLiteral("HOLDER")).AsString();
        inf.TUSIN_PASWORD[slot] = q.FieldByName(QStringLiteral("PASWORD")).AsString();
    }
    q.Close();
    tr.Commit();
}

bool TDM::fnGetGengoTable()
{
    TGengoArray& table = GengoTable();
    table.clear();
    const bool ok = runLogged(IBTransactionDEF, QStringLiteral("TDM.fnGetGengoTable"), [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) AS RECCNT FROM GENGO"));
        q.Open();
        const size_t size = static_cast<size_t>(q.FieldByName(QStringLiteral("RECCNT")).AsInteger());
        q.Close();
        TGengoArray rows;
        q.SetSQL(QStringLiteral("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO"));
        q.AddLine(QStringLiteral("ORDER BY YEAROFFSET DESC"));
        // The earlier count caps the read: if it was 5 and the cursor offers 6 rows, the sixth is
        // not taken. Rows arrive with the largest YEAROFFSET first.
        for (q.Open(); !q.Eof() && rows.size() < size; q.Next())
            rows.push_back({q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsDate(), q.Field(3).AsInteger()});
        q.Close();
        // Moved over only after the whole read, so an error halfway leaves the table empty and not
        // partly filled.
        table = std::move(rows);
    });
    // Runs after a failure and also when GENGO has no rows. The result reports only the database
    // read, so it can be false although the built-in table has been set up.
    if (table.empty())
        InitGengoTable();
    return ok;
}

bool TDM::fnGetDataListRec(const QString& dataPath, int& listNo, int& subNo)
{
    listNo = 0;
    subNo = 0;
    // A blank path is not an error: both numbers stay 0 and the result is true.
    if (dataPath.trimmed().isEmpty())
        return true;
    if (ConnectMode == cmStandAlone) {
        QString first, second;
        fnSplitDataPath(dataPath, first, second);
        // toInt gives 0 for a part that is not a number, so such a path also ends in 0 with a true
        // result.
        listNo = first.toInt();
        subNo = second.toInt();
        return true;
    }
    return runLogged(IBTransactionDEF, QStringLiteral("TDM.fnGetDataListRec"), [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("SELECT REC FROM DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        // Both sides are upper-cased, so the path matches whatever its case.
        q.Bind({{"GROUPID", SystemDef().GROUPID}, {"PASNAME", dataPath.toUpper()}});
        // Only listNo is set here; subNo stays 0 in this mode. No match leaves listNo at 0 with a
        // true result, so callers must test the number as well.
        for (q.Open(); !q.Eof(); q.Next())
            listNo = q.Field(0).AsInteger();
    });
}

bool TDM::GetStyleColor(int opCode, const QString& styleName, QString& text)
{
    // Cleared outside the transaction, so text is empty even when the transaction cannot be
    // started.
    text.clear();
    return runLogged(IBTransactionDEF, QStringLiteral("TDM.GetStyleColor"),
                     [&](FbTransaction& tr) { readStyleColor(tr, opCode, styleName, text); });
}

bool TDM::PutStyleColor(int opCode, const QString& styleName, const QString& text)
{
    return runLogged(IBTransactionDEF, QStringLiteral("TDM.PutStyleColor"),
                     [&](FbTransaction& tr) { writeStyleColor(tr, opCode, styleName, text); });
}

void TDM::GetXstrValue(const QString& text, const QString& name, QString& value)
{
    value.clear();
    // The two-character line end comes first in the pattern, so CR LF counts as one break.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The equals sign is part of the prefix so that a longer name does not match: looking for AB
    // skips "ABC=1", and "AB=1=2" gives "1=2". The first matching line wins, and a missing name
    // gives the same empty value as "AB=".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : lines)
        if (line.startsWith(prefix)) {
            value = line.mid(prefix.size());
            return;
        }
}

void TDM::TimerFormCloseTimer()
{
    // Stopped first, so one start of the timer leads to one close request.
    TimerFormClose.stop();
    if (QObject* window = TimerFormCloseTag.data()) {
        TimerFormCloseTag.clear();
        // Posted, as a close message is: the window closes when the event loop gets to it.
        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    }
}

void TDM::TimerSyoriKidouTimer()
{
    // Stopped before the hook runs: a module that spins an event loop would otherwise let the
    // timer fire again and start it twice.
    TimerSyoriKidou.stop();
    if (StartModuleHook)
        StartModuleHook(SyoriKidouModuleId, SyoriKidouMode, SyoriKidouParam);
    // Cleared after the call because the hook takes its arguments from these fields. The request
    // is dropped even when no hook is set.
    SyoriKidouModuleId.clear();
    SyoriKidouMode = 0;
    SyoriKidouParam.clear();
}
