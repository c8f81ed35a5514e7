// F7 in client-server mode cut at its worst points, on a server of the test's own (its own
// Firebird root and lock folder, so that killing it touches no other test): the server killed
// as the restore makes its server work folder, while it writes the half restore (".fr_") and as
// its validated copy (".fv_") is complete beside the data set it shut down,
// and the program killed with the row held. At the next start the row is free, nothing the
// restore made is left, the data set the row had keeps its data, and the next F7 restores.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <functional>
#include <csignal>
#include <poll.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "core/RunStamp.h"
#include "core/TDataInfomation.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/ProcessIdentity.h"
#include "selection/tests/server/OwnServerCatalogueTest.h"

namespace {

const QString kClearedText = QStringLiteral("中断された貼り付けまたは復元のデータロックを解除しました。");

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Kills the process pid (SIGKILL) the moment a file or folder named name appears in folder, as a
// crash at that point would; gives up after two minutes. A name ending in '*' stands for every
// name it begins; with after, only a name that appears once after has appeared counts.
class KillOnCreate
{
public:
    KillOnCreate(const QString& folder, const QString& name, pid_t pid, const QString& after = {})
        : m_name(QFile::encodeName(name).toStdString())
        , m_after(QFile::encodeName(after).toStdString())
    {
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_fd < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0
            || ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0)
            return;
        m_thread = std::thread([this, pid] { watch(pid); });
    }
    ~KillOnCreate()
    {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (const int fd : {m_fd, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool Killed() const { return m_killed; }

private:
    void watch(pid_t pid)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, 120000) <= 0 || fds[1].revents)
                return;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && !m_after.empty()) {
                    if (m_after == event->name)
                        m_after.clear();
                } else if (event->len && matches(event->name)) {
                    m_killed = ::kill(pid, SIGKILL) == 0;
                    return;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    bool matches(const char* name) const
    {
        if (!m_name.empty() && m_name.back() == '*')
            return std::string(name).compare(0, m_name.size() - 1, m_name, 0, m_name.size() - 1) == 0;
        return m_name == name;
    }

    std::string m_name;
    std::string m_after;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_killed {false};
    std::thread m_thread;
};

class ServerRestoreCut : public OwnServerCatalogueTest
{
protected:
    // Row 2 held by a run of this program in the process, as F7 holds it (its lock and its run).
    void holdRow2(const QProcess& process)
    {
        ProcessIdentity run = ProcessIdentity::This();
        run.Pid = process.processId();
        run.Started = ProcessStartTicks(run.Pid);
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE REC=2"));
        exec(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10,'RUNLOCK:0-2','RUN',:S)"),
             {{"S", run.Text()}});
    }
    // Row 2 held so by a run that is gone before the next list read.
    void holdRow2ByAGoneRun()
    {
        QProcess holder;
        holder.start(QStringLiteral("cat"), {});
        ASSERT_TRUE(holder.waitForStarted(30000));
        holdRow2(holder);
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(30000));
    }
};

// In the child: F7 of the backup into row QX_CUT_REC of the catalogue in QX_CUT_SYSDIR through
// QX_CUT_HOST; with QX_CUT_NAME the server QX_CUT_PID is killed as that name appears in
// QX_CUT_WATCH.
TEST_F(ServerRestoreCut, ChildRestores)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a cut test";
    d->IBDatabaseDEF.Close();
    backupFolder = qEnvironmentVariable("QX_CUT_BACKUP");
    SystemDef().SVBACKUPDIR = qEnvironmentVariable("QX_CUT_SVBACKUPDIR");
    SystemDef().TEMPDIR = qEnvironmentVariable("QX_CUT_TEMPDIR");
    useServer(qEnvironmentVariable("QX_CUT_SYSDIR"), qEnvironmentVariable("QX_CUT_HOST"),
              qEnvironmentVariable("QX_CUT_PASSWORD"));
    std::unique_ptr<KillOnCreate> killer;
    if (qEnvironmentVariableIsSet("QX_CUT_NAME"))
        killer = std::make_unique<KillOnCreate>(qEnvironmentVariable("QX_CUT_WATCH"), qEnvironmentVariable("QX_CUT_NAME"),
                                                qEnvironmentVariable("QX_CUT_PID").toInt(),
                                                qEnvironmentVariable("QX_CUT_AFTER"));
    EXPECT_NE(f7(qEnvironmentVariable("QX_CUT_REC").toInt()), 1);
    if (killer) {
        EXPECT_TRUE(killer->Killed());
    }
    std::fflush(nullptr);
    ::_exit(0); // as the program ends after the failure, without a word to the dead server
}

