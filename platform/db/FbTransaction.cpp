#include "platform/db/FbTransaction.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"

FbTransaction::FbTransaction(FbDatabase& db, Kind kind)
    : m_db(db)
    , m_kind(kind)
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
    if (m_dbAlive)
        m_db.m_transactions.erase(this);
}

void FbTransaction::StartTransaction()
{
    if (m_tra)
        throw FbError(QStringLiteral("The transaction is already active."), 0, 0);
    if (!m_db.Attachment())
        throw FbError(QStringLiteral("The database is not connected."), 0, 0);
    FbApi::Status st;
    FbApi::Call([&] {
        Firebird::IXpbBuilder* tpb = FbApi::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        struct Dispose { Firebird::IXpbBuilder* b; ~Dispose() { b->dispose(); } } disposeTpb{tpb};
        switch (m_kind) {
        case ReadCommitted:
            tpb->insertTag(&st, isc_tpb_read_committed);
            tpb->insertTag(&st, isc_tpb_rec_version);
            tpb->insertTag(&st, isc_tpb_nowait);
            break;
        case Concurrency:
            tpb->insertTag(&st, isc_tpb_concurrency);
            tpb->insertTag(&st, isc_tpb_nowait);
            break;
        case Consistency:
            tpb->insertTag(&st, isc_tpb_write);
            tpb->insertTag(&st, isc_tpb_consistency);
            break;
        }
        m_tra = m_db.Attachment()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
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
    if (!m_tra)
        throw FbError(QStringLiteral("The transaction is not active."), 0, 0);
    FbApi::Status st;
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
            m_tra = nullptr;
        }
    });
}

void FbTransaction::forget()
{
    if (m_tra) {
        m_tra->release();
        m_tra = nullptr;
    }
}

FbTransactionGuard::FbTransactionGuard(FbTransaction& tr)
    : m_tr(tr)
{
    if (!m_tr.InTransaction()) {
        m_tr.StartTransaction();
        m_started = true;
    }
}

FbTransactionGuard::~FbTransactionGuard()
{
    if (m_started && m_tr.InTransaction()) {
        try {
            m_tr.Rollback();
        } catch (const FbError&) {
            m_tr.forget(); // a lost connection took the transaction with it
        }
    }
}

void FbTransactionGuard::Commit()
{
    if (m_started && m_tr.InTransaction())
        m_tr.Commit();
}
