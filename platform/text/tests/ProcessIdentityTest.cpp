#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/ProcessNames.h"

namespace {

QByteArray firstLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray();
}

// This process as /proc and /etc tell it, read by hand.
struct ByHand
{
    QString machine = QString::fromLatin1(firstLine(QStringLiteral("/etc/machine-id")));
    QString host = QSysInfo::machineHostName().replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    QString boot = QString::fromLatin1(firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"))).remove(u'-');
    quint64 pidSpace = 0;
    qint64 pid = ::getpid();
    quint64 started = 0;
    ByHand()
    {
        const QByteArray stat = firstLine(QStringLiteral("/proc/self/stat"));
        started = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toULongLong();
        struct stat ns {};
        if (::stat("/proc/self/ns/pid", &ns) == 0)
            pidSpace = ns.st_ino;
    }
    QString text() const
    {
        return QStringLiteral("%1.%2.%3.%4.%5.%6").arg(machine, host, boot).arg(pidSpace).arg(pid).arg(started);
    }
};

TEST(ProcessIdentity, ThisProcessIsNamedByComputerBootNamespacePidAndStart)
{
    const ByHand self;
    if (self.machine.isEmpty() || self.host.isEmpty())
        GTEST_SKIP() << "no /etc/machine-id or computer name here";
    EXPECT_EQ(ProcessIdentity::This().Text(), self.text());
}

// Which names prove their process gone: only what this computer can judge.
TEST(ProcessIdentity, GoneOnlyWhenThisComputerCanProveIt)
{
    const ProcessIdentity self = ProcessIdentity::This();
    ASSERT_NE(self.Started, 0u);
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted(-1));
    const qint64 endedPid = ended.processId();
    const quint64 endedStart = ProcessStartTicks(endedPid);
    ASSERT_TRUE(ended.waitForFinished(-1));
    const QString otherBoot = QStringLiteral("0123456789abcdef0123456789abcdef");
    const auto text = [&](const QString& machine, const QString& host, const QString& boot, qint64 pid,
                          quint64 started) {
        return QStringLiteral("%1.%2.%3.%4.%5.%6").arg(machine, host, boot).arg(self.PidSpace).arg(pid).arg(started);
    };
    const auto earlierBuild = [](const QString& machine, const QString& boot, qint64 pid, quint64 started) {
        return QStringLiteral("%1.%2.%3.%4").arg(machine, boot).arg(pid).arg(started);
    };
    struct Case { const char* name; QString text; bool gone; bool running = false; };
    const Case cases[] = {
        {"this process", self.Text(), false, true},
        // Named as the previous build named it, even the live process is neither gone nor running.
        {"an earlier build's name of this process", earlierBuild(self.Machine, self.Boot, self.Pid, self.Started), false},
        {"its pid, a process started at another time", text(self.Machine, self.Host, self.Boot, self.Pid, self.Started + 1), true},
        {"its pid and start, of an earlier boot", text(self.Machine, self.Host, otherBoot, self.Pid, self.Started), true},
        {"a process that has ended", text(self.Machine, self.Host, self.Boot, endedPid, endedStart), true},
        {"this boot under another computer name (renamed since, or a name of its own namespace), ended",
         text(self.Machine, QStringLiteral("namebefore"), self.Boot, endedPid, endedStart), true},
        {"another computer's, whatever its pid", text(QStringLiteral("othermachine"), QStringLiteral("other"), otherBoot, endedPid, endedStart), false},
        {"this machine id, another computer name and boot (a computer cloned from one image)",
         text(self.Machine, QStringLiteral("clone"), otherBoot, endedPid, endedStart), false},
        {"an earlier build's name of a process that has ended", earlierBuild(self.Machine, self.Boot, endedPid, endedStart), false},
        {"an earlier build's name of an earlier boot", earlierBuild(self.Machine, otherBoot, self.Pid, self.Started), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessIdentity read;
        ASSERT_TRUE(ProcessIdentity::FromText(c.text, read)) << c.text.toStdString();
        if (c.text.count(u'.') == 5) {
            EXPECT_EQ(read.Text(), c.text);
        }
        EXPECT_EQ(read.IsGone(), c.gone);
        EXPECT_EQ(read.IsRunning(), c.running);
    }
}

// Two computers with one machine id: the operator is told once, naming the other computer, and
// not again for every name read.
TEST(ProcessIdentity, ASharedMachineIdIsToldOnce)
{
    QStringList told;
    ProcessIdentity::SetSharedMachineIdNotice([&](const QString& host) { told << host; });
    const ProcessIdentity self = ProcessIdentity::This();
    for (const char* host : {"clone1", "clone1", "clone2"}) {
        ProcessIdentity clone = self;
        clone.Host = QString::fromLatin1(host);
        clone.Boot = QStringLiteral("0123456789abcdef0123456789abcdef");
        EXPECT_FALSE(clone.IsGone());
        EXPECT_FALSE(clone.OfThisComputer());
    }
    EXPECT_FALSE(self.IsGone());
    ProcessIdentity::SetSharedMachineIdNotice({});
    EXPECT_EQ(told, QStringList{QStringLiteral("clone1")});
}

TEST(ProcessIdentity, NamesOfNoProcessAreNotRead)
{
    const char* const texts[] = {
        "",
        "host:1234",                          // an earlier build's status stamp
        "host-1234-99",                       // an earlier build's claim file
        "m.0123abcd.0.5",                     // no process has pid 0
        "m.0123abcd.12.5.7",                  // a field too many for an earlier build's, too few for this one's
        "m.h.0123abcd.9.12.5.7",              // a field too many
        "m-x.0123abcd.12.5",                  // a separator inside the computer's field
        "m.BOOT.12.5",                        // a boot id is lower-case hexadecimal
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ProcessIdentity read;
        EXPECT_FALSE(ProcessIdentity::FromText(QString::fromLatin1(text), read));
    }
}

// In a private process-id namespace: prints this process's name, and whether the name given
// in QX_IDENTITY_OF names a gone process; with QX_HOLD, then lives until its input ends.
TEST(ProcessIdentity, DISABLED_InANamespace)
{
    ProcessIdentity given;
    const bool read = ProcessIdentity::FromText(qEnvironmentVariable("QX_IDENTITY_OF"), given);
    std::printf("SELF %s GIVEN %d %d SELFGONE %d\n", ProcessIdentity::This().Text().toLatin1().constData(),
                read ? 1 : 0, read && given.IsGone() ? 1 : 0, ProcessIdentity::This().IsGone() ? 1 : 0);
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("QX_HOLD"))
        while (std::getchar() != EOF) {
        }
}

