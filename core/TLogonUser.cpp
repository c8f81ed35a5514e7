/*
 * Checks operators against the system database and maintains their stored passwords. The public
 * methods wrap the small helpers in a transaction on IBTransactionDEF; the helpers take that
 * transaction as an argument and never commit, so several of them can form one unit, as in
 * StorePassword. Password checks go through LOGONUSERTEST, which also records a log-on, so a mere
 * check has to delete that row before its commit.
 */
#include "core/TLogonUser.h"

#include <functional>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

// A password holding a character Shift_JIS cannot store (an emoji, Hangul) can match no
// stored password: it is answered as a wrong one without asking the database.
bool storable(const QString& password)
{
    QByteArray bytes;
    return Cp932::TryFromUnicode(password, bytes);
}

// Runs the procedure inside the caller's transaction and takes its first row only. A password that
// cannot be stored gets NUM -1 here, the same answer as a wrong one, so callers need no separate
// case.
TLogonAnswer callLogonUserTest(FbTransaction& tr, const QString& pcName, int groupId, int opCode, int appVersion,
                               const QString& password)
{
    TLogonAnswer answer;
    if (!storable(password)) {
        answer.NUM = -1;
        return answer;
    }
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
    return answer;
}

// Both 0 and 1 mean logged on; the negative codes, such as -1 and -3, are refusals.
bool confirmed(const TLogonAnswer& answer)
{
    return answer.NUM == 0 || answer.NUM == 1;
}

// COALESCE turns a NULL password into an empty text, so NULL and '' both count as no password
// stored.
bool passwordStoredIn(FbTransaction& tr, int groupId, int opCode)
{
    // CHAR_LENGTH: the database compares texts blank-padded, so a password of blanks is one.
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR\nWHERE GROUPID=:GROUPID AND OPCODE=:OPCODE\n"
                                 "AND CHAR_LENGTH(COALESCE(PASWORD,''))>0"));
    q.Bind({{"GROUPID", groupId}, {"OPCODE", opCode}});
    q.Open();
    const bool stored = q.Field(0).AsInteger() > 0;
    q.Close();
    return stored;
}

// Asks LOGONUSERTEST whether the password is the operator's. A confirmed call records a
// log-on of this attachment, which a check is not: the row is removed again.
bool checkAndForget(FbTransaction& tr, const QString& pcName, int groupId, int opCode, const QString& password)
{
    // The version is passed as 0, since a check has no program version to give. Without a match
    // the function stops before the DELETE.
    if (!confirmed(callLogonUserTest(tr, pcName, groupId, opCode, 0, password)))
        return false;
    FbQuery q(tr, QStringLiteral("DELETE FROM LOGONUSERLIST\nWHERE OPCODE=:OPNO AND ATTACHMENTID=CURRENT_CONNECTION"));
    // LOGONUSERLIST keys an operator by group and code in one number: group 2 with code 15 gives 2
    // * 10000 + 15 = 20015. The group is widened to 64 bits before the multiplication so that a
    // large group number cannot overflow int.
    q.Bind({{"OPNO", int64_t{groupId} * 10000 + opCode}});
    q.ExecQuery();
    q.Close();
    return true;
}

