#pragma once
// The system database's part of an operator's log-on: the answer of the procedure
// LOGONUSERTEST, and the operator's name and flags from OPERATOR. The log-on dialog
// fills the environment record from what these return.
// Carries: Test (LOGONUSERTEST), ReadOperator (the two OPERATOR reads), and the fixed
// operator's password of the other run modes: PasswordStored, PasswordMatches, StorePassword,
// ClearPassword.
// A password is only ever bound to a statement: it is compared inside the database and
// never read back.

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
    // The password is only bound; one Shift_JIS cannot store is answered as wrong (NUM -1).
    // A failure rolls the transaction back and passes to the caller.
    static TLogonAnswer Test(const QString& pcName, int groupId, int opCode, int appVersion,
                             const QString& password);
    // The OPERATOR row of the group and log-in code, in two reads that each start the system
    // transaction when idle and commit it. A failed read shows nothing: it is written to the
    // error log and leaves its values empty or false; the other read still runs.
    static TLogonOperator ReadOperator(int groupId, int loginCode);

    // Whether a non-empty password is stored for the operator. Database errors pass to the
    // caller.
    static bool PasswordStored(int groupId, int opCode);
    // Whether the password is the operator's, asked of LOGONUSERTEST; the log-on the
    // procedure records for a match is removed again.
    static bool PasswordMatches(const QString& pcName, int groupId, int opCode, const QString& password);
    // Stores the new password, adding the operator's row "システムユーザー" (job level 9) when
    // there is none. When a password is stored, current must match it (checked inside the
    // same transaction): otherwise nothing changes and the answer is false.
    static bool StorePassword(const QString& pcName, int groupId, int opCode, const QString& current,
                              const QString& newPassword);
    // Stores an empty password whatever is stored (adding the row as StorePassword does): the
    // log-on box's maintenance reset, after which a new password must be set before any
    // confirmation. Database errors pass to the caller.
    static void ClearPassword(int groupId, int opCode);
};
