/*
 * Moves one journal entry at a time between a TSWKREC and the database. Reading fills a fresh
 * record from one of four sources; storing sends the record to an insert or update procedure,
 * chosen by REC being 0, and writes the returned numbers back into it. GetSiwake, DeleteSiwake and
 * RestoreSiwake hand their work to run, which settles the transaction and logs a database error,
 * while PutSiwake has a loop of its own because it retries lock conflicts. A transaction must be
 * set before these calls, and OwnTransaction is used up by one of them.
 */
#include "exchange/journal/TSiwakeWrite.h"

#include <stdexcept>
#include <utility>

#include <QDateTime>
#include <QThread>

#include "core/AccTaxCmp.h"
#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "exchange/journal/OwnTransactionScope.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// A row another transaction holds: the no-wait lock conflict, and the update conflict the
// engine reports as a deadlock when the row was changed by a transaction still running.
const long kIscLockConflict = 335544345;
const long kIscDeadlock = 335544336;
// A row another workstation holds is tried again a few times, then the conflict goes to
// the caller: it never waits without end.
const int kLockAttempts = 5;
// Five attempts have four pauses between them, so a row that stays held costs about 800 ms of
// pausing before the conflict is raised.
const int kLockPauseMs = 200;

// Shared by the insert and the update call. The position in this list decides which procedure
// argument a value reaches, while bindEntry fills the values by name, so a new parameter needs a
// place here and a binding there.
const char kParamList[] =
    ":HIZUKE,:MNUM,:KESSAN,:SDAYNUM,:MDAYNUM,:DNUM,:SNUM,:SCODE,:L_KGROUP,:L_KCODE,:L_HCODE,:L_BCODE,:L_KNAME,"
    ":L_HNAME,:L_BNAME,:L_TAXCODE,:L_TAXUH,:L_TAXDC,:L_NUK,:L_ZEI,:L_RIT,:L_SIKIN,:R_KGROUP,:R_KCODE,:R_HCODE,"
    ":R_BCODE,:R_KNAME,:R_HNAME,:R_BNAME,:R_TAXCODE,:R_TAXUH,:R_TAXDC,:R_NUK,:R_ZEI,:R_RIT,:R_SIKIN,:KINGAKU,"
    ":ZEIGAKU,:ZEIRITUNO,:AUTCALCU,:TAXCALCU,:OLDRATE,:TEKCODE,:TEKTEXT,:TORCODE,:TORTEXT, :FUSEN1,:FUSEN2,"
    ":FUSEN3,:FUSEN4,:FUSEN5,:CTIME,:COMMENT,:AO_COMMENT,:LINKKEY,:LINKKUB,:LINKREC,:LOCALFLG,:Reserve1,"
    ":Reserve2,:OPNCODE ";

// The inner joins supply the user code of both accounts. An entry with either account missing from
// KAMOKUMST gives no row, and readSiwake then treats it as not found. The alias R_USERCODE lets
// readSide find the credit side by prefix.
const char* const kSiwakeSelect[] = {
    "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,"
    "S.SCODE,S.SITREC,",
    "S.KGROUP,S.KCODE,K1.USERCODE,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,"
    "S.RIT,S.SIKIN,",
    "S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_USERCODE,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,"
    "S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,",
    "S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT,S.TORCODE,S.TORTEXT,"
    "S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,",
    "S.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,S.RTIME,S.OPCODE",
    "FROM SIWAKE S",
    "INNER JOIN KAMOKUMST K1 ON (S.KCODE = K1.KCODE)",
    "INNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)",
    "WHERE S.REC=:REC",
};

QString context(const char* routine)
{
    return QStringLiteral("TSiwakeWrite.") + QLatin1String(routine);
}

