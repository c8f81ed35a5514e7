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
        q.ParamByName(QStringLiteral("FMNAME")).SetString(fmName);
        q.ParamByName(QStringLiteral("OPCODE")).SetInteger(opCode);
        q.Open();
        if (!q.Eof()) {
            rec.Top = q.FieldByName(QStringLiteral("FMTOP")).AsInteger();
            rec.Left = q.FieldByName(QStringLiteral("FMLEFT")).AsInteger();
            rec.Height = q.FieldByName(QStringLiteral("FMHEIGHT")).AsInteger();
            rec.Width = q.FieldByName(QStringLiteral("FMWIDTH")).AsInteger();
            q.Close();
        } else {
            q.Close();
            FbQuery ins(tr, QStringLiteral("INSERT INTO FORMRSIZE "
                                           "VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)"));
            ins.ParamByName(QStringLiteral("OPCODE")).SetInteger(opCode);
            ins.ParamByName(QStringLiteral("FNAME")).SetString(fmName);
            ins.ParamByName(QStringLiteral("TOP")).SetInteger(defaults.Top);
            ins.ParamByName(QStringLiteral("LEFT")).SetInteger(defaults.Left);
            ins.ParamByName(QStringLiteral("HEIGHT")).SetInteger(defaults.Height);
            ins.ParamByName(QStringLiteral("WIDTH")).SetInteger(defaults.Width);
            ins.ParamByName(QStringLiteral("DEFHEIGHT")).SetInteger(defaults.Height);
            ins.ParamByName(QStringLiteral("DEFWIDTH")).SetInteger(defaults.Width);
            ins.ExecQuery();
            rec = defaults;
        }
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TBSDI.GetFormSize"), QString(), true);
        return false;
    }
}

bool TFormRSize::PutFormSize(int opCode, const QString& fmName, const TFormRSizeRec& rec)
{
    try {
        FbTransactionGuard tr(m_tr);
        FbQuery q(tr, QStringLiteral("UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,FMHEIGHT=:FMHEIGHT,"
                                     "FMWIDTH=:FMWIDTH WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME"));
        q.ParamByName(QStringLiteral("FMTOP")).SetInteger(rec.Top);
        q.ParamByName(QStringLiteral("FMLEFT")).SetInteger(rec.Left);
        q.ParamByName(QStringLiteral("FMHEIGHT")).SetInteger(rec.Height);
        q.ParamByName(QStringLiteral("FMWIDTH")).SetInteger(rec.Width);
        q.ParamByName(QStringLiteral("OPCODE")).SetInteger(opCode);
        q.ParamByName(QStringLiteral("FMNAME")).SetString(fmName);
        q.ExecQuery();
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TBSDI.PutFormSize"), QString(), true);
        return false;
    }
}
