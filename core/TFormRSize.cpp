/*
 * Reads and stores a form's bounds as a FORMRSIZE row keyed by operator number and form name.
 * GetFormSize creates the row when it is missing, while PutFormSize only updates one, so for a new
 * form the read has to come first. Both commit through a guard on the transaction handed over at
 * construction. Only FbError is caught; other exceptions reach the caller.
 */
#include "core/TFormRSize.h"

#include "core/FbErrorLog.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

bool TFormRSize::GetFormSize(int opCode, const QString& fmName, const TFormRSizeRec& defaults,
                             TFormRSizeRec& rec)
{
    try {
        FbTransactionGuard tr(m_tr);
        FbQuery q(tr, QStringLiteral("SELECT FMTOP,FMLEFT,FMHEIGHT,FMWIDTH FROM FORMRSIZE "
                                     "WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
        q.Bind({{"FMNAME", fmName}, {"OPCODE", opCode}});
        q.Open();
        if (!q.Eof()) {
            rec.Top = q.FieldByName(QStringLiteral("FMTOP")).AsInteger();
            rec.Left = q.FieldByName(QStringLiteral("FMLEFT")).AsInteger();
            rec.Height = q.FieldByName(QStringLiteral("FMHEIGHT")).AsInteger();
            rec.Width = q.FieldByName(QStringLiteral("FMWIDTH")).AsInteger();
            q.Close();
        } else {
            q.Close();
            // No column list is given, so the eight values must stand in the table's own column
            // order, and a column added to FORMRSIZE makes this insert fail.
            FbQuery ins(tr, QStringLiteral("INSERT INTO FORMRSIZE "
                                           "VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)"));
            ins.Bind({{"OPCODE", opCode}, {"FNAME", fmName}, {"TOP", defaults.Top}, {"LEFT", defaults.Left},
                      {"HEIGHT", defaults.Height}, {"WIDTH", defaults.Width}, {"DEFHEIGHT", defaults.Height},
                      {"DEFWIDTH", defaults.Width}});
            ins.ExecQuery();
            rec = defaults;
        }
        // rec is already filled when the commit runs, so a false return does not promise that rec
        // is untouched.
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TBSDI.GetFormSize"), QString(), true);
        return false;
    }
}

// An UPDATE that finds no row is no error: nothing is stored and the result is still true.
// DEFHEIGHT and DEFWIDTH are left as they are.
bool TFormRSize::PutFormSize(int opCode, const QString& fmName, const TFormRSizeRec& rec)
{
    try {
        FbTransactionGuard tr(m_tr);
        FbQuery q(tr, QStringLiteral("UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,FMHEIGHT=:FMHEIGHT,"
                                     "FMWIDTH=:FMWIDTH WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME"));
        q.Bind({{"FMTOP", rec.Top}, {"FMLEFT", rec.Left}, {"FMHEIGHT", rec.Height}, {"FMWIDTH", rec.Width},
                {"OPCODE", opCode}, {"FMNAME", fmName}});
        q.ExecQuery();
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TBSDI.PutFormSize"), QString(), true);
        return false;
    }
}
