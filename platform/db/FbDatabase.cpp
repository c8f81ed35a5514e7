/*
 * Opens, creates, closes and drops one Firebird connection. Open and CreateDatabase share one
 * attach routine, which builds the parameter block and calls the client either on the calling
 * thread or, when a wait is set and wanted, on a thread of its own while the caller waits. In the
 * second case the two threads meet in a shared record whose lock decides who owns the resulting
 * attachment. Closing ends the registered transactions before the attachment they run on.
 */
#include "platform/db/FbDatabase.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbTransaction.h"
#include "platform/db/ServerAnswerWatch.h"

namespace {

// Serves as the connection character set when lc_ctype is absent, and as the character set of
// every database created here.
const char kCharSet[] = "SJIS_0208";

FbDatabase::AttachWait g_attachWait;
// The thread that set the wait; a default id, which matches no running thread, while none is set.
std::atomic<std::thread::id> g_waitingThread;
std::atomic<int> g_attachesLeft{0};
thread_local int t_waitedAttaches = 0;

// One attach on a thread of its own; whoever ends last (the waiter or the attach) frees it.
struct PendingAttach : FbDatabase::AttachWatch
{
    // Takes the same lock as the attaching thread, so it must not be called from inside the wake
    // call, which runs with that lock held.
    bool Over() override
    {
        const std::lock_guard lock(mutex);
        return over;
    }
    void SetWake(std::function<void()> call) override
    {
        const std::lock_guard lock(mutex);
        wake = std::move(call);
        // The attach may have ended before the wait set its call; without this the wake would be
        // lost and the wait could sleep on.
        if (over && wake)
            wake();
    }

