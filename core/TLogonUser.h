#pragma once
// The system database's part of an operator's log-on: the answer of the procedure
// LOGONUSERTEST, and the operator's name and flags from OPERATOR. The log-on dialog
// fills the environment record from what these return.
// Carries: Test (LOGONUSERTEST), ReadOperator (the two OPERATOR reads).

#include <QString>

// LOGONUSERTEST's first row: NUM 0 or 1 logged on, -1 wrong code or password, -3 already
// logged on; LOGINCODE the operator's code; JOBLEVEL. All 0 when the procedure gives no row.
struct TLogonAnswer
{
    int NUM = 0;
    int LOGINCODE = 0;
    int JOBLEVEL = 0;
};

// The operator's row as the log-on keeps it; empty and false when it could not be read.
struct TLogonOperator
{
    QString OPNAME;
    bool JIMUSHO = false;      // JIMUSHO = 1
    bool MYNUMBER_ADM = false; // MYNUMBER_ADM = 1
};

class TLogonUser
{
public:
    // Runs LOGONUSERTEST on the system transaction, started when idle and committed after.
    // The password is only bound. A failure rolls the transaction back and passes to the caller.
    static TLogonAnswer Test(const QString& pcName, int groupId, int opCode, int appVersion,
                             const QString& password);
    // The OPERATOR row of the group and log-in code, in two reads that each start the system
    // transaction when idle and commit it. A failed read shows nothing: it is written to the
    // error log and leaves its values empty or false; the other read still runs.
    static TLogonOperator ReadOperator(int groupId, int loginCode);
};
