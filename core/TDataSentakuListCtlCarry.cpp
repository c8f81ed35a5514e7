// The carry-out mark of a catalogue row: the row's lock for the operator who carried the data
// set out, and a settings row beside it that tells the mark from a hand lock and names the carry.
#include "core/TDataSentakuListCtl.h"

#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// SCODE "CARRYOUT:<data place>-<row>", OPCODE the log-in code the row is locked with, STEXT
// the carry's identity, which the carried copy holds too.
const QString kCarryOutPrefix = QStringLiteral("CARRYOUT:");

} // namespace

bool TDataSentakuListCtl::readCarryOutMark(FbTransactionGuard& tr, int32_t rec, CarryOutMark& mark)
{
    // The mark counts only while the row is still locked with its log-in code: a lock given
    // back by hand in an earlier build leaves no mark behind.
    FbQuery q(tr, QStringLiteral("SELECT S.OPCODE,S.STEXT FROM SYSREG S JOIN ") + m_tableName
                      + QStringLiteral(" D ON(D.DATALOCK=S.OPCODE)\nWHERE S.SCODE=:SCODE AND D.REC=:REC")
                      + (m_dataPlaceRec > 0 ? QStringLiteral(" AND D.DATAPLACEREC=:DATAPLACEREC") : QString()));
    q.Bind({{"SCODE", kCarryOutPrefix + RunLockName(rec)}, {"REC", rec}});
    bindKeys(q);
    q.Open();
    const bool found = !q.Eof();
    if (found)
        mark = {q.Field(0).AsInteger(), q.Field(1).AsString().trimmed()};
    q.Close();
    return found;
}

void TDataSentakuListCtl::dropCarryOutMark(FbTransactionGuard& tr, int32_t rec)
{
    CarryOutMark mark;
    if (readCarryOutMark(tr, rec, mark))
        unlockRow(tr, rec, mark.loginCode);
    FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE"));
    q.Bind({{"SCODE", kCarryOutPrefix + RunLockName(rec)}});
    q.ExecQuery();
}

bool TDataSentakuListCtl::MarkCarriedOut(int32_t rec, int32_t loginCode, const QString& carryId)
{
    bool marked = false;
    run("MarkCarriedOut", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
        [&](FbTransactionGuard& tr) {
            if (!lockRow(tr, rec, loginCode))
                return;
            FbQuery q(tr, QStringLiteral("DELETE FROM SYSREG WHERE SCODE=:SCODE"));
            q.Bind({{"SCODE", kCarryOutPrefix + RunLockName(rec)}});
            q.ExecQuery();
            q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,'CARRY',:STEXT)"));
            q.Bind({{"OPCODE", loginCode}, {"SCODE", kCarryOutPrefix + RunLockName(rec)}, {"STEXT", carryId}});
            q.ExecQuery();
            commitWrite(tr);
            marked = true;
        });
    return marked;
}

bool TDataSentakuListCtl::CarryOutMarkOf(int32_t rec, CarryOutMark& mark)
{
    bool found = false;
    run("CarryOutMarkOf", QStringLiteral("データのロックの確認に失敗しました。"), Report::ShowAll, OnError::Commit,
        [&](FbTransactionGuard& tr) { found = readCarryOutMark(tr, rec, mark); });
    return found;
}

bool TDataSentakuListCtl::ReleaseCarryOutMark(int32_t rec)
{
    return run("ReleaseCarryOutMark", QStringLiteral("データのロック解除に失敗しました。"), Report::ShowAll,
               OnError::Rollback, [&](FbTransactionGuard& tr) {
                   dropCarryOutMark(tr, rec);
                   commitWrite(tr);
               });
}

std::map<int32_t, int32_t> TDataSentakuListCtl::CarriedOutRows()
{
    std::map<int32_t, int32_t> rows;
    run("CarriedOutRows", QStringLiteral("データのロックの確認に失敗しました。"), Report::LogOnly, OnError::Commit,
        [&](FbTransactionGuard& tr) {
            const QString prefix = kCarryOutPrefix + QStringLiteral("%1-").arg(m_dataPlaceRec);
            FbQuery q(tr, QStringLiteral("SELECT OPCODE,SCODE FROM SYSREG WHERE SCODE STARTING WITH :PREFIX"));
            q.Bind({{"PREFIX", prefix}});
            for (q.Open(); !q.Eof(); q.Next()) {
                bool number = false;
                const int32_t rec = q.Field(1).AsString().trimmed().mid(prefix.size()).toInt(&number);
                if (number)
                    rows[rec] = q.Field(0).AsInteger();
            }
            q.Close();
        });
    return rows;
}
