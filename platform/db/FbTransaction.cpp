/*
 * Drives Firebird transactions through ITransaction handles, over one database or two. With a
 * second database, the main object owns a view object that holds the other side's handle; calls
 * made on the view that start, end or configure go to the main object, whose handle alone decides
 * whether the pair counts as active. Databases are added before the start, a plain commit of two
 * sides goes through FbTwoPhaseCommit, and other endings run side by side in endOne. The guard at
 * the end lets nested code join a running transaction or own a new one.
 */
#include "platform/db/FbTransaction.h"

#include <optional>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbTwoPhaseCommit.h"

namespace {

// nowait, or a wait of lockTimeout seconds for a row another transaction holds
void insertLockWait(Firebird::IXpbBuilder* tpb, FbApi::Status& st, int lockTimeout)
{
    // A timeout of 5 gives wait plus lock_timeout 5; 0 gives nowait alone.
    if (lockTimeout == 0) {
        tpb->insertTag(&st, isc_tpb_nowait);
        return;
    }
    tpb->insertTag(&st, isc_tpb_wait);
    tpb->insertInt(&st, isc_tpb_lock_timeout, lockTimeout);
}

} // namespace

FbTransaction::FbTransaction(FbDatabase& db, Kind kind)
    : m_db(db)
    , m_kind(kind)
{
    m_db.m_transactions.insert(this);
}

// The view's own lock timeout stays unused: StartTransaction builds one parameter block from the
// main object and uses it for both sides.
FbTransaction::FbTransaction(FbDatabase& db, FbTransaction& owner)
    : m_db(db)
    , m_kind(owner.m_kind)
    , m_owner(&owner)
{
    m_db.m_transactions.insert(this);
}

FbTransaction::~FbTransaction()
{
    if (m_tra) {
        try {
            Rollback();
        } catch (const FbError&) {
            forget(); // nothing to roll back on a lost connection
        }
    }
    // With the database object gone first, m_db refers to nothing, so its set must not be touched.
    if (m_dbAlive)
        m_db.m_transactions.erase(this);
}

void FbTransaction::AddDatabase(FbDatabase& db)
{
    if (m_owner)
        return m_owner->AddDatabase(db);
    if (InTransaction())
        throw FbError(QStringLiteral("The transaction is already active."), 0, 0);
    // Databases are compared by object, not by name; adding one that is already spanned changes
    // nothing.
    if (&db == &m_db || (m_second && &m_second->m_db == &db))
        return;
    if (m_second)
        throw FbError(QStringLiteral("The transaction already spans two databases."), 0, 0);
    m_second.reset(new FbTransaction(db, *this));
}

FbTransaction& FbTransaction::On(FbDatabase& db)
{
    // Going through the owner first lets a view lead back to the main transaction as well.
    FbTransaction& main = owner();
    if (&db == &main.m_db)
        return main;
    if (main.m_second && &main.m_second->m_db == &db)
        return *main.m_second;
    throw FbError(QStringLiteral("The transaction does not span this database."), 0, 0);
}

void FbTransaction::SetLockTimeout(int seconds)
{
    if (m_owner)
        return m_owner->SetLockTimeout(seconds);
    m_lockTimeout = seconds > 0 ? seconds : 0;
}

void FbTransaction::StartTransaction()
{
    if (m_owner)
        return m_owner->StartTransaction();
    if (m_tra)
        throw FbError(QStringLiteral("The transaction is already active."), 0, 0);
    // Both attachments are checked before anything starts, so a missing second connection leaves
    // no first side to undo.
    if (!m_db.Attachment() || (m_second && !m_second->m_db.Attachment()))
        throw FbError(QStringLiteral("The database is not connected."), 0, 0);
    FbApi::Status st;
    FbApi::Call([&] {
        Firebird::IXpbBuilder* tpb = FbApi::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        struct Dispose { Firebird::IXpbBuilder* b; ~Dispose() { b->dispose(); } } disposeTpb{tpb};
        switch (m_kind) {
        case ReadCommitted:
            tpb->insertTag(&st, isc_tpb_read_committed);
            tpb->insertTag(&st, isc_tpb_rec_version);
            insertLockWait(tpb, st, m_lockTimeout);
            break;
        case Concurrency:
            tpb->insertTag(&st, isc_tpb_concurrency);
            insertLockWait(tpb, st, m_lockTimeout);
            break;
        // This kind takes no lock wait options, so SetLockTimeout has no effect on it.
        case Consistency:
            tpb->insertTag(&st, isc_tpb_write);
            tpb->insertTag(&st, isc_tpb_consistency);
            break;
        }
        m_tra = m_db.Attachment()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        if (!m_second)
            return;
        // The added database gets a transaction of its own; the commit joins the two.
        try {
            m_second->m_tra = m_second->m_db.Attachment()->startTransaction(&st, tpb->getBufferLength(&st),
                                                                             tpb->getBuffer(&st));
        } catch (const Firebird::FbException&) {
            // Still inside the Call, the engine's error is caught in its raw form. The first side
            // is undone or at least released, so InTransaction stays false, and the start's own
            // error goes on.
            FbApi::Status rollbackSt;
            try {
                m_tra->rollback(&rollbackSt);
                m_tra = nullptr;
            } catch (const Firebird::FbException&) {
                m_tra->release();
                m_tra = nullptr;
            }
            throw;
        }
    });
}

