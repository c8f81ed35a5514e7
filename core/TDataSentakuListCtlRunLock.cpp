// Row locks a run holds for one operation, named by the run so that a cut run's lock is freed.
#include "core/TDataSentakuListCtl.h"

#include <QCryptographicHash>

#include <iterator>
#include <set>

#include "core/RunStamp.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// The settings rows that name a lock's run: SCODE "RUNLOCK:<data place>-<row>", STEXT the
// run's stamp, OPCODE the log-in code the lock was taken with. Other programs read their
// settings by their own codes, so these rows are seen by nobody else.
const QString kRunLockPrefix = QStringLiteral("RUNLOCK:");
// The rows that record a run's exclusive hold on a row's databases: SCODE "RUNHOLD:<data
// place>-<row>", STEXT the run's stamp.
const QString kRunHoldPrefix = QStringLiteral("RUNHOLD:");

// The rows (by RunLockName, a hold by holdKey) an operation of this process holds now. A lock with this run's
// stamp on any other row outlived its operation, whose release failed (the server was gone
// for a moment): it is freed as a gone run's is, not kept for the life of the process.
std::set<QString>& heldHere()
{
    static std::set<QString> rows;
    return rows;
}

// The key of a recorded hold among the rows this process holds: a hold may be recorded on a
// row the operator's own lock holds, without the run lock.
QString holdKey(const QString& name)
{
    return kRunHoldPrefix + name;
}

// The settings row's STYPE for each kind of run lock; a row of an earlier build says "RUN".
const QString kKindTexts[] = {QStringLiteral("RUN"),    QStringLiteral("BACK"),     QStringLiteral("NEW"),
                              QStringLiteral("NEWSET"), QStringLiteral("NEWCHILD"), QStringLiteral("SHAREGET"),
                              QStringLiteral("SHAREPUT")};

QString kindText(RunLockKind kind)
{
    return kKindTexts[int(kind)];
}

RunLockKind kindOfText(const QString& text)
{
    for (int i = 0; i < int(std::size(kKindTexts)); ++i)
        if (kKindTexts[i] == text)
            return RunLockKind(i);
    return RunLockKind::Operation;
}

// The records of a hold on a shared area: SCODE "RUNHOLD:AREA-<digest of the area's path>",
// OPCODE 0 (one record per area whoever takes it), STEXT the run's stamp and the area's path
// on the line after it.
const QString kAreaHoldPrefix = kRunHoldPrefix + QStringLiteral("AREA-");

QString areaHoldName(const QString& area)
{
    const QByteArray digest = QCryptographicHash::hash(area.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("AREA-") + QString::fromLatin1(digest.left(24));
}

bool lockEnded(const QString& stamp, const QString& name)
{
    if (stamp == ThisRunStamp())
        return !heldHere().count(name);
    return RunStampEnded(stamp);
}

} // namespace

QString TDataSentakuListCtl::RunLockName(int32_t rec) const
{
    return QStringLiteral("%1-%2").arg(m_dataPlaceRec).arg(rec);
}

bool TDataSentakuListCtl::HoldsRunDataLock(int32_t rec) const
{
    return heldHere().count(RunLockName(rec)) > 0;
}

bool TDataSentakuListCtl::TakeRunDataLock(int32_t rec, int32_t loginCode, RunLockKind kind)
{
    bool taken = false;
    run("TakeRunDataLock", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
        [&](FbTransactionGuard& tr) {
            taken = lockRow(tr, rec, loginCode);
            if (taken) {
                // The lock and its stamp are written together: no lock is ever without its run.
                FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE"));
                q.Bind({{"SCODE", kRunLockPrefix + RunLockName(rec)}});
                q.ExecQuery();
                q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT)"));
                q.Bind({{"OPCODE", loginCode},
                        {"SCODE", kRunLockPrefix + RunLockName(rec)},
                        {"STYPE", kindText(kind)},
                        {"STEXT", ThisRunStamp()}});
                q.ExecQuery();
            }
            commitWrite(tr);
        });
    if (taken)
        heldHere().insert(RunLockName(rec));
    return taken;
}

bool TDataSentakuListCtl::ReleaseRunDataLock(int32_t rec, int32_t loginCode)
{
    // The operation is over whether or not the release gets through.
    heldHere().erase(RunLockName(rec));
    return run("ReleaseRunDataLock", QStringLiteral("データのロック解除に失敗しました。"), Report::ShowAll,
               OnError::Rollback, [&](FbTransactionGuard& tr) {
                   unlockRow(tr, rec, loginCode);
                   FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
                   q.Bind({{"OPCODE", loginCode}, {"SCODE", kRunLockPrefix + RunLockName(rec)}});
                   q.ExecQuery();
                   commitWrite(tr);
               });
}

