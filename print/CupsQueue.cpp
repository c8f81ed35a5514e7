#include "print/CupsQueue.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
struct cups_dinfo_t;
struct cups_size_t
{
    char media[128];
    int width; // hundredths of a millimetre
    int length;
    int bottom;
    int left;
    int right;
    int top;
};
using TimeoutCallback = int (*)(http_t* http, void* data); // 0 gives up the wait
using ServerFn = const char* (*)();
using PortFn = int (*)();
using EncryptionFn = int (*)();
using ConnectFn = http_t* (*)(const char* host, int port, void* addresses, int family, int encryption, int blocking,
                              int msec, int* cancel);
using SetTimeoutFn = void (*)(http_t* http, double timeout, TimeoutCallback callback, void* data);
using ReconnectFn = int (*)(http_t* http, int msec, int* cancel);
using HttpErrorFn = int (*)(http_t* http);
using HttpStatusFn = int (*)(http_t* http);
using RemainingFn = off_t (*)(http_t* http);
using CloseFn = void (*)(http_t* http);
using GetNamedDestFn = cups_dest_t* (*)(http_t* http, const char* name, const char* instance);
using CopyDestInfoFn = cups_dinfo_t* (*)(http_t* http, cups_dest_t* dest);
using FreeDestInfoFn = void (*)(cups_dinfo_t* info);
using MediaCountFn = int (*)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags);
using MediaByIndexFn = int (*)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int n, unsigned flags,
                               cups_size_t* size);
using MediaDefaultFn = int (*)(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, unsigned flags,
                               cups_size_t* size);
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
    ReconnectFn Reconnect = cupsLibrary().Function<ReconnectFn>("httpReconnect2");
    HttpErrorFn HttpError = cupsLibrary().Function<HttpErrorFn>("httpError");
    HttpStatusFn Status = cupsLibrary().Function<HttpStatusFn>("httpGetStatus");
    RemainingFn Remaining = cupsLibrary().Function<RemainingFn>("httpGetRemaining");
    CloseFn Close = cupsLibrary().Function<CloseFn>("httpClose");
    GetNamedDestFn GetNamedDest = cupsLibrary().Function<GetNamedDestFn>("cupsGetNamedDest");
    CopyDestInfoFn CopyDestInfo = cupsLibrary().Function<CopyDestInfoFn>("cupsCopyDestInfo");
    FreeDestInfoFn FreeDestInfo = cupsLibrary().Function<FreeDestInfoFn>("cupsFreeDestInfo");
    MediaCountFn MediaCount = cupsLibrary().Function<MediaCountFn>("cupsGetDestMediaCount");
    MediaByIndexFn MediaByIndex = cupsLibrary().Function<MediaByIndexFn>("cupsGetDestMediaByIndex");
    MediaDefaultFn MediaDefault = cupsLibrary().Function<MediaDefaultFn>("cupsGetDestMediaDefault");
    GetDestsFn GetDests = cupsLibrary().Function<GetDestsFn>("cupsGetDests2");
    FreeDestsFn FreeDests = cupsLibrary().Function<FreeDestsFn>("cupsFreeDests");
    PrintFileFn PrintFile = cupsLibrary().Function<PrintFileFn>("cupsPrintFile2");
    LastErrorFn LastError = cupsLibrary().Function<LastErrorFn>("cupsLastError");
    LastErrorStringFn LastErrorString = cupsLibrary().Function<LastErrorStringFn>("cupsLastErrorString");

    bool Loaded() const
    {
        return Server && Port && Encryption && Connect && SetTimeout && Reconnect && HttpError && Status && Remaining && Close && GetDests
               && FreeDests && PrintFile && LastError && LastErrorString && GetNamedDest && CopyDestInfo
               && FreeDestInfo && MediaCount && MediaByIndex && MediaDefault;
    }
};

int giveUpWhenStopped(http_t*, void* call)
{
    return static_cast<SchedulerCall*>(call)->Stopped() ? 0 : 1;
}

