/*
 * Runs one gtest case of this very executable as a child process and collects its merged output in
 * m_output. WaitFor goes through that text line by line with m_read, while Output hands out the
 * whole of it; what xdotool prints is appended to the same buffer. Child and xdotool share m_env,
 * so both reach the same display.
 */
#include "tools/testsupport/XInputChild.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include "tools/testsupport/TestXServer.h"

namespace {

constexpr int kWaitMs = 60000;

} // namespace

XInputChild::XInputChild(const TestXServer& server, const QString& childTest, const QProcessEnvironment& extra)
{
    m_env = server.Environment();
    m_env.insert(extra);
    // Inserted after extra, so the marker is set whatever extra holds.
    m_env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
    m_child.setProcessEnvironment(m_env);
    m_child.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe resolves to the running test binary, so no path has to be handed in.
    m_child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                  {QStringLiteral("--gtest_filter=") + childTest});
}

XInputChild::~XInputChild()
{
    if (m_child.state() != QProcess::NotRunning) {
        m_child.kill();
        m_child.waitForFinished(kWaitMs);
    }
}

QString XInputChild::WaitFor(const QByteArray& prefix)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_output += m_child.readAll();
        // Only complete lines are examined; an unfinished tail waits until its newline arrives.
        // Lines passed over are not seen by later calls, so prefixes must be awaited in the order
        // the child prints them.
        for (qsizetype end = m_output.indexOf('\n', m_read); end >= 0; end = m_output.indexOf('\n', m_read)) {
            const QByteArray line = m_output.mid(m_read, end - m_read);
            m_read = end + 1;
            if (line.startsWith(prefix))
                return QString::fromUtf8(line.mid(prefix.size()));
        }
        if (m_child.state() == QProcess::NotRunning || timer.elapsed() >= kWaitMs)
            return {};
        m_child.waitForReadyRead(int(kWaitMs - timer.elapsed()));
    }
}

bool XInputChild::Xdotool(const QStringList& args)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_env);
    xdotool.setProcessChannelMode(QProcess::MergedChannels);
    xdotool.start(XdotoolPath(), args);
    const bool ok = xdotool.waitForFinished(kWaitMs) && xdotool.exitStatus() == QProcess::NormalExit
                    && xdotool.exitCode() == 0;
    m_output += xdotool.readAll();
    return ok;
}

bool XInputChild::Finish()
{
    const bool ended = m_child.state() == QProcess::NotRunning || m_child.waitForFinished(kWaitMs);
    m_output += m_child.readAll();
    return ended && m_child.exitStatus() == QProcess::NormalExit && m_child.exitCode() == 0;
}

QByteArray XInputChild::Output()
{
    m_output += m_child.readAll();
    return m_output;
}

QString XInputChild::XdotoolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}
