/*
 * Ends only a transaction that Begin started; m_started carries that fact to Commit,
 * EndAfterFailure and the destructor, which otherwise leave the transaction alone.
 */
#include "exchange/journal/OwnTransactionScope.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "platform/db/FbTransaction.h"

OwnTransactionScope::OwnTransactionScope(FbTransaction& tr, bool own, const QString& context)
    : m_tr(tr), m_own(own), m_context(context)
{
}

OwnTransactionScope::~OwnTransactionScope()
{
    if (m_started && m_tr.InTransaction())
        EndAfterFailure(false);
}

void OwnTransactionScope::Begin()
{
    if (m_own && !m_tr.InTransaction()) {
        m_tr.StartTransaction();
        m_started = true;
    }
}

void OwnTransactionScope::Commit()
{
    if (m_started) {
        m_tr.Commit();
        // Reached only when the commit did not throw, so after a failed one EndAfterFailure still
        // has work to do.
        m_started = false;
    }
}

void OwnTransactionScope::EndAfterFailure(bool commit)
{
    if (!m_started)
        return;
    // Cleared first, so a later call or the destructor does not try again after a failed rollback.
    m_started = false;
    // A commit that fails leaves the work to a rollback; a rollback that fails is left to
    // the transaction's own end.
    for (bool tryCommit = commit; m_tr.InTransaction(); tryCommit = false) {
        try {
            if (tryCommit)
                m_tr.Commit();
            else
                m_tr.Rollback();
        } catch (const std::exception& e) {
            LogFailure(e, m_context);
            if (!tryCommit)
                return;
        }
    }
}
