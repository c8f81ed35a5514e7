#pragma once
// A connection to one Firebird database through the OO API.
// DatabaseName is "/abs/path.fdb" (embedded engine, never a server) or
// "host:/abs/path.fdb" (a server over TCP). Params are IBX-style lines:
// "user_name=", "password=", "lc_ctype=SJIS_0208"; dialect 3 always.

#include <QString>
#include <QStringList>

#include <set>

namespace Firebird { class IAttachment; class IMaster; class IStatus; }
class FbTransaction;

class FbDatabase
{
public:
    FbDatabase();
    ~FbDatabase(); // closes, rolling back active transactions
    FbDatabase(const FbDatabase&) = delete;
    FbDatabase& operator=(const FbDatabase&) = delete;

    void SetDatabaseName(const QString& name) { m_name = name; }
    const QString& DatabaseName() const { return m_name; }
    void SetParams(const QStringList& params) { m_params = params; }
    const QStringList& Params() const { return m_params; }
    QString Param(const QString& key) const; // value of "key=value", empty when absent
    // The folder of the run records of two-database commits over this connection and of the
    // resolution of their limbo transactions (made when missing).
    void SetTwoPhaseRecordFolder(const QString& folder) { m_twoPhaseRecordFolder = folder; }
    const QString& TwoPhaseRecordFolder() const { return m_twoPhaseRecordFolder; }

    void Open();            // throws FbError
    void Close();           // rolls back active transactions, detaches; never throws
    bool Connected() const { return m_attachment != nullptr; }
    // Forgets a connection the server has dropped without talking to it.
    void ForceClose();
    // Creates the file (character set SJIS_0208, page size 8192) and stays connected.
    void CreateDatabase();
    void DropDatabase();    // must be connected; closes

    Firebird::IAttachment* Attachment() const { return m_attachment; }
    // Counts connections made; a statement prepared on an earlier one is stale.
    unsigned ConnectionNumber() const { return m_connectionNumber; }

    // Host part of the name ("" when embedded) and the file part.
    QString Host() const;
    QString FilePath() const;

private:
    friend class FbTransaction;
    void attach(bool create);

    QString m_name;
    QStringList m_params;
    QString m_twoPhaseRecordFolder;
    Firebird::IAttachment* m_attachment = nullptr;
    unsigned m_connectionNumber = 0;
    std::set<FbTransaction*> m_transactions;
};
