/*
 * Answers questions about the computer and its user, and offers waits that keep the calling
 * thread's events running. The waits share one pattern: a local TEndWait is blocked on in Wait(),
 * and a timer, a worker thread or a process's finished signal calls End() on it. Since that object
 * lives on the stack, whatever holds a reference to it must be finished or disconnected before the
 * function returns. The rest are small independent helpers for windows, bit flags and sizes, apart
 * from the host test, which keeps a list of this computer's names after its first use.
 */
#include "core/SystemUtils.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "core/TEndWait.h"
#include "core/TSystemDef.h"
#include "platform/win/SystemInfo.h"

QString fnGetComputerName()
{
    const QString name = SystemInfo::ComputerName();
    return name.isEmpty() ? QStringLiteral("PCNAME-ERROR") : name;
}

QString fnGetUserName()
{
    return SystemInfo::UserName();
}

int fnGetWindowsVersion()
{
    // Takes the first run of digits: "10.0.19045" gives 10, and a text without digits gives 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)")).match(SystemInfo::SystemVersion());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void fnForceForegroundWindow(QWindow* window)
{
    if (!window)
        return;
    window->raise();
    window->requestActivate();
}

void fnClearInputMessages(QObject* receiver)
{
    if (!receiver)
        return;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseMove, QEvent::Wheel, QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::removePostedEvents(receiver, type);
}

void SetBit(int32_t& flags, int n)
{
    // Bits count from 1: n = 1 sets the value 1, n = 3 the value 4. An n of 0 would shift by -1,
    // which C++ leaves undefined.
    flags |= int32_t(1) << (n - 1);
}

bool GetBit(int32_t flags, int n)
{
    return (flags >> (n - 1)) & 1;
}

int fnScaleByDpi(int value, int currentDpi, int baseDpi)
{
    if (baseDpi == 0) {
        // The cast tells whether a GUI application exists; under a plain QCoreApplication there is
        // no screen to ask, and 96 is used.
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        baseDpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }
    if (currentDpi == baseDpi)
        return value;
    // With 144 over 96, 3 becomes 4.5 and then 4, while 5 becomes 7.5 and then 8.
    return static_cast<int>(std::nearbyint(value * (static_cast<double>(currentDpi) / baseDpi)));
}

int fnAdjustFrameSize(int size, int mode)
{
    const int twice = 2 * SystemDef().FRAMEHEIGHT;
    if (twice < 9)
        return size;
    // A FRAMEHEIGHT of 6 gives an excess of 4: mode 1 takes off 8, other modes 4.
    const int excess = twice - 8;
    return mode == 1 ? size - 2 * excess : size - excess;
}

bool fnWait(int milliseconds)
{
    TEndWait wait;
    QTimer::singleShot(std::max(0, milliseconds), Qt::PreciseTimer, [&wait] { wait.End(); });
    wait.Wait();
    return true;
}

void fnRunWhileWaiting(const std::function<void()>& work)
{
    TEndWait wait;
    std::thread worker([&] {
        // An exception leaving work would end the whole process, because it would escape a
        // std::thread.
        work();
        wait.End();
    });
    wait.Wait();
    // wait: the work has ended: End() was its last act
    worker.join();
}

void fnWaitForProcess(QProcess& process)
{
    // A process that has already ended sends no further finished signal, so waiting for one would
    // never return.
    if (process.state() == QProcess::NotRunning)
        return;
    TEndWait wait;
    const QMetaObject::Connection ended = QObject::connect(&process, &QProcess::finished, [&wait] { wait.End(); });
    wait.Wait();
    // The process outlives this call; a later finish must not reach the lambda, whose wait is gone
    // by then.
    QObject::disconnect(ended);
}

bool HostIsThisComputer(const QString& host)
{
    QString name = host.trimmed().section(QLatin1Char('/'), 0, 0); // a port after the name is no part of it
    // An IPv6 address may come in brackets: "[::1]" becomes "::1", the form inet_pton reads.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty())
        return true;
    const QByteArray text = name.toLatin1();
    in_addr v4 {};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    // Built once, on the first name that is not an address; a host name changed later is not
    // noticed until the program restarts.
    static const QStringList ownNames = [] {
        QStringList names = {QStringLiteral("localhost"), QStringLiteral("localhost.localdomain"),
                             QStringLiteral("localhost6"), QStringLiteral("ip6-localhost")};
        // The zeroed last byte is kept out of gethostname's reach, so even a truncated name stays
        // terminated.
        char own[256] = {};
        if (::gethostname(own, sizeof own - 1) != 0)
            return names;
        names << QString::fromLocal8Bit(own);
        // The canonical name as this computer's resolver gives it (its hosts file first).
        addrinfo hints {};
        hints.ai_flags = AI_CANONNAME;
        addrinfo* found = nullptr;
        if (::getaddrinfo(own, nullptr, &hints, &found) == 0) {
            if (found && found->ai_canonname)
                names << QString::fromLocal8Bit(found->ai_canonname);
            ::freeaddrinfo(found);
        }
        return names;
    }();
    return ownNames.contains(name, Qt::CaseInsensitive);
}
