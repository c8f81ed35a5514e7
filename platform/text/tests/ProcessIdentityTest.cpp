#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include "platform/text/ProcessIdentity.h"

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
    QString boot = QString::fromLatin1(firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"))).remove(u'-');
    qint64 pid = ::getpid();
    quint64 started = 0;
    ByHand()
    {
        const QByteArray stat = firstLine(QStringLiteral("/proc/self/stat"));
        started = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toULongLong();
    }
    QString text(qint64 p, quint64 s, const QString& b, const QString& m) const
    {
        return QStringLiteral("%1.%2.%3.%4").arg(m, b).arg(p).arg(s);
    }
};

TEST(ProcessIdentity, ThisProcessIsNamedByMachineBootPidAndStart)
{
    const ByHand self;
    if (self.machine.isEmpty())
        GTEST_SKIP() << "no /etc/machine-id here";
    EXPECT_EQ(ProcessIdentity::This().Text(), self.text(self.pid, self.started, self.boot, self.machine));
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
    const auto text = [](const QString& machine, const QString& boot, qint64 pid, quint64 started) {
        return QStringLiteral("%1.%2.%3.%4").arg(machine, boot).arg(pid).arg(started);
    };
    struct Case { const char* name; QString text; bool gone; };
    const Case cases[] = {
        {"this process", self.Text(), false},
        {"its pid, a process started at another time", text(self.Machine, self.Boot, self.Pid, self.Started + 1), true},
        {"its pid and start, of an earlier boot", text(self.Machine, otherBoot, self.Pid, self.Started), true},
        {"a process that has ended", text(self.Machine, self.Boot, endedPid, endedStart), true},
        {"another computer's, whatever its pid", text(QStringLiteral("othermachine"), otherBoot, endedPid, endedStart), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessIdentity read;
        ASSERT_TRUE(ProcessIdentity::FromText(c.text, read)) << c.text.toStdString();
        EXPECT_EQ(read.Text(), c.text);
        EXPECT_EQ(read.IsGone(), c.gone);
    }
}

TEST(ProcessIdentity, NamesOfNoProcessAreNotRead)
{
    const char* const texts[] = {
        "",
        "host:1234",                          // an earlier build's status stamp
        "host-1234-99",                       // an earlier build's claim file
        "m.0123abcd.0.5",                     // no process has pid 0
        "m.0123abcd.12.5.7",                  // a field too many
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
// in QX_IDENTITY_OF names a gone process.
TEST(ProcessIdentity, DISABLED_InANamespace)
{
    ProcessIdentity given;
    const bool read = ProcessIdentity::FromText(qEnvironmentVariable("QX_IDENTITY_OF"), given);
    std::printf("SELF %s GIVEN %d %d SELFGONE %d\n", ProcessIdentity::This().Text().toLatin1().constData(),
                read ? 1 : 0, read && given.IsGone() ? 1 : 0, ProcessIdentity::This().IsGone() ? 1 : 0);
    std::fflush(stdout);
}

// A process id given again to another process (each child the first process of a namespace of
// its own, so both have the same pid): the earlier one's name is proven gone by the later.
TEST(ProcessIdentity, APidGivenToAnotherProcessProvesTheFirstGone)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare";
    const auto runChild = [&](const QString& given) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_IDENTITY_OF"), given);
        child.setProcessEnvironment(env);
        child.start(unshare, {QStringLiteral("-r"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                              QStringLiteral("--mount-proc"), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                              QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_filter=ProcessIdentity.DISABLED_InANamespace")});
        EXPECT_TRUE(child.waitForFinished(-1));
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("SELF ");
        return at < 0 ? QList<QByteArray>() : out.mid(at, out.indexOf('\n', at) - at).split(' ');
    };
    const QList<QByteArray> first = runChild({});
    if (first.size() != 7)
        GTEST_SKIP() << "no private process-id namespace for this account here";
    const QList<QByteArray> second = runChild(QString::fromLatin1(first[1]));
    ASSERT_EQ(second.size(), 7);
    ProcessIdentity a, b;
    ASSERT_TRUE(ProcessIdentity::FromText(QString::fromLatin1(first[1]), a));
    ASSERT_TRUE(ProcessIdentity::FromText(QString::fromLatin1(second[1]), b));
    ASSERT_EQ(a.Pid, b.Pid); // the same pid, now another process's
    EXPECT_EQ(second[3], "1");  // the name was read
    EXPECT_EQ(second[4], "1");  // and its process proven gone
    EXPECT_EQ(second[6], "0");  // while the live one is not
}

} // namespace