TEST_F(ServerRestoreCut, EveryCutIsClearedAtTheNextStartAndTheNextF7Restores)
{
    struct Case
    {
        const char* name;
        int rec;            // the row restored into: 2 is free, 1 has its data set
        const char* point;  // the program is killed here; or
        bool serverWork;    // the server is killed as the restore's server folder appears, or
        bool halfRestore;   // as the half restore appears beside the row's database
        bool inThisProcess; // the cut restore ran in this process, whose release failed
        bool validated = false; // as the validated copy is complete, the database shut down
        bool placing = false;   // once the half restore is complete, as a whole-file copy of it
                                // into the folder begins, the database shut down
    };
    const Case cases[] = {
        {"the program killed with the row held", 2, "restore-work-ready", false, false, false},
        {"the server killed as the restore's server folder is made", 2, nullptr, true, false, false},
        {"the server killed while the free row's restore is written", 2, nullptr, false, true, false},
        {"the server killed while the restore over a data set is written", 1, nullptr, false, true, true},
        {"the server killed as the validated copy is complete, the data set shut down", 1, nullptr, false, false, true,
         true},
        {"the server killed as the half restore is copied beside the data set it shut down", 1, nullptr, false, true,
         false, false, true},
    };
    if (!server)
        GTEST_SKIP();
    const QString savedContents = contents(source);
    ASSERT_FALSE(savedContents.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rowFolder = c.rec == 1 ? source : target;
        const QString halfRestore = rowFolder + QStringLiteral("/qxacc.fr_");
        if (c.rec == 1) { // the data set moves on from its backup
            onDataSet(source, [](FbTransaction& tr) {
                FbQuery q(tr, QStringLiteral("CREATE TABLE AFTER_BACKUP (A INTEGER)"));
                q.ExecQuery();
            });
        }
        const QString before = c.rec == 1 ? contents(source) : QString();
        if (c.rec == 1) {
            ASSERT_NE(before, savedContents);
        }
        const QString watch = c.serverWork ? SystemDef().SVBACKUPDIR : rowFolder;
        const QString name = c.serverWork  ? QStringLiteral("restore-0-%1").arg(c.rec)
                             : c.validated ? QStringLiteral("qxacc.fv_")
                             : c.placing   ? QStringLiteral(".qxtmp-*")
                                           : QStringLiteral("qxacc.fr_");
        if (c.inThisProcess) {
            const KillOnCreate killer(watch, name, server->Pid());
            EXPECT_NE(f7(c.rec), 1);
            EXPECT_TRUE(killer.Killed());
        } else {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QX_CUT_SYSDIR"), folder.SysDir());
            env.insert(QStringLiteral("QX_CUT_HOST"), SystemDef().HOSTNAME);
            env.insert(QStringLiteral("QX_CUT_PASSWORD"), SystemDef().PASSWORD);
            env.insert(QStringLiteral("QX_CUT_BACKUP"), backupFolder);
            env.insert(QStringLiteral("QX_CUT_SVBACKUPDIR"), SystemDef().SVBACKUPDIR);
            env.insert(QStringLiteral("QX_CUT_TEMPDIR"), SystemDef().TEMPDIR);
            env.insert(QStringLiteral("QX_CUT_REC"), QString::number(c.rec));
            if (c.point) {
                ASSERT_TRUE(RunCrashChild(QStringLiteral("ServerRestoreCut.ChildRestores"), c.point, env));
            } else {
                env.insert(QStringLiteral("QX_CUT_WATCH"), watch);
                env.insert(QStringLiteral("QX_CUT_NAME"), name);
                env.insert(QStringLiteral("QX_CUT_PID"), QString::number(server->Pid()));
                if (c.placing)
                    env.insert(QStringLiteral("QX_CUT_AFTER"), QStringLiteral("qxacc.fr_"));
                const ChildEnd end = RunChildTest(QStringLiteral("ServerRestoreCut.ChildRestores"), env);
                ASSERT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
                ASSERT_FALSE(end.output.contains(QStringLiteral("Failure"))) << end.output.toStdString();
            }
        }
        if (!c.point) {
            ASSERT_TRUE(server->Start()); // the server back after its crash
        }
        d->IBDatabaseDEF.Close();
        d->IBDatabaseDAT.Close();
        d->IBFileMan.Close();
        ConnectionLost = false; // a restore cut in this process ended it on the lost connection
        useServer(folder.SysDir(), server->Host(), server->Password());
        // What the cut left.
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1").arg(c.rec)), QStringLiteral("10"));
        if (c.halfRestore) {
            EXPECT_TRUE(QFile::exists(halfRestore));
        }
        if (c.validated) {
            EXPECT_TRUE(QFile::exists(rowFolder + QStringLiteral("/qxacc.fv_")));
        }
        if (c.validated || c.placing) {
            EXPECT_THROW(contents(rowFolder), FbError); // shut down
        }
        if (c.serverWork || c.point) {
            EXPECT_FALSE(entries(SystemDef().SVBACKUPDIR).isEmpty());
        }

        // The next start.
        messages.shown.clear();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        EXPECT_TRUE(messages.contains(kClearedText)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1").arg(c.rec)), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNLOCK:'")), QStringLiteral("0"));
        EXPECT_FALSE(QFile::exists(halfRestore));
        EXPECT_FALSE(QFile::exists(rowFolder + QStringLiteral("/qxacc.fv_")));
        EXPECT_EQ(QDir(rowFolder).entryList({QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(entries(SystemDef().SVBACKUPDIR), QStringList());
        EXPECT_EQ(entries(SystemDef().TEMPDIR), QStringList());
        if (c.rec == 1) {
            EXPECT_EQ(contents(source), before);
        }

        // The next F7 goes ahead by itself.
        messages.shown.clear();
        selectRow(*module, c.rec);
        EXPECT_EQ(module->DataFukugen(backupFolder), 1) << messages.texts().join(u'|').toStdString();
        module.reset();
        EXPECT_EQ(contents(rowFolder), savedContents);
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1").arg(c.rec)), QStringLiteral("0"));
        EXPECT_EQ(entries(SystemDef().SVBACKUPDIR), QStringList());
        EXPECT_EQ(entries(SystemDef().TEMPDIR), QStringList());
    }
}

// A row another live run holds stays held at every list read, and F7 into it is refused without
// touching it; once that run is gone, the next list read frees it.
TEST_F(ServerRestoreCut, ARowALiveRunHoldsStaysHeldUntilItEnds)
{
    if (!server)
        GTEST_SKIP();
    QProcess holder; // a live process of this computer, as another run of the program
    holder.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(holder.waitForStarted(30000));
    holdRow2(holder);

    auto module = openModule({QStringLiteral("SyoriType=0")});
    EXPECT_FALSE(messages.contains(kClearedText));
    selectRow(*module, 2);
    EXPECT_EQ(module->DataFukugen(backupFolder), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("10"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/qxacc.fdb")));

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    reloadList(*module);
    EXPECT_TRUE(messages.contains(kClearedText));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
}

// A restore into a distributed set holds its consolidated set's row: when such a run is gone, the
// next list read removes the half restore it left in the distributed set's folder as well as
// one beside the row's own database, and frees the row.
TEST_F(ServerRestoreCut, AGoneRunsHalfRestoresGoFromTheRowAndItsDistributedSets)
{
    if (!server)
        GTEST_SKIP();
    const QString child = target + QStringLiteral("/0001");
    ASSERT_TRUE(QDir().mkpath(child));
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, GASSAN) "
                        "SELECT REC, 1, GROUPID, :P, 10 FROM DATALIST WHERE REC=2"),
         {{"P", child}});
    for (const QString& rowFolder : {target, child}) {
        QFile half(rowFolder + QStringLiteral("/qxacc.fr_"));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("half a restore");
    }
    ASSERT_NO_FATAL_FAILURE(holdRow2ByAGoneRun());

    auto module = openModule({QStringLiteral("SyoriType=0")});
    EXPECT_TRUE(messages.contains(kClearedText)) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/qxacc.fr_")));
    EXPECT_FALSE(QFile::exists(child + QStringLiteral("/qxacc.fr_")));
}

