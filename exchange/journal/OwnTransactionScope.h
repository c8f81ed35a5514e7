#pragma once
// The transaction of one operation of a class with a one-shot OwnTransaction switch: the
// caller's transaction as it is, or, with the switch set, one the operation starts when it
// is idle and ends itself. Only what it started is ever ended.

#include <QString>

class FbTransaction;

class OwnTransactionScope
{
public:
    // `context` names the operation in the error log when ending after a failure fails too.
    OwnTransactionScope(FbTransaction& tr, bool own, const QString& context);
    ~OwnTransactionScope(); // rolls back what it started and left open
    OwnTransactionScope(const OwnTransactionScope&) = delete;
    OwnTransactionScope& operator=(const OwnTransactionScope&) = delete;

    void Begin();  // with the switch set and the transaction idle, starts it
    void Commit(); // commits what it started
    // After a failure: commits or rolls back what it started. A failure of that is logged
    // and not raised, so the first failure is the one the caller sees.
    void EndAfterFailure(bool commit);
    FbTransaction& Transaction() const { return m_tr; }

private:
    FbTransaction& m_tr;
    bool m_own;
    QString m_context;
    bool m_started = false;
};