// A child that is the first process (pid 1) of a private process-id namespace, started with
// given as QX_IDENTITY_OF; with hold it lives until its input is closed.
struct NamespaceChild
{
    QProcess process;
    QList<QByteArray> line; // SELF <name> GIVEN <read> <gone> SELFGONE <gone>; empty without namespaces

    // The private process-id namespace, with its own /proc, unless other unshare options are given.
    NamespaceChild(const QString& given, bool hold,
                   const QStringList& spaces = {QStringLiteral("-r"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                QStringLiteral("--mount-proc")})
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_IDENTITY_OF"), given);
        if (hold)
            env.insert(QStringLiteral("QX_HOLD"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(unshare, spaces + QStringList{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                                                    QStringLiteral("--gtest_also_run_disabled_tests"),
                                                    QStringLiteral("--gtest_filter=ProcessIdentity.DISABLED_InANamespace")});
        QByteArray out;
        const auto told = [&] {
            const qsizetype at = out.indexOf("SELF ");
            return at >= 0 && out.indexOf('\n', at) > at;
        };
        while (!told() && process.waitForReadyRead(-1))
            out += process.readAllStandardOutput();
        if (!told())
            return;
        const qsizetype at = out.indexOf("SELF ");
        line = out.mid(at, out.indexOf('\n', at) - at).split(' ');
        if (line.size() != 7)
            line.clear();
    }
    void end()
    {
        process.closeWriteChannel();
        process.waitForFinished(-1);
    }
    ~NamespaceChild() { end(); }
};

// A run in a private process-id namespace (pid 1 there) judged from outside: its id means
// another process here, so it is kept while it lives; once it has ended, the first namespace,
// which sees every process, finds none started at its time. From another private namespace,
// where pid 1 is someone else, it is never proven gone.
TEST(ProcessIdentity, ARunInAnotherNamespaceIsNotJudgedByItsPid)
{
    NamespaceChild live({}, true);
    if (live.line.isEmpty())
        GTEST_SKIP() << "no private process-id namespace for this account here";
    ProcessIdentity run;
    ASSERT_TRUE(ProcessIdentity::FromText(QString::fromLatin1(live.line[1]), run));
    EXPECT_EQ(run.Pid, 1);
    EXPECT_NE(run.PidSpace, ProcessIdentity::This().PidSpace);
    EXPECT_FALSE(run.IsGone()); // live: this namespace's pid 1 is another process
    {
        NamespaceChild judge(QString::fromLatin1(live.line[1]), false);
        ASSERT_FALSE(judge.line.isEmpty());
        EXPECT_EQ(judge.line[3], "1"); // the name was read
        EXPECT_EQ(judge.line[4], "0"); // and is not judged by that namespace's own pid 1
        EXPECT_EQ(judge.line[6], "0"); // while its own name is live
    }

    live.end();
    // Ended: proven from the first namespace, unless another process started in the same clock
    // tick (then it cannot be told from it, and is kept).
    ProcessIdentity ended = run;
    for (int tries = 1; tries < 5 && AnyProcessStartedAt(ended.Started); ++tries) {
        // Often this test's own process: a run started again is told apart by its time.
        NamespaceChild again({}, true);
        ASSERT_FALSE(again.line.isEmpty());
        ASSERT_TRUE(ProcessIdentity::FromText(QString::fromLatin1(again.line[1]), ended));
        again.end();
    }
    const bool sameTickSeen = AnyProcessStartedAt(ended.Started);
    const bool gone = ended.IsGone();
    if (!EveryProcessSeen()) {
        EXPECT_FALSE(gone);
    } else if (!sameTickSeen) {
        EXPECT_TRUE(gone) << "kept though no process started at its time";
    }
}

// A judge that cannot read this computer's boot id (/proc mounted with subset=pid hides it; here
// an empty file is mounted over it) cannot tell an earlier boot from this one: every name is
// "cannot judge" to it, this live process's above all. A run in a time namespace of its own,
// whose clock since the boot is moved, reads every start time moved as well: the start it names
// is the computer's, so it is judged live from outside and judges this live process so too.
TEST(ProcessIdentity, AJudgeWithoutABootIdOrInItsOwnTimeNamespaceFindsALiveRunNotGone)
{
    const ProcessNames names(ProcessIdentity::This());
    const QStringList withoutBootId = {QStringLiteral("-r"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("mount --bind /dev/null /proc/sys/kernel/random/boot_id && exec \"$0\" \"$@\"")};
    const QStringList ownClock = {QStringLiteral("-r"), QStringLiteral("--time"), QStringLiteral("--boottime"),
                                  QStringLiteral("100000")};
    struct Case { const char* name; QStringList spaces; QString given; };
    const Case cases[] = {
        {"without a boot id, this live process", withoutBootId, names.Live.Text()},
        {"without a boot id, this pid started later", withoutBootId, names.LaterStart.Text()},
        {"in its own time namespace, this live process", ownClock, names.Live.Text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamespaceChild judge(c.given, true, c.spaces);
        if (judge.line.isEmpty())
            GTEST_SKIP() << "no namespaces of this account's own here";
        EXPECT_EQ(judge.line[3], "1"); // the name was read
        EXPECT_EQ(judge.line[4], "0"); // and not judged gone
        EXPECT_EQ(judge.line[6], "0"); // nor the judge's own name
        // The live judge, seen from here: a name without a boot id is not even read.
        ProcessIdentity run;
        const bool read = ProcessIdentity::FromText(QString::fromLatin1(judge.line[1]), run);
        EXPECT_EQ(read, c.spaces == ownClock);
        EXPECT_FALSE(read && run.IsGone());
    }
}

// Under /proc mounted with hidepid=2 another account's process is hidden: its /proc entry cannot
// be read (it seems absent), but it still runs, and only "no such process" proves one gone.
// Prints "HIDDEN <live one judged gone> <ended one judged gone>".
TEST(ProcessIdentity, DISABLED_JudgedUnderHidepid)
{
    ProcessIdentity hidden = ProcessIdentity::This();
    hidden.Pid = 1; // the namespace's first process, root's
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ended.waitForStarted(-1);
    ProcessIdentity gone = ProcessIdentity::This();
    gone.Pid = ended.processId();
    gone.Started = ProcessStartTicks(gone.Pid);
    ended.waitForFinished(-1);
    std::printf("HIDDEN %d %d %d\n", ProcessStartTicks(1) == 0 ? 1 : 0, hidden.IsGone() ? 1 : 0, gone.IsGone() ? 1 : 0);
    std::fflush(stdout);
}

TEST(ProcessIdentity, AProcessHiddenByHidepidIsNotProvenGone)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "another account's process needs root and setpriv";
    // The first process of a private namespace (root's sh) mounts its /proc hidden and lets
    // another account judge it; sh does not end before its child does.
    QProcess child;
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                 QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t proc -o hidepid=2 proc /proc || exit 90;"
                                " setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\""
                                " --gtest_also_run_disabled_tests --gtest_filter=ProcessIdentity.DISABLED_JudgedUnderHidepid;"
                                " exit $?"),
                 QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("HIDDEN ");
    if (child.exitCode() == 90 || at < 0)
        GTEST_SKIP() << "no hidden /proc here: " << out.toStdString() << child.readAllStandardError().toStdString();
    const QList<QByteArray> line = out.mid(at, out.indexOf('\n', at) - at).split(' ');
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line[1], "1"); // hidden indeed
    EXPECT_EQ(line[2], "0"); // the live one kept
    EXPECT_EQ(line[3], "1"); // the ended one proven gone
}

// From the first namespace under /proc mounted with hidepid=2, another account's live run in a
// namespace of its own is hidden from the judge: no process seen started at its time proves
// nothing, since the processes it cannot see (root's first process among them) may hold it.
TEST(ProcessIdentity, AHiddenRunOfAnotherNamespaceIsNotProvenGoneByItsStartTime)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "another account's judge needs root and setpriv";
    NamespaceChild live({}, true);
    if (live.line.isEmpty())
        GTEST_SKIP() << "no private process-id namespace here";
    const QStringList hiddenFromNobody = {
        QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("mount -t proc -o hidepid=2 proc /proc || exit 90;"
                       " exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"")};
    NamespaceChild judge(QString::fromLatin1(live.line[1]), false, hiddenFromNobody);
    if (judge.line.isEmpty())
        GTEST_SKIP() << "no hidden /proc in the first namespace here";
    EXPECT_EQ(judge.line[3], "1"); // the name was read
    EXPECT_EQ(judge.line[4], "0"); // and the live run not judged gone
}

} // namespace