// The debit columns have no prefix and the credit columns have "R_". The account is taken as
// USERCODE, the code that bindSide later sends.
void readSide(FbQuery& q, const QString& prefix, TSwkBalance& side)
{
    auto f = [&](const char* name) -> FbField& { return q.FieldByName(prefix + QLatin1String(name)); };
    side.KGROUP = f("KGROUP").AsString();
    side.USERCODE = f("USERCODE").AsString();
    side.HCODE = f("HCODE").AsString();
    side.BCODE = f("BCODE").AsString();
    side.KNAME = f("KNAME").AsString();
    side.HNAME = f("HNAME").AsString();
    side.BNAME = f("BNAME").AsString();
    side.TAXCODE = f("TAXCODE").AsInteger();
    side.TAXUH = f("TAXUH").AsInteger();
    side.TAXDC = f("TAXDC").AsInteger();
    side.NUK = f("NUK").AsMoney();
    side.ZEI = f("ZEI").AsMoney();
    side.RIT = f("RIT").AsMoney();
    side.SIKIN = f("SIKIN").AsInteger();
}

// Here both sides have a prefix, "L_" and "R_", unlike the columns readSide reads.
void bindSide(FbQuery& q, const char* prefix, const TSwkBalance& side)
{
    auto p = [&](const char* name) -> FbParam& { return q.ParamByName(QLatin1String(prefix) + QLatin1String(name)); };
    p("KGROUP").SetString(side.KGROUP);
    p("KCODE").SetString(side.USERCODE); // the procedures translate the user code
    p("HCODE").SetString(side.HCODE);
    p("BCODE").SetString(side.BCODE);
    p("KNAME").SetString(side.KNAME);
    p("HNAME").SetString(side.HNAME);
    p("BNAME").SetString(side.BNAME);
    p("TAXCODE").SetInteger(side.TAXCODE);
    p("TAXUH").SetInteger(side.TAXUH);
    p("TAXDC").SetInteger(side.TAXDC);
    p("NUK").SetMoney(side.NUK);
    p("ZEI").SetMoney(side.ZEI);
    p("RIT").SetMoney(side.RIT);
    p("SIKIN").SetInteger(side.SIKIN);
}

// Binds what insert and update have in common; store adds the keys of an update itself. OPNCODE
// takes SystemDef().OPNO and not rec.OPCODE, so the value that came with a read entry is not sent
// back.
void bindEntry(FbQuery& q, const TSWKREC& r)
{
    q.Bind({{"HIZUKE", r.HIZUKE}, {"MNUM", r.MNUM}, {"KESSAN", r.KESSAN}, {"SDAYNUM", r.SDAYNUM},
            {"MDAYNUM", r.MDAYNUM}, {"DNUM", r.DNUM}, {"SNUM", r.SNUM}, {"SCODE", r.SCODE}});
    bindSide(q, "L_", r.L);
    bindSide(q, "R_", r.R);
    q.Bind({{"KINGAKU", FbBindValue::Money(r.KINGAKU)}, {"ZEIGAKU", FbBindValue::Money(r.ZEIGAKU)},
            {"ZEIRITUNO", r.ZEIRITUNO}, {"AUTCALCU", r.AUTCALCU}, {"TAXCALCU", r.TAXCALCU}, {"OLDRATE", r.OLDRATE},
            {"TEKCODE", r.TEKCODE}, {"TEKTEXT", r.TEKTEXT}, {"TORCODE", r.TORCODE}, {"TORTEXT", r.TORTEXT},
            {"FUSEN1", r.FUSEN1}, {"FUSEN2", r.FUSEN2}, {"FUSEN3", r.FUSEN3}, {"FUSEN4", r.FUSEN4},
            {"FUSEN5", r.FUSEN5}, {"CTIME", r.CTIME}, {"COMMENT", r.COMMENT}, {"AO_COMMENT", r.AO_COMMENT},
            {"LINKKEY", r.LINKKEY}, {"LINKKUB", r.LINKKUB}, {"LINKREC", r.LINKREC}, {"LOCALFLG", r.LOCALFLG},
            {"RESERVE1", r.RESERVE1}, {"RESERVE2", r.RESERVE2}, {"OPNCODE", SystemDef().OPNO}});
}

