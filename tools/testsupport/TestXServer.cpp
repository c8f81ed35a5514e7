/*
 * Runs a private Xvfb and works on it through xdotool. The constructor learns the display name,
 * Environment() passes it to child processes, and the searches and key presses run in that same
 * environment.
 */
#include "tools/testsupport/TestXServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

TestXServer::TestXServer()
{
    // With -displayfd the server picks a free display itself and writes its number to descriptor
    // 1, its standard output, so servers running side by side do not collide.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x800x24")});
    if (!m_server.waitForStarted())
        return;
    QByteArray display;
    // The number may arrive in pieces; the newline shows it is whole, so "99" and a newline give
    // ":99". The 30 seconds apply to each wait, not to the loop.
    while (!display.contains('\n') && m_server.waitForReadyRead(30000))
        display += m_server.readAllStandardOutput();
    if (display.contains('\n'))
        m_display = QLatin1Char(':') + QString::fromLatin1(display.trimmed());
}

TestXServer::~TestXServer()
{
    Stop();
}

QProcessEnvironment TestXServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

int TestXServer::VisibleWindowsOf(qint64 pid) const
{
    QProcess search;
    search.setProcessEnvironment(Environment());
    search.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    if (!search.waitForFinished(10000)) {
        search.kill(); // our own child, ended by its pid
        search.waitForFinished(10000);
        return 0;
    }
    const QByteArray ids = search.readAllStandardOutput().trimmed();
    // xdotool prints one id per line and the last newline is trimmed, so two ids hold one newline
    // and count as 2.
    return ids.isEmpty() ? 0 : int(ids.count('\n')) + 1;
}

bool TestXServer::WaitForWindowOf(qint64 pid, int timeoutMs) const
{
    // One search at a time, again until one finds the window: xdotool's own waiting search
    // gives up when a window it looks at goes away, as the program's short-lived windows do.
    const QDeadlineTimer deadline(timeoutMs);
    // The deadline is looked at between searches only, so a slow search can overrun it.
    while (!deadline.hasExpired()) {
        if (VisibleWindowsOf(pid) > 0)
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool TestXServer::Stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
    // SIGTERM lets the server remove its lock file and socket; a kill would leave them behind.
    m_server.terminate();
    if (m_server.waitForFinished(30000))
        return true;
    m_server.kill();
    return m_server.waitForFinished(30000);
}

void TestXServer::PressReturnWhile(const std::function<bool()>& waiting) const
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QDeadlineTimer deadline(60000);
    while (waiting() && !deadline.hasExpired()) {
        QProcess key;
        key.setProcessEnvironment(Environment());
        // No window is named, so the key goes to whichever has the focus.
        key.start(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
        key.waitForFinished(10000);
        QThread::msleep(500);
    }
}
