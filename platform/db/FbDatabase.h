#pragma once
// A connection to one Firebird database through the OO API.
// DatabaseName is "/abs/path.fdb" (embedded engine, never a server) or
// "host:/abs/path.fdb" (a server over TCP). Params are IBX-style lines:
// "user_name=", "password=", "lc_ctype=SJIS_0208"; dialect 3 always.

#include <QString>
#include <QStringList>

#include <functional>
#include <set>

#include "platform/db/FbError.h"

namespace Firebird { class IAttachment; class IMaster; class IStatus; }
class FbTransaction;

// An attach given up by the thread that waited for it (AttachWait): left behind, or past the
// bound. The connection stays closed; the attach, still running, detaches itself when it ends.
class FbAttachGivenUp : public FbError
{
public:
    FbAttachGivenUp(const QString& message, bool overdue) : FbError(message, 0, 0), m_overdue(overdue) {}
    // Past the wait's bound (to be reported), rather than left by the operator or an end.
    bool Overdue() const { return m_overdue; }

private:
    bool m_overdue;
};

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

    // How a thread that must keep answering (the main thread, whose window takes Cancel and
    // whose loop takes a request to end) waits for an attach: called on that thread while the
    // attach runs on a thread of its own, it returns once the attach is Over(), or earlier
    // when it gives the attach up: wgLeft (the operator or an end left the wait) or wgOverdue
    // (its bound has passed). An attach on another dispatcher thread than the one that set it
    // runs on the calling thread as before.
    enum WaitEnd { wgOver, wgLeft, wgOverdue };
    // The attach a wait watches. SetWake names a call the attaching thread makes as the attach
    // ends (made at once when it has ended already), so that the wait need not look again and
    // again; the wait clears it (SetWake({})) before it returns.
    class AttachWatch
    {
    public:
        virtual ~AttachWatch() = default;
        virtual bool Over() = 0;
        virtual void SetWake(std::function<void()> wake) = 0;
    };
    using AttachWait = std::function<WaitEnd(AttachWatch& attach)>;
    static void SetAttachWait(AttachWait wait);
    // While one lives, the attaches of its thread go through that wait: the log-on's, whose
    // window keeps itself from a second OK meanwhile. Any other attach runs where it is
    // called, since a window's loop run inside it could start the same work again; a
    // request to end during one is served by the process's watchdog.
    class WaitedAttaches
    {
    public:
        WaitedAttaches();
        ~WaitedAttaches();
        WaitedAttaches(const WaitedAttaches&) = delete;
        WaitedAttaches& operator=(const WaitedAttaches&) = delete;
    };
    // Attaches given up and still running: the engine cannot be shut down under them, and
    // the process must end without its exit handlers.
    static int AttachesLeftRunning();

    void Open();            // throws FbError; FbAttachGivenUp when the wait gave it up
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
