#include "app/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QtDebug>

namespace {

// QUIT too: its default action dumps a core and tells the caller nothing.
const int kSignals[4] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
int g_pipe[2] = {-1, -1};
// Requests taken by the handler, and how many of them the main loop has read.
std::atomic<unsigned> g_taken{0};
std::atomic<unsigned> g_read{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "counted in a signal handler");

// Async-signal-safe: one byte into the pipe, errno kept for the interrupted code.
void onSignal(int signalNumber)
{
    const int saved = errno;
    ++g_taken;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Async-signal-safe: the default action back in place and the signal again, which ends the
// process once this handler (and the client's, when it called this one) has returned.
void endByDefault(int signalNumber)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    ::raise(signalNumber);
}

void install(void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

sigset_t signalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kSignals)
        sigaddset(&set, s);
    return set;
}

// Whether the calling thread holds every one of the signals.
bool heldHere()
{
    sigset_t current;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &current);
    for (const int s : kSignals)
        if (sigismember(&current, s) != 1)
            return false;
    return true;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("termination signals are not handled: %s", std::strerror(errno));
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_read = g_taken.load(); // what an earlier instance left unread is no request to this one
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], nullptr, &m_previous[i]);
    TakeBack();
    if (heldHere()) {
        const sigset_t set = signalSet();
        const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd < 0) {
            qWarning("held termination signals are not read: %s", std::strerror(errno));
            return;
        }
        m_held = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_held, &QSocketNotifier::activated, this, &TerminationSignals::readHeld);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (g_pipe[0] < 0)
        return;
    stopReadingHeld();
    if (m_ignoreAfter)
        install(SIG_IGN, 0);
    else
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::TakeBack()
{
    if (g_pipe[0] < 0)
        return;
    install(onSignal, SA_RESTART);
}

void TerminationSignals::stopReadingHeld()
{
    if (!m_held)
        return;
    // Perhaps called from its own activation: the notifier goes once that is over.
    m_held->setEnabled(false);
    ::close(static_cast<int>(m_held->socket()));
    m_held->deleteLater();
    m_held = nullptr;
}

void TerminationSignals::Open()
{
    stopReadingHeld();
    TakeBack();
    sigset_t set = signalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationSignals::HoldInThisThread()
{
    sigset_t set = signalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    g_read = g_taken.load();
    if (last != 0)
        emit Received(last);
}

void TerminationSignals::readHeld()
{
    signalfd_siginfo info {};
    int last = 0;
    const int fd = static_cast<int>(m_held->socket());
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        last = static_cast<int>(info.ssi_signo);
    if (last != 0)
        emit Received(last);
}

bool TerminationSignals::RequestUnread()
{
    if (g_taken != g_read)
        return true;
    // Held ones wait in the process's pending set until the main loop reads them.
    sigset_t pending;
    ::sigpending(&pending);
    for (const int s : kSignals)
        if (sigismember(&pending, s) == 1)
            return true;
    return false;
}

void TerminationSignals::EndAtOnce()
{
    install(endByDefault, 0);
}
