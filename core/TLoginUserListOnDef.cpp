/*
 * Loads the logged-on operators of one group into the inherited list from a grouped join of
 * LOGONUSERLIST and OPERATOR. The query uses a system transaction that is already running or
 * starts one, and only the call that started it commits it and reports a failure. In both cases
 * the exception goes on to the caller, with Count set to the lines read so far.
 */
#include "core/TLoginUserListOnDef.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

void TLoginUserListOnDef::Execute(int groupId, int opNo, bool allUsers)
{
    Clear();
    GroupId = groupId;
    OpCode = opNo;
    AllUsers = allUsers;
    FbTransaction& tr = dm().IBTransactionDEF;
    const bool started = !tr.InTransaction();
    const QString message = QStringLiteral("ログインユーザーリストの取得に失敗しました。");
    try {
        if (started)
            tr.StartTransaction();
        FbQuery q(tr);
        q.AddLine(QStringLiteral("SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L"));
        q.AddLine(QStringLiteral("INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)"));
        q.AddLine(QStringLiteral("WHERE L.GROUPID=:GROUPID"));
        // Filters on OPCODE, not on the OPERATORCODE shown in the list: TLogonUser matches this
        // column with groupId * 10000 + opCode.
        if (!allUsers)
            q.AddLine(QStringLiteral("AND L.OPCODE<>:OPCODE"));
        q.AddLine(QStringLiteral("GROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME"));
        q.AddLine(QStringLiteral("ORDER BY L.OPERATORCODE"));
        q.Bind({{"GROUPID", groupId}});
        // Bound only when the condition above has put :OPCODE into the statement.
        if (!allUsers)
            q.Bind({{"OPCODE", opNo}});
        for (q.Open(); !q.Eof(); q.Next()) {
            TLoginUserListRec r;
            r.OPERATORCODE = q.FieldByName(QStringLiteral("OPERATORCODE")).AsInteger();
            r.PCNAME = q.FieldByName(QStringLiteral("PCNAME")).AsString();
            r.OPNAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
            Items.push_back(r);
            Lines << QStringLiteral("%1:%2").arg(r.OPERATORCODE).arg(r.OPNAME);
        }
        q.Close();
        Count = Lines.size();
        if (started)
            tr.Commit();
    } catch (const FbError& e) {
        Count = Lines.size();
        if (started) {
            FbErrorLog(e, QStringLiteral("TLoginUserListOnDef.Execute"), message);
            // StartTransaction itself may have thrown, so there may be no transaction to end.
            if (tr.InTransaction())
                tr.Commit();
        }
        throw;
    } catch (const std::exception& e) {
        Count = Lines.size();
        if (started) {
            fnShowError(message, ExceptionText(e));
            if (tr.InTransaction())
                tr.Commit();
        }
        throw;
    }
}
