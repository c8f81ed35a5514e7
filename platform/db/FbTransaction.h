#pragma once
// A transaction on one FbDatabase. Kinds as the suite uses them:
// ReadCommitted = read_committed, rec_version, nowait;
// Concurrency = concurrency, nowait; Consistency = write, consistency.
// A transaction may span a second database (AddDatabase): it then starts a transaction on
// each attachment and commits them in two phases with a record of the run
// (FbTwoPhaseCommit), so both databases take its work or neither does, a crash included.
// Statements on the second database are made on On(second), the same transaction seen from there.

#include <memory>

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
    // The transactions of the ReadCommitted and Concurrency kinds started from now on wait
    // for a row another transaction holds, at most this many seconds, before they fail with
    // isc_lock_timeout; 0 (as made): they fail at once. An active transaction keeps its own.
    void SetLockTimeout(int seconds);
    void Commit();
    void Rollback();
    void CommitRetaining();
    void RollbackRetaining();
    bool InTransaction() const { return owner().m_tra != nullptr; }

    // Makes the transaction span db as well; only while it is not active. Both
    // databases must be connected when it starts.
    void AddDatabase(FbDatabase& db);
    // This transaction as seen from db: itself for its own database, the view on the
    // added one for that; throws FbError for any other database.
    FbTransaction& On(FbDatabase& db);

    FbDatabase& Database() const { return m_db; }
    Firebird::ITransaction* Handle() const { return m_tra; } // this side's own

private:
    friend class FbDatabase;
    friend class FbTransactionGuard;
    // The view of a spanning transaction on its added database.
    FbTransaction(FbDatabase& db, FbTransaction& owner);
    FbTransaction& owner() const { return m_owner ? *m_owner : const_cast<FbTransaction&>(*this); }
    void forget(); // the database was closed under us
    void end(bool commit, bool retaining);
    void endOne(bool commit, bool retaining); // this side only

    FbDatabase& m_db;
    Kind m_kind;
    Firebird::ITransaction* m_tra = nullptr;
    int m_lockTimeout = 0; // seconds; 0: nowait
    bool m_dbAlive = true; // false once the database object was destroyed first
    FbTransaction* m_owner = nullptr;           // set in the view on an added database
    std::unique_ptr<FbTransaction> m_second;    // the view on the added database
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
