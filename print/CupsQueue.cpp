#include "print/CupsQueue.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ondemand/OnDemandLibrary.h"
#include "print/SchedulerWait.h"

namespace {

// libcups's own declarations (cups/cups.h, cups/http.h), for the few functions used here.
struct http_t;
struct cups_option_t
{
    char* name;
    char* value;
};
struct cups_dest_t
{
    char* name;
    char* instance;
    int is_default;
    int num_options;
    cups_option_t* options;
};
using TimeoutCallback = int (*)(http_t* http, void* data); // 0 gives up the wait
using ServerFn = const char* (*)();
using PortFn = int (*)();
using EncryptionFn = int (*)();
using ConnectFn = http_t* (*)(const char* host, int port, void* addresses, int family, int encryption, int blocking,
                              int msec, int* cancel);
using SetTimeoutFn = void (*)(http_t* http, double timeout, TimeoutCallback callback, void* data);
using CloseFn = void (*)(http_t* http);
using GetDestsFn = int (*)(http_t* http, cups_dest_t** dests);
using FreeDestsFn = void (*)(int count, cups_dest_t* dests);
using PrintFileFn = int (*)(http_t* http, const char* name, const char* filename, const char* title, int num_options,
                            cups_option_t* options);
using LastErrorFn = int (*)();
using LastErrorStringFn = const char* (*)();

constexpr int kAnyFamily = 0; // AF_UNSPEC
// The status codes past which a request failed (ipp_status_t).
constexpr int kFirstError = 0x0400;
constexpr int kNotFound = 0x0406; // a scheduler without queues answers so
constexpr int kServiceUnavailable = 0x0503; // libcups's own answer when nothing listens
// How often a wait inside libcups looks whether it should give up, in seconds.
constexpr double kLookEvery = 0.2;

OnDemandLibrary& cupsLibrary()
{
    static OnDemandLibrary library("libcups.so.2");
    return library;
}

struct Cups
{
    ServerFn Server = cupsLibrary().Function<ServerFn>("cupsServer");
    PortFn Port = cupsLibrary().Function<PortFn>("ippPort");
    EncryptionFn Encryption = cupsLibrary().Function<EncryptionFn>("cupsEncryption");
    ConnectFn Connect = cupsLibrary().Function<ConnectFn>("httpConnect2");
    SetTimeoutFn SetTimeout = cupsLibrary().Function<SetTimeoutFn>("httpSetTimeout");
    CloseFn Close = cupsLibrary().Function<CloseFn>("httpClose");
    GetDestsFn GetDests = cupsLibrary().Function<GetDestsFn>("cupsGetDests2");
    FreeDestsFn FreeDests = cupsLibrary().Function<FreeDestsFn>("cupsFreeDests");
    PrintFileFn PrintFile = cupsLibrary().Function<PrintFileFn>("cupsPrintFile2");
    LastErrorFn LastError = cupsLibrary().Function<LastErrorFn>("cupsLastError");
    LastErrorStringFn LastErrorString = cupsLibrary().Function<LastErrorStringFn>("cupsLastErrorString");