    // Guards all the fields below, which both threads use.
    std::mutex mutex;
    bool over = false;
    // Set by the waiter under the lock; from then on the attaching thread must dispose of the
    // attachment itself.
    bool givenUp = false;
    std::function<void()> wake;
    Firebird::IAttachment* attachment = nullptr;
    std::exception_ptr error;
};

void detachQuietly(Firebird::IAttachment* attachment)
{
    try {
        FbApi::Status st;
        attachment->detach(&st);
    } catch (const Firebird::FbException&) {
        // A failed detach leaves the interface held, so the reference is dropped here.
        attachment->release();
    }
}

// Runs `attach` on a thread of its own while the waiting thread's wait handles its events.
Firebird::IAttachment* attachWaiting(const std::function<Firebird::IAttachment*()>& attach)
{
    // Both threads hold a share, so the record outlives whichever ends first.
    auto pending = std::make_shared<PendingAttach>();
    std::thread([pending, attach] {
        FbApi::HoldTerminationSignals(); // those are the waiting thread's
        Firebird::IAttachment* attachment = nullptr;
        std::exception_ptr error;
        // An exception leaving the thread's function would end the process, so it is carried over
        // to the waiter instead.
        try {
            attachment = attach();
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(pending->mutex);
        pending->over = true;
        // The result is not stored yet, but the lock is still held, so a woken waiter cannot read
        // it too early.
        if (pending->wake)
            pending->wake();
        if (!pending->givenUp) {
            pending->attachment = attachment;
            pending->error = error;
            return;
        }
        // The detach may take long and needs nothing from the record, so the lock is let go first.
        lock.unlock();
        if (attachment)
            detachQuietly(attachment);
        // Counted down only after the detach, so AttachesLeftRunning covers that client call too.
        --g_attachesLeft;
    }).detach();
    const FbDatabase::WaitEnd end = g_attachWait(*pending);
    const std::lock_guard lock(pending->mutex);
    // Looked at again under the lock: an attach that ended just as the wait gave up is still
    // taken, whatever the wait returned.
    if (!pending->over) {
        pending->givenUp = true;
        // Raised before the lock is released, so the attaching thread's decrement cannot come
        // first.
        ++g_attachesLeft;
        const bool overdue = end == FbDatabase::wgOverdue;
        throw FbAttachGivenUp(overdue ? QStringLiteral("データベースへの接続が時間内に終わりませんでした。"
                                                      "他のプログラムがデータベースを使用中か、"
                                                      "データベースサーバーが応答していない可能性があります。")
                                      : QStringLiteral("データベースへの接続を中止しました。"),
                              overdue);
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    return pending->attachment;
}

} // namespace

// An empty function turns waiting off; otherwise the calling thread becomes the only one whose
// attaches can wait.
void FbDatabase::SetAttachWait(AttachWait wait)
{
    g_attachWait = std::move(wait);
    g_waitingThread = g_attachWait ? std::this_thread::get_id() : std::thread::id();
}

FbDatabase::WaitedAttaches::WaitedAttaches()
{
    // A count rather than a flag, so nested objects work: waiting ends with the outermost.
    ++t_waitedAttaches;
}

FbDatabase::WaitedAttaches::~WaitedAttaches()
{
    --t_waitedAttaches;
}

int FbDatabase::AttachesLeftRunning()
{
    return g_attachesLeft;
}

FbDatabase::FbDatabase() = default;

FbDatabase::~FbDatabase()
{
    // Close needs the transactions still linked to this object; those that outlive it are marked
    // afterwards.
    Close();
    for (FbTransaction* tr : m_transactions)
        tr->m_dbAlive = false;
}

QString FbDatabase::Param(const QString& key) const
{
    // The "=" belongs to the prefix, so key "user" does not match "user_name=x". Case is ignored
    // and the first matching line wins.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : m_params)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

QString FbDatabase::Host() const
{
    // a local file is an absolute path; anything before the first colon of
    // another name is the server ("host" or "host/port")
    const int colon = m_name.indexOf(QLatin1Char(':'));
    // "srv:/data/a.fdb" gives "srv", and FilePath then "/data/a.fdb". No colon (-1) or a leading
    // one (0) counts as local.
    if (colon <= 0 || m_name.startsWith(QLatin1Char('/')))
        return {};
    return m_name.left(colon);
}

QString FbDatabase::FilePath() const
{
    const QString host = Host();
    return host.isEmpty() ? m_name : m_name.mid(host.size() + 1);
}

void FbDatabase::Open()
{
    attach(false);
}

void FbDatabase::CreateDatabase()
{
    attach(true);
}

void FbDatabase::attach(bool create)
{
    if (m_attachment)
        throw FbError(QStringLiteral("The database is already connected."), 0, 0);
    QByteArray charSet = Param(QStringLiteral("lc_ctype")).toLatin1();
    if (charSet.isEmpty())
        charSet = kCharSet;
    // Copies only: the attach may outlive this object when its wait gives it up. The
    // parameter block is built there too, since the first step loads the client library,
    // which a waited attach must not load on the thread that keeps answering.
    const auto attach = [name = FbApi::EncodeName(m_name), user = Param(QStringLiteral("user_name")).toUtf8(),
                         password = Param(QStringLiteral("password")).toUtf8(), charSet, embedded = Host().isEmpty(),
                         create]() -> Firebird::IAttachment* {
        // Made inside the lambda because its constructor calls Master(), which loads the client.
        FbApi::Status st;
        return FbApi::Call([&] {
            Firebird::IXpbBuilder* dpb = FbApi::Util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
            // Frees the builder on an exception too. The buffer taken below belongs to it, so it
            // must live until the attach call returns.
            struct Dispose { Firebird::IXpbBuilder* b; ~Dispose() { b->dispose(); } } disposeDpb{dpb};
            if (!user.isEmpty())
                dpb->insertString(&st, isc_dpb_user_name, user.constData());
            if (!password.isEmpty())
                dpb->insertString(&st, isc_dpb_password, password.constData());
            dpb->insertString(&st, isc_dpb_lc_ctype, charSet.constData());
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            if (embedded)
                dpb->insertString(&st, isc_dpb_config, FbApi::kEmbeddedConfig);
            if (create) {
                dpb->insertString(&st, isc_dpb_set_db_charset, kCharSet);
                dpb->insertInt(&st, isc_dpb_page_size, 8192);
            }
            Firebird::IProvider* provider = FbApi::Master()->getDispatcher();
            struct Release { Firebird::IProvider* p; ~Release() { p->release(); } } releaseProvider{provider};
            const unsigned char* buffer = dpb->getBuffer(&st);
            const unsigned length = dpb->getBufferLength(&st);
            if (create)
                return provider->createDatabase(&st, name.constData(), length, buffer);
            return provider->attachDatabase(&st, name.constData(), length, buffer);
        });
    };
    // Raised before the attempt, so a failed attach uses up a number as well.
    ++m_connectionNumber;
    // A server that stops under this connection's calls is found out and the calls ended.
    const QString host = Host();
    const ServerAnswerWatch::Attach watchedAttach(host);
    const unsigned long cutsBefore = ServerAnswerWatch::Cuts();
    // Waiting needs a wait function, a live WaitedAttaches on this thread, and this being the
    // thread that set the wait.
    const bool waited = g_attachWait && t_waitedAttaches > 0 && g_waitingThread.load() == std::this_thread::get_id();
    try {
        m_attachment = waited ? attachWaiting(attach) : attach();
    } catch (const FbAttachGivenUp&) {
        throw;
    } catch (const FbError& e) {
        // An attach cut before the server's first answer is reported by the client as a refused
        // connection; it is a server lost, and told as one.
        if (host.isEmpty() || e.IsConnectionLost() || ServerAnswerWatch::Cuts() == cutsBefore)
            throw;
        throw FbError(QStringLiteral("データベースサーバー(%1)が応答しないため、接続を切断しました。").arg(host) + u'\n'
                          + e.Message(),
                      isc_network_error, -902);
    }
}

void FbDatabase::Close()
{
    if (!m_attachment)
        return;
    for (FbTransaction* tr : m_transactions) {
        if (tr->InTransaction()) {
            try {
                tr->Rollback();
            } catch (const FbError&) {
                // Forgetting it lets the loop go on to the other transactions and the detach.
                tr->forget(); // the server is gone; its transaction went with it
            }
        }
    }
    try {
        FbApi::Status st;
        FbApi::Call([&] { m_attachment->detach(&st); });
        m_attachment = nullptr;
    } catch (const FbError&) {
        ForceClose();
    }
}

// Transactions are forgotten before the attachment they belong to is released; nothing is rolled
// back or detached.
void FbDatabase::ForceClose()
{
    for (FbTransaction* tr : m_transactions)
        tr->forget();
    if (m_attachment) {
        m_attachment->release();
        m_attachment = nullptr;
    }
}

void FbDatabase::DropDatabase()
{
    if (!m_attachment)
        throw FbError(QStringLiteral("The database is not connected."), 0, 0);
    // Unlike in Close, a failed rollback is thrown to the caller, and the database is then neither
    // dropped nor closed.
    for (FbTransaction* tr : m_transactions)
        if (tr->InTransaction())
            tr->Rollback();
    FbApi::Status st;
    FbApi::Call([&] { m_attachment->dropDatabase(&st); });
    // Reached only when the drop succeeded; after a failure the object stays connected.
    m_attachment = nullptr;
}