// Why a connection of our own to the scheduler fails within msLeft, as the system tells it;
// empty when it is made. libcups tells a refused or missing one by a reason of its own ("Host is
// down"), and errno after libcups has closed what it opened no longer tells it.
QString connectFailure(const QString& server, int port, int msLeft)
{
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    if (server.startsWith(QLatin1Char('/'))) {
        sockaddr_un at {};
        at.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(server);
        if (size_t(path.size()) >= sizeof at.sun_path)
            return reason(ENAMETOOLONG);
        std::memcpy(at.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int error = fd < 0 ? errno : ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
        if (fd >= 0)
            ::close(fd);
        return error == 0 ? QString() : reason(error);
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int lookup = ::getaddrinfo(server.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
        lookup != 0)
        return QString::fromLocal8Bit(::gai_strerror(lookup));
    int error = ETIMEDOUT;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            continue;
        }
        error = ::connect(fd, at->ai_addr, at->ai_addrlen) == 0 ? 0 : errno;
        pollfd p{fd, POLLOUT, 0};
        if (error == EINPROGRESS) {
            socklen_t size = sizeof error;
            error = ::poll(&p, 1, std::max(1, msLeft)) <= 0 ? ETIMEDOUT
                    : ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
        }
        ::close(fd);
        if (error == 0)
            break;
    }
    ::freeaddrinfo(found);
    return error == 0 ? QString() : reason(error);
}

// A connection to the scheduler within the time the call has left; nullptr with the reason
// in why when there is none.
http_t* connectTo(const Cups& cups, const SchedulerCall& call, QString& why)
{
    http_t* http = cups.Connect(cups.Server(), cups.Port(), nullptr, kAnyFamily, cups.Encryption(), 1, 0, nullptr);
    if (!http) {
        why = QString::fromLocal8Bit(std::strerror(ENOMEM));
        return nullptr;
    }
    if (cups.Reconnect(http, std::max(1, call.MillisecondsLeft()), nullptr) == 0)
        return http;
    const int error = cups.HttpError(http);
    cups.Close(http);
    why = connectFailure(QString::fromUtf8(cups.Server()), cups.Port(), call.MillisecondsLeft());
    if (why.isEmpty()) // the scheduler took our own: libcups's is all there is
        why = QString::fromLocal8Bit(std::strerror(error));
    return nullptr;
}

// Why a request's connection broke before the scheduler's answer was whole; empty while it
// is sound, when the answer (and libcups's last error) is the scheduler's own. libcups then
// tells a reason of its own making (the printer not found, or an errno left from elsewhere).
QString brokenConnection(const Cups& cups, http_t* http)
{
    const int error = cups.HttpError(http);
    if (error == 0)
        return {};
    const QString state = QStringLiteral(" (HTTP status %1)").arg(cups.Status(http));
    // libcups's word for the scheduler's end of the connection closing under a read.
    if (error == EPIPE)
        return QStringLiteral("the scheduler closed the connection before its answer was complete") + state;
    // A reply that ends before the length it gave leaves libcups telling an invalid argument.
    if (const long long missing = cups.Remaining(http); missing > 0)
        return QStringLiteral("the scheduler's reply ended %1 bytes short of the length it gave").arg(missing) + state;
    return QString::fromLocal8Bit(std::strerror(error)) + state;
}

// True when a file names a scheduler: a line "ServerName <host>".
// The server a client.conf names (ServerName); empty when it names none.
QString serverNamedIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() >= 2 && words.first().compare("ServerName", Qt::CaseInsensitive) == 0)
            return QString::fromLocal8Bit(words.at(1));
    }
    return {};
}

// Where the scheduler is looked for: its socket, or its host and port.
QString schedulerAddress(const Cups& cups)
{
    const QString server = QString::fromUtf8(cups.Server());
    return server.startsWith(QLatin1Char('/')) ? server : server + QLatin1Char(':') + QString::number(cups.Port());
}

