#pragma once
// For race tests: one test of this program run as a child (IsCrashChild true there) that waits at
// a gate until the parent releases it, so that two or more children reach the contested step
// together; each tells its result in a line and ends when the parent tells it to, holding what
// it took until then. Every wait is bounded.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <iostream>
#include <string>

#include "tools/fixture/CrashChild.h"

class GatedChild
{
public:
    // wrapper: a command the child is started through (its program and arguments, the child's
    // own command line after them), as a start in namespaces of its own is.
    GatedChild(const QString& childTest, const QProcessEnvironment& extra, const QStringList& wrapper = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
        m_child.setProcessEnvironment(env);
        QStringList command = wrapper;
        command << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() << QStringLiteral("--gtest_filter=") + childTest;
        m_child.start(command.takeFirst(), command);
    }
    ~GatedChild()
    {
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill(); // this test's own child, by its process
            m_child.waitForFinished(60000);
        }
    }
    GatedChild(const GatedChild&) = delete;
    GatedChild& operator=(const GatedChild&) = delete;

    // Whether the child stands at the gate.
    bool Ready() { return line() == "ready"; }
    // Whether the child stands at a fault point it was told to pause at (QX_FAULT_PAUSE);
    // Release lets it go on.
    bool PausedAt(const char* point) { return line("paused ") == point; }
    // Sent at once: children released one after another are released within a write of each other.
    bool Release() { return m_child.write("go\n") == 3 && m_child.waitForBytesWritten(60000); }
    // What the child told after the gate; empty when it told nothing in time.
    QByteArray Result() { return line(); }
    // Tells the child to end; whether it ended with its test passed.
    bool End()
    {
        m_child.write("end\n");
        m_child.closeWriteChannel();
        return m_child.waitForFinished(60000) && m_child.exitStatus() == QProcess::NormalExit && m_child.exitCode() == 0;
    }
    QByteArray Output() const { return m_output; }
    // Waits for the child's own end, two minutes at most, telling it nothing: how it ended,
    // with everything it wrote.
    ChildEnd Finished()
    {
        ChildEnd end;
        end.ended = m_child.waitForFinished(120000);
        m_output += m_child.readAll();
        end.output = QString::fromLocal8Bit(m_output);
        if (end.ended && m_child.exitStatus() == QProcess::CrashExit)
            end.signal = m_child.exitCode();
        else if (end.ended)
            end.exitCode = m_child.exitCode();
        return end;
    }

    // In the child: stands at the gate until released.
    static void WaitAtGate()
    {
        say("ready");
        std::string word;
        std::getline(std::cin, word);
    }
    // In the child: tells the result, then holds until the parent tells it to end.
    static void TellAndHold(const char* result)
    {
        say(result);
        std::string word;
        std::getline(std::cin, word);
    }

    // In the child: tells a word, from any thread, and goes on.
    static void say(const char* word) { std::cout << "\ngate: " << word << std::endl; }

private:

    // The next line the child told (after "gate: ", or another prefix), waiting at most a minute.
    QByteArray line(const QByteArray& prefix = "gate: ")
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            while (m_child.canReadLine()) {
                const QByteArray read = m_child.readLine();
                m_output += read;
                if (read.startsWith(prefix))
                    return read.mid(prefix.size()).trimmed();
            }
            if (deadline.hasExpired() || !m_child.waitForReadyRead(int(deadline.remainingTime())))
                return {};
        }
    }

    QProcess m_child;
    QByteArray m_output;
};