// Data below version 6.1 has an insert procedure without the facility's entry number.
bool insertReturnsSitrec()
{
    // Versions 5.9 and 6.0 answer false; 6.1 and 7.0 answer true.
    const TACCINF& a = AccInf();
    return a.VER_MAJOR > 6 || (a.VER_MAJOR == 6 && a.VER_MINOR1 != 0);
}

} // namespace

// The default pause blocks the calling thread. LockRetryWait is public, so a caller can replace
// it, but it must not be left empty: calling an empty std::function throws.
TSiwakeWrite::TSiwakeWrite()
    : LockRetryWait([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
}

FbTransaction& TSiwakeWrite::transaction() const
{
    if (!m_tr)
        throw std::logic_error("TSiwakeWrite: no transaction set");
    return *m_tr;
}

void TSiwakeWrite::run(const char* routine, OnFailure onFailure, const std::function<void(FbTransaction&)>& body)
{
    // The exchange clears the switch before the body runs, so it is cleared even when the
    // operation fails.
    OwnTransactionScope own(transaction(), std::exchange(OwnTransaction, false), context(routine));
    try {
        own.Begin();
        body(own.Transaction());
        // Inside the try block, so a commit that fails is logged and ended like a failure of the
        // body.
        own.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, context(routine), QString());
        // With OnFailure::Commit this keeps whatever the body did before the error; the error is
        // raised either way. EndAfterFailure deals with its own database failures, so the rethrow
        // below still raises the first one.
        own.EndAfterFailure(onFailure == OnFailure::Commit);
        throw;
    } catch (...) {
        // Anything other than an FbError ends the transaction the same way but is passed on
        // without a log entry here.
        own.EndAfterFailure(onFailure == OnFailure::Commit);
        throw;
    }
}

void TSiwakeWrite::SetSCode(const QString& scode)
{
    m_scode = scode;
    GetKamokuArray(scode);
}

void TSiwakeWrite::InitSiwakeRec(TSWKREC& rec, int kessan, const QDate& date) const
{
    // Replaces the whole record, so nothing of an entry held in it before survives.
    rec = TSWKREC{};
    rec.PCNAME = SystemDef().PCNAME;
    // An invalid date leaves HIZUKE null, which check later refuses with code 1.
    rec.HIZUKE = date.isValid() ? date.startOfDay(Qt::UTC) : QDateTime(); // a local day may start at 01:00
    rec.KESSAN = kessan;
    rec.L.TAXCODE = 910;
    rec.R.TAXCODE = 910;
    rec.RTIME = QDateTime::currentDateTime();
    rec.OPCODE = SystemDef().OPNO;
    // Computed from the date argument, so changing HIZUKE afterwards leaves this value as it is.
    rec.OLDRATE = fnCheckZeirituNo(0, date);
}

void TSiwakeWrite::GetSiwake(TSWKREC& rec, int recNo, int viewSwitch)
{
    run("GetSiwake", OnFailure::Commit, [&](FbTransaction& tr) { readSiwake(tr, rec, recNo, viewSwitch); });
}