void FbTransaction::Commit()
{
    end(true, false);
}

void FbTransaction::Rollback()
{
    end(false, false);
}

void FbTransaction::CommitRetaining()
{
    end(true, true);
}

void FbTransaction::RollbackRetaining()
{
    end(false, true);
}

void FbTransaction::end(bool commit, bool retaining)
{
    if (m_owner)
        return m_owner->end(commit, retaining);
    if (!m_tra)
        throw FbError(QStringLiteral("The transaction is not active."), 0, 0);
    // Both handles go by reference and are null afterwards, also when it throws FbError, so a
    // failed commit of two sides cannot be retried or rolled back here.
    if (m_second && commit && !retaining)
        return FbTwoPhaseCommit::Commit(m_tra, m_db, m_second->m_tra, m_second->m_db);
    if (m_second) {
        // Without a commit to join the sides end one by one; the first failure is reported.
        std::optional<FbError> failure;
        // A failing side does not stop the other from being ended. If both fail, the added
        // database's error is the one thrown, as it goes first.
        for (FbTransaction* side : {m_second.get(), this}) {
            try {
                side->endOne(commit, retaining);
            } catch (const FbError& e) {
                if (!failure)
                    failure = e;
            }
        }
        if (failure)
            throw *failure;
        return;
    }
    endOne(commit, retaining);
}

void FbTransaction::endOne(bool commit, bool retaining)
{
    if (!m_tra)
        return;
    FbApi::Status st;
    try {
        FbApi::Call([&] {
            if (retaining) {
                if (commit)
                    m_tra->commitRetaining(&st);
                else
                    m_tra->rollbackRetaining(&st);
            } else {
                // commit/rollback release the interface on success
                if (commit)
                    m_tra->commit(&st);
                else
                    m_tra->rollback(&st);
                // Reached only when the call did not throw; the retaining forms keep the handle
                // for further work.
                m_tra = nullptr;
            }
        });
    } catch (const FbError&) {
        // After a failed commit the handle stays, so the caller can still roll back and
        // InTransaction remains true.
        if (!retaining && !commit) {
            m_tra->release(); // a failed rollback leaves nothing to retry
            m_tra = nullptr;
        }
        throw;
    }
}

void FbTransaction::forget()
{
    if (m_owner)
        return m_owner->forget();
    // Losing either connection drops both sides, without asking the engine to end anything. The
    // second entry is null when no database was added.
    for (FbTransaction* side : {this, m_second.get()}) {
        if (side && side->m_tra) {
            side->m_tra->release();
            side->m_tra = nullptr;
        }
    }
}

FbTransactionGuard::FbTransactionGuard(FbTransaction& tr)
    : m_tr(tr)
{
    // When a transaction is already running, m_started stays false and ending it is left to
    // whoever started it.
    if (!m_tr.InTransaction()) {
        m_tr.StartTransaction();
        m_started = true;
    }
}

FbTransactionGuard::~FbTransactionGuard()
{
    if (m_started && m_tr.InTransaction()) {
        // An exception must not leave a destructor, least of all while another one unwinds the
        // stack.
        try {
            m_tr.Rollback();
        } catch (const FbError&) {
            m_tr.forget(); // a lost connection took the transaction with it
        }
    }
}

void FbTransactionGuard::Commit()
{
    // Does nothing if the transaction was joined or has already ended. If a commit on one database
    // throws, the handle survives and the destructor rolls back.
    if (m_started && m_tr.InTransaction())
        m_tr.Commit();
}
