#include "tools/testsupport/TestXServer.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

TestXServer::TestXServer()
{
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x800x24")});
    if (!m_server.waitForStarted())
        return;
    QByteArray display;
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

bool TestXServer::WaitForWindowOf(qint64 pid, int timeoutMs) const
{
    // One search at a time, again until one finds the window: a search fails outright when a
    // window it looks at goes away under it, as the program's short-lived windows do at start.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.setProcessEnvironment(Environment());
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(pid)});
        if (!search.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 30000)))) {
            search.kill(); // our own child, ended by its pid
            search.waitForFinished(10000);
            continue;
        }
        if (search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0
            && !search.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool TestXServer::Stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return true;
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
        key.start(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
        key.waitForFinished(10000);
        QThread::msleep(500);
    }
}