// The next list read after a gone run on a row removes a rebuild's safety copy beside the row's
// database only when it is a rebuild's copy in flight: one a failed rebuild kept, recorded as kept
// in the information file, is the only whole copy of the data set as it was and stays byte for
// byte, while the gone run's half restore goes and the row is freed either way.
TEST_F(ServerRestoreCut, AGoneRunsCleanUpSparesASafetyCopyAFailedRebuildKept)
{
    if (!server)
        GTEST_SKIP();
    struct Case
    {
        const char* name;
        bool recordedKept;
    };
    const Case cases[] = {{"a copy a failed rebuild kept", true}, {"a gone rebuild's copy in flight", false}};
    const QString copy = target + QStringLiteral("/qxacc.fd_");
    const QString half = target + QStringLiteral("/qxacc.fr_");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::copy(TDataInfomation::IniFileName(source), TDataInfomation::IniFileName(target)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/qxacc.fdb"), copy));
        QFile file(half);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a restore");
        file.close();
        ASSERT_TRUE(TDataInfomation::RecordKeptRebuildCopy(target, c.recordedKept));
        const QByteArray before = bytes(copy);
        ASSERT_NO_FATAL_FAILURE(holdRow2ByAGoneRun());

        messages.shown.clear();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        EXPECT_TRUE(messages.contains(kClearedText)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
        EXPECT_FALSE(QFile::exists(half));
        EXPECT_EQ(QFile::exists(copy), c.recordedKept);
        if (c.recordedKept) {
            EXPECT_EQ(bytes(copy), before);
            ASSERT_TRUE(QFile::remove(copy));
        }
    }
}

} // namespace
