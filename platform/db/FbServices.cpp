#include "platform/db/FbServices.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

#include <QFile>

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbServiceOutput.h"
#include "platform/db/ServerAnswerWatch.h"
#include "platform/db/ServerCallBound.h"
#include "platform/text/FaultSeam.h"

namespace {

// How long the engine may give neither a line of output nor the end of the service: a full
// validation of a large data set reports nothing until it ends.
std::atomic<long long> g_silenceBoundMs{std::chrono::milliseconds(std::chrono::minutes(30)).count()};

std::chrono::milliseconds silenceBound()
{
    return std::chrono::milliseconds(g_silenceBoundMs.load());
}

// "Summary of validation errors": the status a validation ends with when it found damage.
const long kValidationSummary = 335740952;

// Disposes a parameter-block builder at scope end.
struct SpbBuilder
{
    SpbBuilder(FbApi::Status& st, unsigned kind)
        : b(FbApi::Util()->getXpbBuilder(&st, kind, nullptr, 0))
    {
    }
    ~SpbBuilder() { b->dispose(); }
    SpbBuilder(const SpbBuilder&) = delete;
    SpbBuilder& operator=(const SpbBuilder&) = delete;
    Firebird::IXpbBuilder* operator->() const { return b; }
    Firebird::IXpbBuilder* b;
};

// One attachment to the service manager for one request.
class ServiceSession
{
public:
    ServiceSession(const QString& host, const QString& user, const QString& password)
        : m_bound(host, silenceBound())
    {
        const ServerAnswerWatch::Attach watchedAttach(host);
        call([&] {
            SpbBuilder spb(m_st, Firebird::IXpbBuilder::SPB_ATTACH);
            spb->insertString(&m_st, isc_spb_user_name, user.toUtf8().constData());
            if (!password.isEmpty())
                spb->insertString(&m_st, isc_spb_password, password.toUtf8().constData());
            if (host.isEmpty())
                spb->insertString(&m_st, isc_spb_config, FbApi::kEmbeddedConfig);
            const QByteArray name = host.isEmpty() ? QByteArray("service_mgr") : (host + QStringLiteral(":service_mgr")).toUtf8();
            Firebird::IProvider* provider = FbApi::Master()->getDispatcher();
            struct Release { Firebird::IProvider* p; ~Release() { p->release(); } } releaseProvider{provider};
            m_svc = provider->attachServiceManager(&m_st, name.constData(), spb->getBufferLength(&m_st),
                                                   spb->getBuffer(&m_st));
        }, true);
    }

    // The detach waits for the server's reply too: within the bound, and a connection the
    // bound cut off is only released. A detach that succeeds lets the interface go; one that
    // fails may have let it go as well (the client gives up a service its server has ended,
    // as after an action refused on a database shut down) or not: a hold of our own taken
    // before it tells which, so the interface is let go exactly once.
    ~ServiceSession()
    {
        if (m_bound.CutOff()) {
            m_svc->release();
            return;
        }
        FaultPause("services-detach");
        m_svc->addRef();
        try {
            FbApi::Status st; // not the one that holds the failed action's error
            m_bound.Run([&] { FbApi::Call([&] { m_svc->detach(&st); }); });
        } catch (const FbError&) {
        }
        if (m_svc->release() > 0) // still alive: the detach failed and kept it
            m_svc->release();
    }

    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    FbApi::Status& Status() { return m_st; }

    // Starts an action; the builder is filled by the caller.
    void Start(const SpbBuilder& spb)
    {
        call([&] { m_svc->start(&m_st, spb->getBufferLength(&m_st), spb->getBuffer(&m_st)); });
    }

    // Reads the action's output to its end, then waits for the action itself to end; errors
    // of the action are raised here, and a stall past the bound as an FbError.
    void ReadLines(const FbServices::LineSink& sink)
    {
        FbServiceOutput([this](unsigned char item) { return Query(item); }, silenceBound()).Read(sink);
    }

    std::vector<unsigned char> Query(unsigned char item)
    {
        std::vector<unsigned char> buffer(32000); // the engine takes a 16-bit length
        call([&] { m_svc->query(&m_st, 0, nullptr, 1, &item, static_cast<unsigned>(buffer.size()), buffer.data()); });
        return buffer;
    }

private:
    // A client call within the silence bound: the server may stop answering under any of
    // them, and the client itself would wait for its reply without end.
    template <class F>
    void call(F&& f, bool connects = false)
    {
        try {
            const auto run = [&] { FbApi::Call(f); };
            if (connects)
                m_bound.Connect(run);
            else
                m_bound.Run(run);
        } catch (const FbError&) {
            if (m_bound.CutOff())
                throw FbServiceOutput::SilenceError(silenceBound());
            throw;
        }
    }