// COUNT gives one row even when nothing matches, so the field can be read without an Eof test.
bool operatorRowExists(FbTransaction& tr, int groupId, int opCode)
{
    FbQuery q(tr, QStringLiteral("SELECT COUNT(GROUPID) AS RECCNT FROM OPERATOR\n"
                                 "WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
    q.Bind({{"GROUPID", groupId}, {"OPCODE", opCode}});
    q.Open();
    const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
    q.Close();
    return exists;
}

// Sets the operator's password, adding the row "システムユーザー" (job level 9) when there is none.
void writePassword(FbTransaction& tr, bool rowExists, int groupId, int opCode, const QString& password)
{
    FbQuery q(tr);
    if (!rowExists) {
        q.SetSQL(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA)\n"
                                "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)"));
        q.Bind({{"GROUPID", groupId}, {"OPCODE", opCode}, {"OPNAME", QStringLiteral("システムユーザー")},
                {"JOBLEVEL", 9}, {"PASWORD", password}, {"DATAPAS", QString()}, {"JIMUSHO", 0},
                {"OKINIIRI", 0}, {"KANSA", 0}});
    } else {
        // Only PASWORD changes here; the name, job level and flags of an existing operator stay as
        // they are.
        q.SetSQL(QStringLiteral("UPDATE OPERATOR SET PASWORD=:PASWORD\nWHERE GROUPID=:GROUPID AND OPCODE=:OPCODE"));
        q.Bind({{"PASWORD", password}, {"GROUPID", groupId}, {"OPCODE", opCode}});
    }
    q.ExecQuery();
    q.Close();
}

} // namespace

TLogonAnswer TLogonUser::Test(const QString& pcName, int groupId, int opCode, int appVersion,
                              const QString& password)
{
    // Commit and Rollback below end the system transaction even when the caller had started it, so
    // a caller should have no unfinished work of its own on it.
    FbTransaction& tr = dm().IBTransactionDEF;
    TLogonAnswer answer;
    try {
        if (!tr.InTransaction())
            tr.StartTransaction();
        answer = callLogonUserTest(tr, pcName, groupId, opCode, appVersion, password);
        // The commit makes the log-on recorded by the procedure permanent; the answer has already
        // been copied out of the query.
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
    // Starts with an empty name and false flags, which is what the caller gets for a missing row
    // or a failed read.
    TLogonOperator op;
    // Runs one SELECT in its own guarded transaction and calls take only when there is a row. The
    // exception is caught inside, so one failed read cannot stop the next.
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
    // Read apart from the name, so that a failure on MYNUMBER_ADM does not cost the caller OPNAME
    // and JIMUSHO.
    read(QStringLiteral("SELECT MYNUMBER_ADM FROM OPERATOR\nWHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"),
         [&](FbQuery& q) { op.MYNUMBER_ADM = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() == 1; });
    return op;
}

bool TLogonUser::PasswordStored(int groupId, int opCode)
{
    FbTransactionGuard guard(dm().IBTransactionDEF);
    const bool stored = passwordStoredIn(guard, groupId, opCode);
    guard.Commit();
    return stored;
}

bool TLogonUser::PasswordMatches(const QString& pcName, int groupId, int opCode, const QString& password)
{
    FbTransactionGuard guard(dm().IBTransactionDEF);
    // The log-on and its removal lie in the same transaction, so the commit leaves no row from the
    // check.
    const bool match = checkAndForget(guard, pcName, groupId, opCode, password);
    guard.Commit();
    return match;
}

bool TLogonUser::StorePassword(const QString& pcName, int groupId, int opCode, const QString& current,
                               const QString& newPassword)
{
    FbTransactionGuard guard(dm().IBTransactionDEF);
    const bool rowExists = operatorRowExists(guard, groupId, opCode);
    // The current password is asked for only when the row exists and holds one; a first password
    // is therefore stored whatever current contains. The order matters, as each test is run only
    // if the one before it was true.
    if (rowExists && passwordStoredIn(guard, groupId, opCode)
        && !checkAndForget(guard, pcName, groupId, opCode, current))
        return false; // nothing written; the guard ends what it started
    writePassword(guard, rowExists, groupId, opCode, newPassword);
    guard.Commit();
    return true;
}

void TLogonUser::ClearPassword(int groupId, int opCode)
{
    FbTransactionGuard guard(dm().IBTransactionDEF);
    // passwordStoredIn then answers false for this operator, so the next StorePassword accepts a
    // new password without checking current.
    writePassword(guard, operatorRowExists(guard, groupId, opCode), groupId, opCode, QString());
    guard.Commit();
}
