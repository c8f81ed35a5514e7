#pragma once
// What the end-to-end tests of the program share: the real program on fixture data in a
// fresh data root, a fake calling program on the caller link, and a message recorder.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <unistd.h>

#include "app/tests/AppTestApp.h"
#include "app/AppDialogs.h"
#include "app/ProgramStart.h"
#include "core/TSystemDef.h"
#include "platform/win/CallerLink.h"
#include "platform/win/NamedMutex.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

QApplication& app()
{
    return TestApp();
}

const QString kCreated = QStringLiteral("中間ファイルが作成されました。\r");
const QString kFailed = QStringLiteral("中間ファイルの作成に失敗しました。\r");

// A calling program: listens on the caller link and keeps every line it receives.
class FakeCaller
{
public:
    explicit FakeCaller(qint64 handle)
    {
        QLocalServer::removeServer(CallerLink::SocketPath(handle));
        EXPECT_TRUE(m_server.listen(CallerLink::SocketPath(handle)));
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QLocalSocket::readyRead, [this] {
                while (m_peer->canReadLine())
                    m_lines << QString::fromLatin1(m_peer->readLine().trimmed());
            });
        });
    }
    // Sends the window-close message.
    void Close()
    {
        if (QLocalSocket* peer = linked()) {
            peer->write("close\n");
            peer->flush();
        }
    }
    QStringList Lines()
    {
        if (linked()) {
            m_peer->waitForReadyRead(200);
            while (m_peer->canReadLine())
                m_lines << QString::fromLatin1(m_peer->readLine().trimmed());
        }
        return m_lines;
    }

    QString LastLine()
    {
        const QStringList lines = Lines();
        return lines.isEmpty() ? QString() : lines.last();
    }

private:
    // The program's end of the link; one that connected while this caller's loop did not run
    // (the program ended first, or the test waits on a child) is taken up here.
    QLocalSocket* linked()
    {
        if (!m_peer && (m_server.hasPendingConnections() || m_server.waitForNewConnection(500)))
            m_peer = m_server.nextPendingConnection();
        return m_peer;
    }

    QLocalServer m_server;
    QLocalSocket* m_peer = nullptr;
    QStringList m_lines;
};

// Another program holding a named mutex, as the suite's main program or a first
// instance of this one would. The holder (flock and its sleep, which may hold an inherited
// descriptor of the lock for a moment) is a process group of its own: it goes as a whole,
// and the object is gone only once the lock is free, so the next holder or start sees none.
class OtherProcessHolds
{
public:
    explicit OtherProcessHolds(const QString& mutexName) : m_name(mutexName)
    {
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(QStringLiteral("flock"),
                        {QStringLiteral("-n"), QStringLiteral("-o"), NamedMutex::LockPath(mutexName), QStringLiteral("sleep"), QStringLiteral("60")});
        m_process.waitForStarted();
        waitFor(true);
    }
    ~OtherProcessHolds()
    {
        if (m_process.processId() > 0)
            ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
        waitFor(false);
    }

private:
    // Until the lock is held (or free), looking every 20 ms, 10 s at most.
    void waitFor(bool held) const
    {
        for (int i = 0; i < 500 && NamedMutex::Exists(m_name) != held; ++i)
            QThread::msleep(20);
    }

    QString m_name;
    QProcess m_process;
};

class WizardEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { setUpWith(FixtureSystem{}); }

    void setUpWith(const FixtureSystem& sys)
    {
        app();
        m_runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
        m_folder = std::make_unique<FixtureTestFolder>(sys);
        DemoEnvironment::Write(m_folder->Root(), m_folder->SysDir());
        ResetSystemDef();
    }
    // The texts of the boxes shown so far (each answered with its first button).
    QStringList messages() const { return recorder.texts(); }

    QString outFile(const QString& name = QStringLiteral("hojin.xml")) const
    {
        return QDir(m_runtime->path()).filePath(name);
    }
    int run(UiDriver& driver, const QStringList& args)
    {
        driver.Start();
        return RunProgram(app(), args);
    }

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<FixtureTestFolder> m_folder;
    MessageRecorder recorder;
};

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WizardOnDemoData : public WizardEndToEnd
{
protected:
    void SetUp() override { setUpWith(DemoEnvironment::DemoSystem()); }
};

} // namespace
