#pragma once
// The process history of the accounting database: a row of OPINF per dialog
// opened, closed again through the procedure OPINF_DELETE. Errors go to
// FbErrorLog and the routine reports false.

#include <QString>

class FbTransaction;

class TOpInf
{
public:
    explicit TOpInf(FbTransaction& tr) : m_tr(tr) {}

    // endFlag 0 (opening): OPINF_DELETE with "エラー終了", then a new OPINF row;
    // endFlag 1 (closing): OPINF_DELETE with "正常終了".
    bool PutProcRirekiInfo(int opCode, const QString& jobName, const QString& pcName, int endFlag);

private:
    FbTransaction& m_tr;
};