    bool Loaded() const
    {
        return Server && Port && Encryption && Connect && SetTimeout && Close && GetDests && FreeDests && PrintFile
               && LastError && LastErrorString;
    }
};

int giveUpWhenStopped(http_t*, void* call)
{
    return static_cast<SchedulerCall*>(call)->Stopped() ? 0 : 1;
}

// Runs request on a connection of its own to the scheduler, every wait in it bounded by
// the call; the outcome in the call's thread, where libcups keeps its last error.
CupsOutcome onConnection(const QString& what, const std::function<CupsOutcome(const Cups&, http_t*)>& request)
{
    static const Cups cups;
    if (!cups.Loaded())
        return {CupsEnd::NoScheduler, cupsLibrary().Failure()};
    auto outcome = std::make_shared<CupsOutcome>();
    const SchedulerWaitEnd end = WaitForScheduler(what, [outcome, request](SchedulerCall& call) {
        const QString server = QString::fromUtf8(cups.Server());
        http_t* http = cups.Connect(cups.Server(), cups.Port(), nullptr, kAnyFamily, cups.Encryption(), 1,
                                    std::max(1, call.MillisecondsLeft()), nullptr);
        if (!http) {
            const int error = errno;
            // Only a scheduler's socket that is there tells of a scheduler set up that does
            // not take the connection; without one, libcups tries the local port, which a
            // machine without a scheduler refuses.
            const bool nothingThere = !(server.startsWith(QLatin1Char('/')) && QFileInfo::exists(server));
            const CupsEnd failed = call.Stopped() ? CupsEnd::NoAnswer
                                : nothingThere ? CupsEnd::NoScheduler
                                               : CupsEnd::Unreachable;
            *outcome = {failed, server + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
            return;
        }
        cups.SetTimeout(http, kLookEvery, giveUpWhenStopped, &call);
        CupsOutcome result = request(cups, http);
        cups.Close(http);
        if (result.End != CupsEnd::Answered && call.Stopped()) {
            result.End = call.Cancelled() ? CupsEnd::Cancelled : CupsEnd::NoAnswer;
        } else if (result.End == CupsEnd::Refused) {
            // A scheduler that went away during the request leaves libcups answering "Service
            // Unavailable" under an internal status: only a new connection tells a scheduler
            // that refused from one that is gone.
            http_t* again = cups.Connect(cups.Server(), cups.Port(), nullptr, kAnyFamily, cups.Encryption(), 1,
                                         std::max(1, call.MillisecondsLeft()), nullptr);
            if (again)
                cups.Close(again);
            else if (!call.Stopped())
                result.End = CupsEnd::Unreachable;
        }
        *outcome = result;
    });
    switch (end) {
    case SchedulerWaitEnd::Done:
        return *outcome;
    case SchedulerWaitEnd::Cancelled:
        return {CupsEnd::Cancelled, QStringLiteral("キャンセルされました。")};
    case SchedulerWaitEnd::OverBound:
        break;
    }
    return {CupsEnd::NoAnswer, QStringLiteral("%1 ms 待っても CUPS (%2) の応答がありません。")
                                   .arg(SchedulerWaitMilliseconds())
                                   .arg(QString::fromUtf8(cups.Server()))};
}

QString lastError(const Cups& cups)
{
    return QString::fromUtf8(cups.LastErrorString());
}

} // namespace

CupsOutcome ListCupsQueues(CupsQueues& queues)
{
    auto found = std::make_shared<CupsQueues>();
    const CupsOutcome outcome =
        onConnection(QStringLiteral("プリンターの一覧を読んでいます。"), [found](const Cups& cups, http_t* http) {
            cups_dest_t* dests = nullptr;
            const int count = cups.GetDests(http, &dests);
            const int status = cups.LastError();
            for (int i = 0; i < count; ++i) {
                QString name = QString::fromUtf8(dests[i].name);
                if (dests[i].instance)
                    name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
                found->Names.append(name);
                if (dests[i].is_default)
                    found->Default = name;
            }
            cups.FreeDests(count, dests);
            if (count == 0 && status >= kFirstError && status != kNotFound)
                return CupsOutcome{status == kServiceUnavailable ? CupsEnd::Unreachable : CupsEnd::Refused, lastError(cups)};
            return CupsOutcome{CupsEnd::Answered, {}};
        });
    if (outcome.End == CupsEnd::Answered)
        queues = *found;
    return outcome;
}

CupsOutcome SubmitToCups(const CupsJob& job)
{
    CupsOutcome outcome = onConnection(job.Queue + QStringLiteral(" へ送っています。"), [job](const Cups& cups, http_t* http) {
        std::vector<cups_option_t> options;
        options.reserve(size_t(job.Options.size()));
        for (const auto& [name, value] : job.Options)
            options.push_back({const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
        // A printer's instance ("queue/instance") is a set of options of the queue itself.
        const QByteArray queue = job.Queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
        const int id = cups.PrintFile(http, queue.constData(), QFile::encodeName(job.File).constData(),
                                      job.Title.toUtf8().constData(), int(options.size()),
                                      options.empty() ? nullptr : options.data());
        if (id > 0)
            return CupsOutcome{CupsEnd::Answered, {}};
        return CupsOutcome{CupsEnd::Refused, lastError(cups)};
    });
    if (outcome.End != CupsEnd::Answered)
        outcome.Error = job.Queue + QStringLiteral(": ") + outcome.Error;
    return outcome;
}
