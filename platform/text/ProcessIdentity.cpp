#include "platform/text/ProcessIdentity.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Letters, digits and "_" only: the separators of Text() never occur in a field.
QString fieldText(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return text;
}

QString thisMachine()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return fieldText(id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id));
}

// Never empty: an empty field is what a name an earlier build wrote reads as.
QString thisHost()
{
    const QString host = fieldText(QSysInfo::machineHostName());
    return host.isEmpty() ? QStringLiteral("_") : host;
}

quint64 thisPidSpace()
{
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? quint64(st.st_ino) : 0;
}

QString thisBoot()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!boot.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(boot.readAll().trimmed()).remove(QLatin1Char('-'));
}

// Whether the process of that id in this namespace is proven gone: no process has the id, or the
// one that has it started at another time. A process that exists but whose /proc entry cannot be
// read (another account's, /proc mounted with hidepid) proves nothing.
bool processEnded(qint64 pid, quint64 started)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    const quint64 now = ProcessStartTicks(pid);
    return now != 0 && now != started;
}

// The first process-id namespace, the one every process of the computer is seen from (the
// kernel's fixed inode for it).
constexpr quint64 kInitialPidSpace = 0xEFFFFFFCu;

// Whether no process of this computer started at that time, as seen from the first namespace,
// where a process of any namespace has an id too. Only where every process can be seen: /proc
// mounted with hidepid hides another account's processes, and the first process (root's) is
// seen only where nothing is hidden from this one.
bool noProcessStartedAt(quint64 started)
{
    if (ProcessStartTicks(1) == 0)
        return false;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && ProcessStartTicks(pid) == started)
            return false;
    }
    return true;
}

struct SharedMachineIdNotice
{
    std::mutex mutex;
    std::function<void(const QString&)> notice;
    bool told = false;
};

SharedMachineIdNotice& sharedMachineIdNotice()
{
    static SharedMachineIdNotice n;
    return n;
}

void tellSharedMachineId(const QString& otherHost)
{
    std::function<void(const QString&)> notice;
    {
        SharedMachineIdNotice& n = sharedMachineIdNotice();
        const std::lock_guard<std::mutex> hold(n.mutex);
        if (n.told || !n.notice)
            return;
        n.told = true;
        notice = n.notice;
    }
    notice(otherHost);
}

// How far this process's clock since the boot is moved from the computer's (a time namespace of
// its own, as `unshare --time --boottime` makes), in clock ticks; false when that cannot be told
// in whole ticks. /proc gives a process's start in the clock of the one reading it, so without
// this two namespaces would read one process's start as two times.
bool bootClockOffset(qint64& ticks)
{
    static const auto offset = [] {
        std::pair<bool, qint64> result{true, 0};
        QFile offsets(QStringLiteral("/proc/self/timens_offsets"));
        if (!offsets.open(QIODevice::ReadOnly))
            return result; // a kernel without time namespaces
        const qint64 perSecond = ::sysconf(_SC_CLK_TCK);
        for (const QByteArray& line : offsets.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 3 || fields[0] != "boottime")
                continue;
            const qint64 seconds = fields[1].toLongLong();
            const qint64 nanoseconds = fields[2].toLongLong();
            const qint64 tick = 1000000000 / perSecond;
            result = {perSecond > 0 && nanoseconds % tick == 0, seconds * perSecond + nanoseconds / tick};
        }
        return result;
    }();
    ticks = offset.second;
    return offset.first;
}

} // namespace

quint64 ProcessStartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // The command's name, in brackets, may hold any character: the fields follow its last ')'.
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // After the name: state is field 3 of the line, the start time field 22.
    const qint64 seen = fields.size() > 19 ? fields[19].toLongLong() : 0;
    qint64 offset = 0;
    if (seen <= 0 || !bootClockOffset(offset) || seen - offset <= 0)
        return 0;
    return quint64(seen - offset); // in the computer's clock, whatever namespace reads it
}

ProcessIdentity ProcessIdentity::This()
{
    ProcessIdentity self;
    self.Machine = thisMachine();
    self.Host = thisHost();
    self.Boot = thisBoot();
    self.PidSpace = thisPidSpace();
    self.Pid = ::getpid();
    self.Started = ProcessStartTicks(self.Pid);
    return self;
}

bool ProcessIdentity::FromText(const QString& text, ProcessIdentity& identity)
{
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z0-9_]+)\\.([A-Za-z0-9_]*)\\.([0-9a-f]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"));
    static const QRegularExpression earlier(QStringLiteral("^([A-Za-z0-9_]+)\\.([0-9a-f]+)\\.([0-9]+)\\.([0-9]+)$"));
    identity = ProcessIdentity();
    if (const QRegularExpressionMatch m = form.match(text); m.hasMatch()) {
        identity.Machine = m.captured(1);
        identity.Host = m.captured(2);
        identity.Boot = m.captured(3);
        identity.PidSpace = m.captured(4).toULongLong();
        identity.Pid = m.captured(5).toLongLong();
        identity.Started = m.captured(6).toULongLong();
    } else if (const QRegularExpressionMatch e = earlier.match(text); e.hasMatch()) {
        identity.Machine = e.captured(1);
        identity.Boot = e.captured(2);
        identity.Pid = e.captured(3).toLongLong();
        identity.Started = e.captured(4).toULongLong();
    }
    return identity.Pid > 0;
}

QString ProcessIdentity::Text() const
{
    return QStringLiteral("%1.%2.%3.%4.%5.%6").arg(Machine, Host, Boot).arg(PidSpace).arg(Pid).arg(Started);
}

bool ProcessIdentity::OfThisComputer() const
{
    if (Machine != thisMachine())
        return false;
    if (Boot == thisBoot())
        return true;
    return !Host.isEmpty() && ComputerOf(Machine, Host) == Computer::This;
}

ProcessIdentity::Computer ProcessIdentity::ComputerOf(const QString& machine, const QString& host)
{
    if (machine != thisMachine())
        return Computer::Other;
    if (host == thisHost())
        return Computer::This;
    tellSharedMachineId(host);
    return Computer::SameMachineId;
}

bool ProcessIdentity::IsGone() const
{
    if (Host.isEmpty() || !OfThisComputer() || !CanBeJudged())
        return false;
    if (Boot != thisBoot())
        return true;
    const quint64 space = thisPidSpace();
    if (space != 0 && PidSpace == space)
        return processEnded(Pid, Started);
    // A process of another namespace: its id there means nothing here, but from the first
    // namespace it is seen under an id of that one, with the same start time.
    return space == kInitialPidSpace && PidSpace != 0 && noProcessStartedAt(Started);
}

bool ProcessIdentity::IsRunning() const
{
    if (Host.isEmpty() || Machine != thisMachine() || Boot != thisBoot() || !CanBeJudged())
        return false;
    const quint64 space = thisPidSpace();
    return space != 0 && PidSpace == space && ProcessStartTicks(Pid) == Started;
}

bool ProcessIdentity::CanBeJudged() const
{
    return !Boot.isEmpty() && Started != 0 && !thisBoot().isEmpty();
}

void ProcessIdentity::SetSharedMachineIdNotice(std::function<void(const QString& otherHost)> notice)
{
    SharedMachineIdNotice& n = sharedMachineIdNotice();
    const std::lock_guard<std::mutex> hold(n.mutex);
    n.notice = std::move(notice);
    n.told = false;
}