    ServerCallBound m_bound;
    FbApi::Status m_st;
    Firebird::IService* m_svc = nullptr;
};

// Reads a restore's output. A restore that runs out of backup data (a truncated file) ends
// without an error status: the engine only stops asking for the next volume. So a restore
// counts as done only when its output reached the closing step.
void readRestoreOutput(ServiceSession& s, const FbServices::LineSink& progress)
{
    bool closed = false;
    QString last;
    s.ReadLines([&](const QString& line) {
        if (line.contains(QLatin1String("finishing, closing, and going home")))
            closed = true;
        if (!line.trimmed().isEmpty())
            last = line.trimmed();
        if (progress)
            progress(line);
    });
    if (!closed)
        throw std::runtime_error(("restore ended early after: " + last).toStdString());
}

// A properties request on one database; `items` adds what is to change.
void changeProperties(const QString& host, const QString& user, const QString& password, const QString& database,
                      const std::function<void(FbApi::Status&, Firebird::IXpbBuilder*)>& items)
{
    ServiceSession s(host, user, password);
    FbApi::Call([&] {
        SpbBuilder spb(s.Status(), Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(&s.Status(), isc_action_svc_properties);
        spb->insertString(&s.Status(), isc_spb_dbname, FbApi::EncodeName(database).constData());
        items(s.Status(), spb.b);
        s.Start(spb);
    });
    s.ReadLines({});
}

} // namespace

FbServices::FbServices(const QString& host, const QString& user, const QString& password)
    : m_host(host)
    , m_user(user)
    , m_password(password)
{
}

void FbServices::Backup(const QString& database, const QString& backupFile, const LineSink& progress, int options)
{
    ServiceSession s(m_host, m_user, m_password);
    FbApi::Call([&] {
        SpbBuilder spb(s.Status(), Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(&s.Status(), isc_action_svc_backup);
        spb->insertString(&s.Status(), isc_spb_dbname, FbApi::EncodeName(database).constData());
        spb->insertString(&s.Status(), isc_spb_bkp_file, FbApi::EncodeName(backupFile).constData());
        int bits = 0;
        if (options & IgnoreLimbo)
            bits |= isc_spb_bkp_ignore_limbo;
        if (options & NoGarbageCollection)
            bits |= isc_spb_bkp_no_garbage_collect;
        if (options & NonTransportable)
            bits |= isc_spb_bkp_non_transportable;
        if (bits)
            spb->insertInt(&s.Status(), isc_spb_options, bits);
        spb->insertTag(&s.Status(), isc_spb_verbose); // output lines tell when the backup ends
        s.Start(spb);
    });
    s.ReadLines(progress);
}

void FbServices::Restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                         const LineSink& progress)
{
    ServiceSession s(m_host, m_user, m_password);
    FbApi::Call([&] {
        SpbBuilder spb(s.Status(), Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(&s.Status(), isc_action_svc_restore);
        spb->insertString(&s.Status(), isc_spb_bkp_file, FbApi::EncodeName(backupFile).constData());
        spb->insertString(&s.Status(), isc_spb_dbname, FbApi::EncodeName(database).constData());
        int bits = options.replace ? isc_spb_res_replace : isc_spb_res_create;
        if (options.deactivateIndexes)
            bits |= isc_spb_res_deactivate_idx;
        spb->insertInt(&s.Status(), isc_spb_options, bits);
        if (options.pageSize > 0)
            spb->insertInt(&s.Status(), isc_spb_res_page_size, options.pageSize);
        if (options.buffers > 0)
            spb->insertInt(&s.Status(), isc_spb_res_buffers, options.buffers);
        spb->insertTag(&s.Status(), isc_spb_verbose);
        s.Start(spb);
    });
    readRestoreOutput(s, progress);
}

bool FbServices::Validate(const QString& database, const LineSink& report)
{
    ServiceSession s(m_host, m_user, m_password);
    // A sound database gives no output at all. What was found comes back as the text of
    // the summary status (or, from other engine versions, as output lines).
    bool clean = true;
    const auto found = [&](const QString& line) {
        if (!line.trimmed().isEmpty())
            clean = false;
        if (report)
            report(line);
    };
    try {
        FbApi::Call([&] {
            SpbBuilder spb(s.Status(), Firebird::IXpbBuilder::SPB_START);
            spb->insertTag(&s.Status(), isc_action_svc_repair);
            spb->insertString(&s.Status(), isc_spb_dbname, FbApi::EncodeName(database).constData());
            spb->insertInt(&s.Status(), isc_spb_options,
                           isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_ignore_checksum);
            s.Start(spb);
        });
        s.ReadLines(found);
    } catch (const FbError& e) {
        if (e.IscErrorCode() != kValidationSummary)
            throw;
        for (const QString& line : e.Message().split(QLatin1Char('\n')))
            found(line);
    }
    return clean;
}

void FbServices::Shutdown(const QString& database)
{
    const unsigned char full = isc_spb_prp_sm_full; // nobody may attach, not even the owner
    changeProperties(m_host, m_user, m_password, database, [&](FbApi::Status& st, Firebird::IXpbBuilder* spb) {
        spb->insertBytes(&st, isc_spb_prp_shutdown_mode, &full, 1);
        spb->insertInt(&st, isc_spb_prp_attachments_shutdown, 0); // refuse at once when attached
    });
}

void FbServices::BringOnline(const QString& database)
{
    const unsigned char normal = isc_spb_prp_sm_normal;
    changeProperties(m_host, m_user, m_password, database, [&](FbApi::Status& st, Firebird::IXpbBuilder* spb) {
        spb->insertBytes(&st, isc_spb_prp_online_mode, &normal, 1);
    });
}

void FbServices::SetSilenceBound(std::chrono::milliseconds bound)
{
    g_silenceBoundMs = bound.count();
}

QString FbServices::ServerVersion()
{
    ServiceSession s(m_host, m_user, m_password);
    const std::vector<unsigned char> reply = s.Query(isc_info_svc_server_version);
    if (reply.size() < 3 || reply[0] != isc_info_svc_server_version)
        return {};
    const unsigned len = FbServiceOutput::ReplyNumber(&reply[1], 2);
    return QString::fromLatin1(reinterpret_cast<const char*>(&reply[3]),
                               static_cast<int>(qMin<size_t>(len, reply.size() - 3)));
}
