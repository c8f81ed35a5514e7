#include "core/TLogonUser.h"

#include <functional>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

TLogonAnswer TLogonUser::Test(const QString& pcName, int groupId, int opCode, int appVersion,
                              const QString& password)
{
    FbTransaction& tr = dm().IBTransactionDEF;
    TLogonAnswer answer;
    try {
        if (!tr.InTransaction())
            tr.StartTransaction();
        {
            FbQuery q(tr, QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM "
                                         "LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)"));
            q.Bind({{"PCNAME", pcName}, {"GROUPID", groupId}, {"OPCODE", opCode}, {"APPVERSION", appVersion},
                    {"PASWORD", password}});
            q.Open();
            if (!q.Eof()) {
                answer.NUM = q.FieldByName(QStringLiteral("NUM")).AsInteger();
                answer.LOGINCODE = q.FieldByName(QStringLiteral("LOGINCODE")).AsInteger();
                answer.JOBLEVEL = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
            }
            q.Close();
        }
        tr.Commit();
    } catch (...) {
        if (tr.InTransaction())
            tr.Rollback();
        throw;
    }
    return answer;
}

TLogonOperator TLogonUser::ReadOperator(int groupId, int loginCode)
{
    TLogonOperator op;
    auto read = [&](const QString& sql, const std::function<void(FbQuery&)>& take) {
        try {
            FbTransactionGuard guard(dm().IBTransactionDEF);
            FbQuery q(guard, sql);
            q.Bind({{"GROUPID", groupId}, {"OPCODE", loginCode}});
            q.Open();
            if (!q.Eof())
                take(q);
            q.Close();
            guard.Commit();
        } catch (const std::exception& e) {
            // The name and flags are not needed to work: the log-on goes on without them.
            LogFailure(e, QStringLiteral("TLogonUser.ReadOperator"));
        }
    };
    read(QStringLiteral("SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR\nWHERE GROUPID=:GROUPID\nAND OPCODE=:OPCODE"),
         [&](FbQuery& q) {
             op.OPNAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
             op.JIMUSHO = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() == 1;
         });
    read(QStringLiteral("SELECT MYNUMBER_ADM FROM OPERATOR\nWHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"),
         [&](FbQuery& q) { op.MYNUMBER_ADM = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() == 1; });
    return op;
}
