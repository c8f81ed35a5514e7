#pragma once
// A database error as the Firebird client reports it: the ISC error code (first
// code of the status vector), the SQLCODE and the formatted message text.

#include <stdexcept>

#include <QList>
#include <QString>
#include <QStringList>

namespace Firebird { class IStatus; }

class FbError : public std::runtime_error
{
public:
    FbError(const QString& message, long iscCode, int sqlCode, QStringList arguments = {}, QList<long> codes = {});
    // The error a failed client call left in the status (the OO API's FbException carries one).
    static FbError FromStatus(const Firebird::IStatus* status);

    const QString& Message() const { return m_message; }
    long IscErrorCode() const { return m_iscCode; }
    int SQLCode() const { return m_sqlCode; }
    // The texts the engine put into its message, in order: the names it reports (the
    // exception raised, the procedure or column not found) and a raised exception's text.
    const QStringList& Arguments() const { return m_arguments; }
    // Every ISC code of the status vector, the first one included: a failed statement's
    // first code says only that it failed, the later ones why (a deadlock, no permission).
    bool HasCode(long iscCode) const { return m_iscCode == iscCode || m_codes.contains(iscCode); }
    // True when the connection to the server was lost (network or shutdown codes);
    // the error handler reconnects on these.
    bool IsConnectionLost() const;
    // True when the database is shut down or held by another attachment (a backup tool,
    // gfix, an exclusive attach, any attachment to a database being validated): it is in
    // use, which says nothing of its state.
    bool IsInUse() const;
    // True when the engine refused a full shutdown of the database: someone is attached to it.
    bool RefusesShutdown() const;
    // True when the engine reports a disk with no room for what it wrote (ReportsFullDisk of
    // its message): a backup into a full folder, above all.
    bool IsDiskFull() const;

private:
    QString m_message;
    long m_iscCode;
    int m_sqlCode;
    QStringList m_arguments;
    QList<long> m_codes;
};

// Whether an engine's or the backup tool's report (a message, a log) says that a disk had no
// room for a file it wrote: the tool's own words for it, or the system's text of the errno
// (ENOSPC, EDQUOT, EFBIG) its I/O error carries. The engine and the tool report in English only.
bool ReportsFullDisk(const QString& text);
