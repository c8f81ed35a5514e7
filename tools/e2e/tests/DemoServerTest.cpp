// The demo's loopback server through the real script and the real engine: stop signals only
// the server start began, and two work folders of one last name keep their servers' systems
// apart.

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tools/e2e/DemoScripts.h"
#include "tools/e2e/DemoServer.h"
#include "tools/fixture/Fixture.h"

namespace {

bool lives(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

int runScript(const QStringList& args, QString* errors = nullptr)
{
    QProcess p;
    p.start(DemoScript("fbserver"), args);
    if (!p.waitForFinished(120000))
        return -1;
    if (errors)
        *errors = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& file, const QByteArray& bytes)
{
    QFile::remove(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// "<start time> <executable>" of a live process, read here from /proc by hand.
QByteArray identityOf(qint64 pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(19) + ' ' + QFile::encodeName(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget());
}

// Every file below a folder with the hash of its bytes.
QMap<QString, QByteArray> hashesBelow(const QString& folder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        hashes[file] = QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256).toHex();
    }
    return hashes;
}

// A pid file that does not name the server start began, as stop meets it: nothing is signalled.
TEST(DemoServerScript, StopSignalsOnlyTheServerItStarted)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    const QString lock = dir.filePath("lock");
    ASSERT_TRUE(QDir().mkpath(lock));
    ASSERT_EQ(runScript({"start", state, qEnvironmentVariable("FIREBIRD"), lock}), 0);
    const QString pidFile = state + "/pid";
    const QByteArray genuine = readAll(pidFile);
    const qint64 server = genuine.split(' ').value(0).toLongLong();
    ASSERT_GT(server, 0);
    ASSERT_TRUE(lives(server));
    QProcess sleeper; // an unrelated process of this account
    sleeper.start("sleep", {"120"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint64 other = sleeper.processId();
    const QByteArray otherId = identityOf(other);
    const QByteArray serverId = genuine.mid(genuine.indexOf(' ') + 1).trimmed();

    enum class Form { Plain, Link, OtherAccount };
    struct Case
    {
        const char* name;
        QByteArray line;
        Form form;
        qint64 named; // the process the line names
    };
    const Case cases[] = {
        {"another process with its own start time and executable", QByteArray::number(other) + ' ' + otherId,
         Form::Plain, other},
        {"another process under the server's start time and executable", QByteArray::number(other) + ' ' + serverId,
         Form::Plain, other},
        {"another process's pid alone", QByteArray::number(other), Form::Plain, other},
        {"the server's line in a link", genuine, Form::Link, server},
        {"the server's line in another account's file", genuine, Form::OtherAccount, server},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.form == Form::Link) {
            writeAll(dir.filePath("elsewhere"), c.line);
            QFile::remove(pidFile);
            ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), pidFile));
        } else {
            writeAll(pidFile, c.line);
        }
        if (c.form == Form::OtherAccount) {
            ASSERT_EQ(::chown(QFile::encodeName(pidFile).constData(), 65534, 65534), 0);
        }
        EXPECT_EQ(runScript({"stop", state}), 0);
        EXPECT_TRUE(lives(c.named));
        EXPECT_EQ(sleeper.state(), QProcess::Running);
        EXPECT_FALSE(QFileInfo::exists(pidFile)); // forgotten: it named no server of this state
    }
    EXPECT_TRUE(lives(server));

    // The genuine record: the server ends, and nothing else.
    writeAll(pidFile, genuine);
    EXPECT_EQ(runScript({"stop", state}), 0);
    EXPECT_FALSE(lives(server) && identityOf(server) == serverId);
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}

// Two work folders with one last name: each server's system is a folder of its own, the
// second start leaves the first's alone, and a folder that does not name the work folder is
// never removed.
TEST(DemoServerSystem, TwoWorkFoldersOfOneNameKeepTheirSystemsApart)
{
    QTemporaryDir dir;
    const QString fileops = qEnvironmentVariable("FIREBIRD") + "/fileops";
    // Other tests make folders there at the same time: only the demo's are looked at.
    const QStringList demoSystems{QStringLiteral("windows*")};
    const QStringList before = QDir(fileops).entryList(demoSystems, QDir::Dirs | QDir::NoDotAndDotDot);
    const QString first = dir.filePath("a/windows");
    const QString second = dir.filePath("b/windows");
    struct CleanUp // the servers stopped and the systems made here removed, on every road
    {
        QStringList works;
        QString fileops;
        QStringList filter, before;
        ~CleanUp()
        {
            for (const QString& work : works)
                StopDemoServer(work);
            for (const QString& name : QDir(fileops).entryList(filter, QDir::Dirs | QDir::NoDotAndDotDot))
                if (!before.contains(name))
                    QDir(fileops + u'/' + name).removeRecursively();
        }
    } cleanUp{{first, second}, fileops, demoSystems, before};
    for (const QString& work : {first, second})
        ASSERT_TRUE(QDir().mkpath(FixtureLayout::DataRoot(work + "/appdata")));

    StartDemoServer(first, first + "/appdata");
    QStringList made = QDir(fileops).entryList(demoSystems, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : before)
        made.removeAll(name);
    ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
    const QString firstSystem = fileops + u'/' + made[0];
    EXPECT_TRUE(made[0].startsWith("windows")) << made[0].toStdString();
    StopDemoServer(first); // its files stay as the server left them
    const QMap<QString, QByteArray> firstFiles = hashesBelow(firstSystem);
    ASSERT_FALSE(firstFiles.isEmpty());

    StartDemoServer(second, second + "/appdata");
    StopDemoServer(second);
    QStringList now = QDir(fileops).entryList(demoSystems, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : before)
        now.removeAll(name);
    ASSERT_EQ(now.size(), 2) << now.join(u' ').toStdString();
    EXPECT_EQ(hashesBelow(firstSystem), firstFiles);

    // The first's folder, once its owner file names another work folder, is not its own.
    const QString owner = firstSystem + "/.demo-work-folder";
    EXPECT_EQ(readAll(owner), QFile::encodeName(QFileInfo(first).absoluteFilePath()));
    writeAll(owner, QFile::encodeName(dir.filePath("c/windows")));
    const QMap<QString, QByteArray> planted = hashesBelow(firstSystem);
    EXPECT_THROW(StartDemoServer(first, first + "/appdata"), std::runtime_error);
    EXPECT_EQ(hashesBelow(firstSystem), planted);

}

} // namespace