// Runs request on a connection of its own to the scheduler, every wait in it bounded by
// the call; the outcome in the call's thread, where libcups keeps its last error.
CupsOutcome onConnection(const QString& what, const std::function<CupsOutcome(const Cups&, http_t*)>& request)
{
    // Where no scheduler is set up there is nothing to wait for, and no library to load.
    if (!SchedulerConfigured())
        return {CupsEnd::NoScheduler, QStringLiteral("no scheduler is set up")};
    static const Cups cups;
    if (!cups.Loaded()) // one set up that this program cannot reach is told, never printed around
        return {CupsEnd::Unusable, cupsLibrary().Failure()};
    auto outcome = std::make_shared<CupsOutcome>();
    const SchedulerWaitEnd end = WaitForScheduler(what, [outcome, request](SchedulerCall& call) {
        const QString server = schedulerAddress(cups);
        QString why;
        http_t* http = connectTo(cups, call, why);
        if (!http) {
            // A scheduler set up that does not take the connection: the operator is told.
            *outcome = {call.Stopped() ? CupsEnd::NoAnswer : CupsEnd::Unreachable, server + QStringLiteral(": ") + why};
            return;
        }
        cups.SetTimeout(http, kLookEvery, giveUpWhenStopped, &call);
        CupsOutcome result = request(cups, http);
        const QString broken = brokenConnection(cups, http);
        cups.Close(http);
        if (result.End != CupsEnd::Answered && call.Stopped()) {
            result.End = call.Cancelled() ? CupsEnd::Cancelled : CupsEnd::NoAnswer;
        } else if (result.End != CupsEnd::Answered && !broken.isEmpty()) {
            // No answer came whole: the connection failed, whatever libcups made of it.
            result = {CupsEnd::Unreachable, server + QStringLiteral(": ") + broken};
        } else if (result.End == CupsEnd::Refused) {
            // A scheduler that went away during the request leaves libcups answering "Service
            // Unavailable" under an internal status: only a new connection tells a scheduler
            // that refused from one that is gone.
            http_t* again = connectTo(cups, call, why);
            if (again)
                cups.Close(again);
            else if (!call.Stopped())
                result = {CupsEnd::Unreachable, server + QStringLiteral(": ") + why};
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
                                   .arg(schedulerAddress(cups))};
}

QString lastError(const Cups& cups)
{
    return QString::fromUtf8(cups.LastErrorString());
}

// The queue's name without its instance, and the instance.
QPair<QByteArray, QByteArray> queueAndInstance(const QString& queue)
{
    return {queue.section(QLatin1Char('/'), 0, 0).toUtf8(), queue.section(QLatin1Char('/'), 1).toUtf8()};
}

CupsPaper paperOf(const cups_size_t& size)
{
    return {QString::fromUtf8(size.media), size.width, size.length, size.left, size.bottom, size.right, size.top};
}

} // namespace

bool SchedulerConfigured()
{
    // A run told to have no printer (the demo's tour), whatever the machine has.
    if (qEnvironmentVariable("QX_NO_PRINTER") == QLatin1String("1"))
        return false;
    // A scheduler named stands set up whether or not it answers, by host or by socket: one
    // that stopped took its socket with it, and is down, not absent.
    if (!qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        return true;
    const QString root = qEnvironmentVariableIsEmpty("CUPS_SERVERROOT") ? QStringLiteral("/etc/cups")
                                                                        : qEnvironmentVariable("CUPS_SERVERROOT");
    // The account's own client.conf comes before the machine's, as libcups reads them.
    QString named = serverNamedIn(qEnvironmentVariable("HOME") + QStringLiteral("/.cups/client.conf"));
    if (named.isEmpty())
        named = serverNamedIn(root + QStringLiteral("/client.conf"));
    if (!named.isEmpty())
        return true;
    // Nothing named: the scheduler's socket where libcups looks for it, there only while a
    // scheduler runs.
    return QFileInfo::exists(QStringLiteral("/run/cups/cups.sock")) || QFileInfo::exists(QStringLiteral("/var/run/cups/cups.sock"));
}

CupsOutcome ReadCupsPapers(const QString& queue, CupsPapers& papers)
{
    auto found = std::make_shared<CupsPapers>();
    const CupsOutcome outcome =
        onConnection(queue + QStringLiteral(" の用紙を読んでいます。"), [found, queue](const Cups& cups, http_t* http) {
            const auto [name, instance] = queueAndInstance(queue);
            cups_dest_t* dest = cups.GetNamedDest(http, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
            if (!dest)
                return CupsOutcome{cups.LastError() == kServiceUnavailable ? CupsEnd::Unreachable : CupsEnd::Refused,
                                   lastError(cups)};
            cups_dinfo_t* info = cups.CopyDestInfo(http, dest);
            if (info) {
                const int count = cups.MediaCount(http, dest, info, 0);
                for (int i = 0; i < count; ++i) {
                    cups_size_t size{};
                    if (cups.MediaByIndex(http, dest, info, i, 0, &size))
                        found->Papers.append(paperOf(size));
                }
                cups_size_t size{};
                if (cups.MediaDefault(http, dest, info, 0, &size))
                    found->Default = paperOf(size);
                cups.FreeDestInfo(info);
            }
            cups.FreeDests(1, dest);
            if (!info)
                return CupsOutcome{cups.LastError() == kServiceUnavailable ? CupsEnd::Unreachable : CupsEnd::Refused,
                                   lastError(cups)};
            return CupsOutcome{CupsEnd::Answered, {}};
        });
    if (outcome.End == CupsEnd::Answered)
        papers = *found;
    return outcome;
}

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
            if (count == 0 && !brokenConnection(cups, http).isEmpty())
                return CupsOutcome{CupsEnd::Refused, lastError(cups)}; // no list came, told as the connection's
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
        const QByteArray queue = queueAndInstance(job.Queue).first;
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