bool TDataSentakuListCtl::RunDataLocked(int32_t rec)
{
    bool locked = false;
    run("RunDataLocked", QStringLiteral("データのロックの確認に失敗しました。"), Report::ShowAll, OnError::Commit,
        [&](FbTransactionGuard& tr) {
            FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE=:SCODE"));
            q.Bind({{"SCODE", kRunLockPrefix + RunLockName(rec)}});
            q.Open();
            locked = q.Field(0).AsInteger() > 0;
            q.Close();
        });
    return locked;
}

std::vector<EndedRunLock> TDataSentakuListCtl::ClearEndedRunDataLocks()
{
    struct Lock
    {
        int32_t loginCode;
        QString code;
        EndedRunLock ended;
    };
    std::vector<EndedRunLock> freed;
    run("ClearEndedRunDataLocks", QStringLiteral("データのロック解除に失敗しました。"), Report::LogOnly,
        OnError::Rollback, [&](FbTransactionGuard& tr) {
            const QString prefix = kRunLockPrefix + QStringLiteral("%1-").arg(m_dataPlaceRec);
            std::vector<Lock> ended;
            FbQuery q(tr, QStringLiteral("SELECT OPCODE,SCODE,STEXT,STYPE FROM SYSREG WHERE SCODE STARTING WITH :PREFIX"));
            q.Bind({{"PREFIX", prefix}});
            for (q.Open(); !q.Eof(); q.Next()) {
                bool number = false;
                const QString code = q.Field(1).AsString().trimmed();
                const int32_t rec = code.mid(prefix.size()).toInt(&number);
                if (number && lockEnded(q.Field(2).AsString().trimmed(), RunLockName(rec)))
                    ended.push_back({q.Field(0).AsInteger(), code, {rec, kindOfText(q.Field(3).AsString().trimmed())}});
            }
            q.Close();
            for (const Lock& lock : ended) {
                // A cut bring-back's row keeps its lock: it is the carry-out mark.
                if (lock.ended.kind != RunLockKind::BringBack)
                    unlockRow(tr, lock.ended.rec, lock.loginCode);
                q.SetSQL(QStringLiteral("DELETE FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
                q.Bind({{"OPCODE", lock.loginCode}, {"SCODE", lock.code}});
                q.ExecQuery();
            }
            commitWrite(tr);
            for (const Lock& lock : ended)
                freed.push_back(lock.ended);
        });
    return freed;
}

bool TDataSentakuListCtl::HoldCarriedOutRow(int32_t rec)
{
    bool held = false;
    run("HoldCarriedOutRow", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
        [&](FbTransactionGuard& tr) {
            CarryOutMark mark;
            if (!readCarryOutMark(tr, rec, mark))
                return;
            FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE=:SCODE"));
            q.Bind({{"SCODE", kRunLockPrefix + RunLockName(rec)}});
            q.Open();
            const bool otherRun = q.Field(0).AsInteger() > 0;
            q.Close();
            if (otherRun)
                return;
            // The lock stays the mark's: only the run's row says that this run holds it now.
            q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT)"));
            q.Bind({{"OPCODE", mark.loginCode},
                    {"SCODE", kRunLockPrefix + RunLockName(rec)},
                    {"STYPE", kindText(RunLockKind::BringBack)},
                    {"STEXT", ThisRunStamp()}});
            q.ExecQuery();
            commitWrite(tr);
            held = true;
        });
    if (held)
        heldHere().insert(RunLockName(rec));
    return held;
}

bool TDataSentakuListCtl::EndBringBack(int32_t rec, bool restored)
{
    heldHere().erase(RunLockName(rec));
    return run("EndBringBack", QStringLiteral("データのロック解除に失敗しました。"), Report::ShowAll, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
                   FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE AND STEXT=:STEXT"));
                   q.Bind({{"SCODE", kRunLockPrefix + RunLockName(rec)}, {"STEXT", ThisRunStamp()}});
                   q.ExecQuery();
                   if (restored)
                       dropCarryOutMark(tr, rec);
                   commitWrite(tr);
               });
}

bool TDataSentakuListCtl::RecordRunHold(int32_t rec, int32_t loginCode)
{
    // Held from before the record: a list read of this process never takes it for a gone run's.
    heldHere().insert(holdKey(RunLockName(rec)));
    return run("RecordRunHold", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
                   FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE"));
                   q.Bind({{"SCODE", kRunHoldPrefix + RunLockName(rec)}});
                   q.ExecQuery();
                   q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,'HOLD',:STEXT)"));
                   q.Bind({{"OPCODE", loginCode}, {"SCODE", kRunHoldPrefix + RunLockName(rec)}, {"STEXT", ThisRunStamp()}});
                   q.ExecQuery();
                   commitWrite(tr);
               });
}

