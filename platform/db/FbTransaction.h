#pragma once
// A transaction on one FbDatabase. Kinds as the suite uses them:
// ReadCommitted = read_committed, rec_version, nowait;
// Concurrency = concurrency, nowait; Consistency = write, consistency.

namespace Firebird { class ITransaction; }
class FbDatabase;

class FbTransaction
{
public:
    enum Kind { ReadCommitted, Concurrency, Consistency };

    explicit FbTransaction(FbDatabase& db, Kind kind = ReadCommitted);
    ~FbTransaction(); // rolls back when still active
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void StartTransaction();   // throws FbError; an error when already active
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool InTransaction() const { return m_tra != nullptr; }

    FbDatabase& Database() const { return m_db; }
    Firebird::ITransaction* Handle() const { return m_tra; }

private:
    friend class FbDatabase;
    friend class FbTransactionGuard;
    void forget(); // the database was closed under us
    void end(bool commit, bool retaining);

    FbDatabase& m_db;
    Kind m_kind;
    Firebird::ITransaction* m_tra = nullptr;
    bool m_dbAlive = true; // false once the database object was destroyed first
};

// Starts the transaction when none is active; ends only what it started.
// Commit() commits only its own; the destructor rolls back its own when still active.
class FbTransactionGuard
{
public:
    explicit FbTransactionGuard(FbTransaction& tr);
    ~FbTransactionGuard();
    FbTransactionGuard(const FbTransactionGuard&) = delete;
    FbTransactionGuard& operator=(const FbTransactionGuard&) = delete;

    void Commit();
    bool Started() const { return m_started; }
    FbTransaction& Transaction() const { return m_tr; }
    operator FbTransaction&() const { return m_tr; }

private:
    FbTransaction& m_tr;
    bool m_started = false;
};
