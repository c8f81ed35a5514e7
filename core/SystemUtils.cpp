#include "core/SystemUtils.h"

#include <algorithm>
#include <cmath>
#include <thread>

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
    flags |= int32_t(1) << (n - 1);
}

bool GetBit(int32_t flags, int n)
{
    return (flags >> (n - 1)) & 1;
}

int fnScaleByDpi(int value, int currentDpi, int baseDpi)
{
    if (baseDpi == 0) {
        const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        baseDpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }
    if (currentDpi == baseDpi)
        return value;
    return static_cast<int>(std::nearbyint(value * (static_cast<double>(currentDpi) / baseDpi)));
}

int fnAdjustFrameSize(int size, int mode)
{
    const int twice = 2 * SystemDef().FRAMEHEIGHT;
    if (twice < 9)
        return size;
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
        work();
        wait.End();
    });
    wait.Wait();
    worker.join();
}

void fnWaitForProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    TEndWait wait;
    const QMetaObject::Connection ended = QObject::connect(&process, &QProcess::finished, [&wait] { wait.End(); });
    wait.Wait();
    QObject::disconnect(ended);
}