bool TDataSentakuListCtl::ClearRunHold(int32_t rec)
{
    LeaveRunHold(rec);
    return run("ClearRunHold", QStringLiteral("データのロック解除に失敗しました。"), Report::LogOnly, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
                   FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE"));
                   q.Bind({{"SCODE", kRunHoldPrefix + RunLockName(rec)}});
                   q.ExecQuery();
                   commitWrite(tr);
               });
}

void TDataSentakuListCtl::LeaveRunHold(int32_t rec)
{
    heldHere().erase(holdKey(RunLockName(rec)));
}

std::vector<int32_t> TDataSentakuListCtl::EndedRunHolds()
{
    std::vector<int32_t> ended;
    run("EndedRunHolds", QStringLiteral("データのロックの確認に失敗しました。"), Report::LogOnly, OnError::Commit,
        [&](FbTransactionGuard& tr) {
            const QString prefix = kRunHoldPrefix + QStringLiteral("%1-").arg(m_dataPlaceRec);
            FbQuery q(tr, QStringLiteral("SELECT SCODE,STEXT FROM SYSREG WHERE SCODE STARTING WITH :PREFIX"));
            q.Bind({{"PREFIX", prefix}});
            for (q.Open(); !q.Eof(); q.Next()) {
                bool number = false;
                const int32_t rec = q.Field(0).AsString().trimmed().mid(prefix.size()).toInt(&number);
                if (number && lockEnded(q.Field(1).AsString().trimmed(), holdKey(RunLockName(rec))))
                    ended.push_back(rec);
            }
            q.Close();
        });
    return ended;
}

TDataSentakuListCtl::AreaHoldRecord TDataSentakuListCtl::RecordAreaHold(const QString& area)
{
    const QString name = areaHoldName(area);
    AreaHoldRecord result = AreaHoldRecord::Failed;
    run("RecordAreaHold", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
        [&](FbTransactionGuard& tr) {
            FbQuery q(tr, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=0 AND SCODE=:SCODE"));
            q.Bind({{"SCODE", kRunHoldPrefix + name}});
            q.Open();
            const bool recorded = !q.Eof();
            const QString stamp = recorded ? q.Field(0).AsString().section(u'\n', 0, 0).trimmed() : QString();
            q.Close();
            if (recorded && !lockEnded(stamp, name)) {
                result = AreaHoldRecord::Held;
                return;
            }
            if (recorded) { // a gone run's
                q.SetSQL(QStringLiteral("DELETE FROM SYSREG WHERE OPCODE=0 AND SCODE=:SCODE"));
                q.Bind({{"SCODE", kRunHoldPrefix + name}});
                q.ExecQuery();
            }
            // Two runs that both found the area free meet at the key, and the second fails.
            q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(0,:SCODE,'HOLD',:STEXT)"));
            q.Bind({{"SCODE", kRunHoldPrefix + name}, {"STEXT", ThisRunStamp() + u'\n' + area}});
            q.ExecQuery();
            commitWrite(tr);
            result = AreaHoldRecord::Recorded;
        });
    if (result == AreaHoldRecord::Recorded)
        heldHere().insert(name);
    return result;
}

void TDataSentakuListCtl::LeaveAreaHold(const QString& area)
{
    heldHere().erase(areaHoldName(area));
}

bool TDataSentakuListCtl::ClearAreaHold(const QString& area)
{
    const QString name = areaHoldName(area);
    heldHere().erase(name);
    return run("ClearAreaHold", QStringLiteral("データのロック解除に失敗しました。"), Report::LogOnly, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
                   FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE OPCODE=0 AND SCODE=:SCODE"));
                   q.Bind({{"SCODE", kRunHoldPrefix + name}});
                   q.ExecQuery();
                   commitWrite(tr);
               });
}

QStringList TDataSentakuListCtl::EndedAreaHolds()
{
    QStringList ended;
    run("EndedAreaHolds", QStringLiteral("データのロックの確認に失敗しました。"), Report::LogOnly, OnError::Commit,
        [&](FbTransactionGuard& tr) {
            FbQuery q(tr, QStringLiteral("SELECT SCODE,STEXT FROM SYSREG WHERE OPCODE=0 AND SCODE STARTING WITH :PREFIX"));
            q.Bind({{"PREFIX", kAreaHoldPrefix}});
            for (q.Open(); !q.Eof(); q.Next()) {
                const QString text = q.Field(1).AsString();
                const QString area = text.section(u'\n', 1);
                if (!area.isEmpty() && lockEnded(text.section(u'\n', 0, 0).trimmed(),
                                                 q.Field(0).AsString().trimmed().mid(kRunHoldPrefix.size())))
                    ended << area;
            }
            q.Close();
        });
    return ended;
}
