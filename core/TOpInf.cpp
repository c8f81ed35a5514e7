/*
 * Records the opening and closing of a job in OPINF. The statements run under one transaction
 * guard with a single Commit at the end, and a database error is logged and turned into false
 * instead of reaching the caller.
 */
#include "core/TOpInf.h"

#include <QDateTime>

#include "core/FbErrorLog.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

bool TOpInf::PutProcRirekiInfo(int opCode, const QString& jobName, const QString& pcName, int endFlag)
{
    try {
        FbTransactionGuard tr(m_tr);
        FbQuery proc(tr, QStringLiteral("EXECUTE PROCEDURE OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)"));
        proc.Bind({{"OPCODE", opCode}, {"JOBNAME", jobName},
                   {"STATE", endFlag == 0 ? QStringLiteral("エラー終了") : QStringLiteral("正常終了")}});
        proc.ExecQuery();
        // An endFlag other than 0 counts as closing and adds no row. The insert follows the
        // procedure, so the new row does not exist yet when OPINF_DELETE runs.
        if (endFlag == 0) {
            FbQuery ins(tr, QStringLiteral("INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME)"
                                           "VALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)"));
            ins.Bind({{"OPCODE", opCode}, {"JOBNAME", jobName}, {"PCNAME", pcName},
                      {"OPENTIME", QDateTime::currentDateTime()}});
            ins.ExecQuery();
        }
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TBSDI.PutProcRirekiInfo"), QString(), true);
        return false;
    }
}