void TSiwakeWrite::readSiwake(FbTransaction& tr, TSWKREC& rec, int recNo, int viewSwitch)
{
    InitSiwakeRec(rec, 0, QDate::currentDate());
    FbQuery q(tr);
    // PastYear is judged before viewSwitch, so with 1 or 2 the switch has no effect.
    if (PastYear == 1) {
        q.SetSQL(QStringLiteral("SELECT * FROM KAKOSIWAKE1_VIEW WHERE REC=:REC"));
    } else if (PastYear == 2) {
        q.SetSQL(QStringLiteral("SELECT * FROM KAKOSIWAKE2_VIEW WHERE REC=:REC"));
    } else if (viewSwitch != 0) {
        q.SetSQL(QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE REC=:REC"));
    } else {
        for (const char* line : kSiwakeSelect)
            q.AddLine(QLatin1String(line));
    }
    q.Bind({{"REC", recNo}});
    q.Open();
    if (q.Eof())
        return; // a fresh record (REC 0): storing it makes a new entry
    // One mapping serves all four sources, so each must deliver the column names used below,
    // R_USERCODE among them. PCNAME is not read and keeps the value InitSiwakeRec gave it.
    auto f = [&](const char* name) -> FbField& { return q.FieldByName(QLatin1String(name)); };
    rec.REC = f("REC").AsInteger();
    rec.SITREC = f("SITREC").AsInteger();
    rec.SWKREC = f("SWKREC").AsInteger();
    rec.SWKNO = f("SWKNO").AsInteger();
    rec.DELFLG = f("DELFLG").AsInteger();
    rec.TAISHAKU = f("TAISHAKU").AsInteger();
    rec.HIZUKE = f("HIZUKE").AsDateTime();
    rec.MNUM = f("MNUM").AsInteger();
    rec.KESSAN = f("KESSAN").AsInteger();
    rec.SDAYNUM = f("SDAYNUM").AsInteger();
    rec.MDAYNUM = f("MDAYNUM").AsInteger();
    rec.DNUM = f("DNUM").AsInteger();
    rec.SNUM = f("SNUM").AsInteger();
    rec.SCODE = f("SCODE").AsString();
    readSide(q, QString(), rec.L);
    readSide(q, QStringLiteral("R_"), rec.R);
    rec.KINGAKU = f("KINGAKU").AsMoney();
    rec.ZEIGAKU = f("ZEIGAKU").AsMoney();
    rec.ZEIRITUNO = f("ZEIRITUNO").AsInteger();
    rec.AUTCALCU = f("AUTCALCU").AsInteger();
    rec.TAXCALCU = f("TAXCALCU").AsInteger();
    rec.OLDRATE = f("OLDRATE").AsInteger();
    rec.TEKCODE = f("TEKCODE").AsInteger();
    rec.TEKTEXT = f("TEKTEXT").AsString();
    rec.TORCODE = f("TORCODE").AsInteger();
    rec.TORTEXT = f("TORTEXT").AsString();
    rec.FUSEN1 = f("FUSEN1").AsInteger();
    rec.FUSEN2 = f("FUSEN2").AsInteger();
    rec.FUSEN3 = f("FUSEN3").AsInteger();
    rec.FUSEN4 = f("FUSEN4").AsInteger();
    rec.FUSEN5 = f("FUSEN5").AsInteger();
    rec.CTIME = f("CTIME").AsDateTime();
    rec.COMMENT = f("COMMENT").AsString();
    rec.AO_COMMENT = f("AO_COMMENT").AsString();
    rec.LINKKEY = f("LINKKEY").AsString();
    rec.LINKKUB = f("LINKKUB").AsInteger();
    rec.LINKREC = f("LINKREC").AsInteger();
    rec.LOCALFLG = f("LOCALFLG").AsInteger();
    rec.RESERVE1 = f("RESERVE1").AsInteger();
    rec.RESERVE2 = f("RESERVE2").AsInteger();
    rec.RTIME = f("RTIME").AsDateTime();
    rec.OPCODE = f("OPCODE").AsInteger();
}

int TSiwakeWrite::PutSiwake(TSWKREC& rec)
{
    // One scope covers all attempts, because the switch is cleared here and could not be read
    // again for the second one.
    OwnTransactionScope own(transaction(), std::exchange(OwnTransaction, false), context("PutSiwake"));
    for (int attempt = 1;; ++attempt) {
        try {
            // Starts a new transaction on a retry too, since EndAfterFailure has rolled back the
            // one before. In a transaction of the caller nothing is started or ended, and the
            // retry runs the procedure again inside it.
            own.Begin();
            const int result = store(own.Transaction(), rec);
            own.Commit();
            // The results -1 and -2 also pass through here, so they are committed and returned,
            // not raised or retried.
            return result;
        } catch (const FbError& e) {
            FbErrorLog(e, context("PutSiwake"), QString());
            own.EndAfterFailure(false);
            // Another attempt can help only when the holder lets go of the row; any other database
            // error is raised at the first attempt.
            const bool held = e.IscErrorCode() == kIscLockConflict || e.IscErrorCode() == kIscDeadlock;
            if (!held || attempt == kLockAttempts)
                throw;
        } catch (...) {
            own.EndAfterFailure(false);
            throw;
        }
        LockRetryWait(kLockPauseMs);
    }
}

int TSiwakeWrite::store(FbTransaction& tr, TSWKREC& rec)
{
    const bool insert = rec.REC == 0;
    FbQuery q(tr);
    if (insert) {
        // The older procedure has no such column, so a constant 0 stands in under the same name
        // and the code that reads the row stays the same.
        q.SetSQL(QLatin1String(insertReturnsSitrec()
                                   ? "SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM SP_SIWAKE_INS("
                                   : "SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM SP_SIWAKE_INS(")
                 + QLatin1String(kParamList) + QLatin1Char(')'));
    } else {
        // The keys of the existing entry come first, ahead of the shared list, and are bound
        // separately.
        q.SetSQL(QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD(")
                 + QStringLiteral(":REC,:SWKREC,:SWKNO,:DELFLG,") + QLatin1String(kParamList) + QLatin1Char(')'));
        q.Bind({{"REC", rec.REC}, {"SWKREC", rec.SWKREC}, {"SWKNO", rec.SWKNO}, {"DELFLG", rec.DELFLG}});
    }
    bindEntry(q, rec);
    q.Open();
    // The code 0 is neither of the two conflict codes, so PutSiwake logs this error and raises it
    // without a retry.
    if (q.Eof())
        throw FbError(QStringLiteral("The journal procedure returned no row."), 0, 0);
    const int newRec = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
    if (insert) {
        rec.REC = newRec;
        rec.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
        rec.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
        // The insert returns no SWKNO, so a new entry takes its own SWKREC: with NEWSWKREC 120
        // both become 120.
        rec.SWKNO = rec.SWKREC;
        rec.SITREC = q.FieldByName(QStringLiteral("NEWSITREC")).AsInteger();
        rec.RTIME = QDateTime::currentDateTime();
        return rec.REC;
    }
    // On -1 the record stays untouched. On -2 only REC changes, and the other fields keep the
    // caller's values. Any value other than these two counts as stored.
    switch (q.FieldByName(QStringLiteral("UPREC")).AsInteger()) {
    case -1:
        return -1;
    case -2:
        rec.REC = newRec;
        return -2;
    default:
        rec.REC = newRec;
        // The record takes over the returned keys, because the next PutSiwake of the same record
        // sends them as the entry to update.
        rec.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
        rec.SWKNO = q.FieldByName(QStringLiteral("NEWSWKNO")).AsInteger();
        rec.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
        rec.RTIME = QDateTime::currentDateTime();
        return 0;
    }
}

int TSiwakeWrite::DeleteSiwake(int swkrec)
{
    int result = 0;
    run("DeleteSiwake", OnFailure::Rollback, [&](FbTransaction& tr) {
        // Takes SWKREC, not the REC that GetSiwake takes. A RESULT of 0 comes back as 1, and -1 as
        // 0.
        FbQuery q(tr, QStringLiteral("SELECT RESULT+1 AS RES FROM SP_SIWAKE_DEL(:SWKREC,:OPCODE)"));
        q.Bind({{"SWKREC", swkrec}, {"OPCODE", SystemDef().OPNO}});
        q.Open();
        result = q.FieldByName(QStringLiteral("RES")).AsInteger();
    });
    return result;
}

int TSiwakeWrite::RestoreSiwake(int swkrec)
{
    run("RestoreSiwake", OnFailure::Rollback, [&](FbTransaction& tr) {
        // Clears the deletion mark directly, without a journal procedure, so OPCODE and RTIME have
        // to be set here.
        FbQuery q(tr, QStringLiteral("UPDATE SIWAKE SET DELFLG=0,OPCODE=:OPCODE,RTIME=:RTIME WHERE SWKREC=:SWKREC"));
        q.Bind({{"OPCODE", SystemDef().OPNO}, {"RTIME", QDateTime::currentDateTime()}, {"SWKREC", swkrec}});
        q.ExecQuery();
    });
    // Says that the statement ran without an error, not that a row with this SWKREC was found.
    return 1;
}
