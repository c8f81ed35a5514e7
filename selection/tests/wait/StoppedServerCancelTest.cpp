// Saving (F6) and restoring (F7) a data set through a server that stops answering under them
// (SIGSTOP): the progress window takes Cancel or Esc while the run waits, the run ends at
// once on its failure road with the one message that says it was cancelled, nothing of the
// data sets or the save folder changes, and once the server goes on the same save or restore
// goes through. The server is the test's own, so no other test waits on what it stops.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <memory>

#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/ProgressWindowOnScreen.h"
#include "tools/testsupport/SocketPeers.h"
#include "tools/testsupport/StoppedProcess.h"
#include "tools/testsupport/WindowClick.h"

namespace {

const QString kScripts = QStringLiteral(QX_SOURCE_DIR "/scripts/");
const QString kSaveCancelled = QStringLiteral("キャンセルされたため、データベースの保存処理を中止しました。");
const QString kRestoreCancelled = QStringLiteral("キャンセルされたため、データベースの復元処理を中止しました。");

// Runs a script to its end: true when it ended with 0; its output goes to `output`.
bool runScript(const QString& script, const QStringList& args, QString& output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kScripts + script, args);
    const bool ended = p.waitForStarted(30000) && p.waitForFinished(180000);
    output = QString::fromLocal8Bit(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A Firebird server of the test's own on loopback (scripts/fbroot, scripts/fbserver). It
// shares the test's lock folder, so the test's embedded engine and the server open the same
// data sets as one engine; it may open the databases below `base` only. Stopped with the
// object.
class OwnServer
{
public:
    explicit OwnServer(const QString& base)
        : m_state(base + QStringLiteral("/serverstate"))
    {
        const QString root = base + QStringLiteral("/fbroot");
        m_started = runScript(QStringLiteral("fbroot"), {root}, m_output)
                    && runScript(QStringLiteral("fbserver"),
                                 {QStringLiteral("start"), m_state, root, qEnvironmentVariable("FIREBIRD_LOCK")}, m_output);
        QFile env(m_state + QStringLiteral("/env"));
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray& line : env.readAll().split('\n'))
                m_env.insert(QString::fromUtf8(line.left(line.indexOf('='))), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
        QFile pid(m_state + QStringLiteral("/pid"));
        if (pid.open(QIODevice::ReadOnly))
            m_pid = static_cast<pid_t>(pid.readAll().simplified().split(' ').first().toLong());
    }
    ~OwnServer()
    {
        QString output;
        runScript(QStringLiteral("fbserver"), {QStringLiteral("stop"), m_state}, output);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool Started() const { return m_started && m_pid > 0; }
    const QString& Output() const { return m_output; }
    QString Value(const char* key) const { return m_env.value(QLatin1String(key)); }
    pid_t Pid() const { return m_pid; }
    int Port() const { return Value("QX_FB_HOST").section(u'/', 1).toInt(); }

private:
    QString m_state, m_output;
    QHash<QString, QString> m_env;
    pid_t m_pid = 0;
    bool m_started = false;
};

// Presses the progress window's Cancel (or Esc on the window, or clicks Cancel with the mouse
// as the window system delivers it) as soon as the window shows it and the run's call waits on
// the server; what was told until then is noted.
class CancelPress
{
public:
    CancelPress(int port, bool escape, const MessageRecorder& messages, bool mouse = false)
    {
        QObject::connect(&m_look, &QTimer::timeout, [this, port, escape, mouse, &messages] {
            QDialog* window = ProgressWindowOnScreen();
            QPushButton* cancel = window ? window->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr;
            if (!cancel || !cancel->isEnabled() || !HasConnectionTo(port))
                return;
            m_look.stop();
            toldBefore = messages.shown.size();
            pressed.start();
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
            else if (mouse)
                ClickThroughWindow(cancel);
            else
                cancel->click();
            windowStayed = ProgressWindowOnScreen() == window;
        });
        m_look.start(5);
    }

    QElapsedTimer pressed;
    size_t toldBefore = 0;
    bool windowStayed = false;

private:
    QTimer m_look;
};

class StoppedServerCancelTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        QDir().mkpath(sd.TEMPDIR);
        backupFolder = folder.Root() + QStringLiteral("/usb");
        QDir().mkpath(backupFolder);
        server = std::make_unique<OwnServer>(folder.Root());
        ASSERT_TRUE(server->Started()) << server->Output().toStdString();
        // The data sets stay this computer's files; their backups and restores go through the
        // server by name.
        sd.HOSTNAME = server->Value("QX_FB_HOST");
        sd.USER = server->Value("QX_FB_SUITE_USER");
        sd.PASSWORD = server->Value("QX_FB_SUITE_PASSWORD");
        module = openModule({QStringLiteral("SyoriType=0")});
    }
    void TearDown() override
    {
        module.reset();
        server.reset();
        SelectionCatalogueTest::TearDown();
    }

    // Every file of the data set's folder and the save folder, byte for byte, but the data
    // set's database and its status file, which the catalogue's own reads and the status
    // written back change; no work file may stay among them.
    QStringList filesBut(const QString& dataFolder) const
    {
        QStringList files = TreeHashes({dataFolder, backupFolder});
        files.removeIf([&](const QString& line) {
            return line.startsWith(dataFolder + QStringLiteral("/qxacc.fdb "))
                   || line.startsWith(dataFolder + QStringLiteral("/qxacc.ini "));
        });
        return files;
    }
    // The file's inode, 0 when it is not there: a database put in place is another file.
    static ino_t inodeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    // F6 of data set 1 into the save folder, or F7 from it into row 2.
    int run(bool restore)
    {
        selectRow(*module, restore ? 2 : 1);
        return restore ? module->DataFukugen(backupFolder) : module->DataHozon(backupFolder);
    }

    QString backupFolder;
    std::unique_ptr<OwnServer> server;
    std::unique_ptr<TDataSentakuBox> module;
};

TEST_F(StoppedServerCancelTest, CancelOrEscEndsTheWaitAndChangesNothing)
{
    // The road through the server works while it answers; the backup is the restores' source.
    ASSERT_EQ(run(false), 1) << messages.texts().join(u'|').toStdString();
    ASSERT_TRUE(QFile::exists(backupFolder + QStringLiteral("/qxacc.fbk")));

    struct Case
    {
        const char* name;
        bool restore;
        bool escape;
    };
    const Case cases[] = {
        {"save, Cancel", false, false},
        {"save, Esc", false, true},
        {"restore into the free row, Cancel", true, false},
        {"restore over the row's data set, Esc", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dataFolder = c.restore ? target : source;
        const QStringList before = filesBut(dataFolder);
        const ino_t database = inodeOf(dataFolder + QStringLiteral("/qxacc.fdb"));
        messages.shown.clear();
        int result = 0;
        qint64 endedAfter = -1;
        CancelPress press(server->Port(), c.escape, messages);
        {
            const StoppedProcess stopped(server->Pid());
            ASSERT_TRUE(stopped.Stopped());
            result = run(c.restore);
            endedAfter = press.pressed.isValid() ? press.pressed.elapsed() : -1;
        }
        EXPECT_EQ(result, -1);
        ASSERT_GE(endedAfter, 0) << "no progress window with a Cancel while the run waited on the server";
        EXPECT_TRUE(press.windowStayed);
        // Ended by the Cancel, far inside the services' silence bound of half an hour.
        EXPECT_LT(endedAfter, 20000);
        QStringList told = messages.texts();
        for (QString& text : told)
            text = text.trimmed(); // the box's empty second line
        EXPECT_EQ(told.mid(int(press.toldBefore)), QStringList{c.restore ? kRestoreCancelled : kSaveCancelled})
            << told.join(u'|').toStdString();
        const QStringList after = filesBut(dataFolder);
        EXPECT_EQ(after, before) << after.join(u'\n').toStdString() << "\n--- before\n" << before.join(u'\n').toStdString();
        EXPECT_EQ(inodeOf(dataFolder + QStringLiteral("/qxacc.fdb")), database); // never replaced
        EXPECT_EQ(status(dataFolder), 1);

        // The server goes on: the same save or restore goes through.
        messages.shown.clear();
        EXPECT_EQ(run(c.restore), 1) << messages.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(shougou(target), shougou(source));
}

// The module run modally, as the launcher runs it (F6 and F7 then run inside its exec()): the
// progress window over it takes the click on its Cancel, which ends the run.
TEST_F(StoppedServerCancelTest, UnderTheModulesExecTheCancelTakesTheClick)
{
    ASSERT_EQ(run(false), 1) << messages.texts().join(u'|').toStdString();
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "F7" : "F6");
        module = openModule({QStringLiteral("SyoriType=0")});
        messages.shown.clear();
        int result = 0;
        CancelPress press(server->Port(), false, messages, true);
        {
            const StoppedProcess stopped(server->Pid());
            ASSERT_TRUE(stopped.Stopped());
            QTimer::singleShot(0, module.get(), [&] {
                result = run(restore);
                module->done(2);
            });
            module->Run(1);
        }
        EXPECT_EQ(result, -1);
        ASSERT_TRUE(press.pressed.isValid()) << "no progress window with a Cancel while the run waited on the server";
        QStringList told = messages.texts();
        for (QString& text : told)
            text = text.trimmed();
        EXPECT_EQ(told.mid(int(press.toldBefore)), QStringList{restore ? kRestoreCancelled : kSaveCancelled})
            << told.join(u'|').toStdString();
    }
}

} // namespace
