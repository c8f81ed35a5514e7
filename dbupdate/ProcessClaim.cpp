#include "dbupdate/ProcessClaim.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/text/ProcessStart.h"

namespace {

QString thisComputer()
{
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QStringLiteral("localhost");
}

// A claimant's file named for the claim: its computer, process id and start time; false for
// any other name.
bool parse(const QString& entry, const QString& prefix, QString& host, qint64& pid, quint64& started)
{
    if (!entry.startsWith(prefix))
        return false;
    const QStringList parts = entry.mid(prefix.size()).split(QLatin1Char('-'));
    if (parts.size() < 3)
        return false;
    bool pidOk = false;
    bool startOk = false;
    pid = parts[parts.size() - 2].toLongLong(&pidOk);
    started = parts.last().toULongLong(&startOk);
    host = parts.mid(0, parts.size() - 2).join(QLatin1Char('-'));
    return pidOk && startOk && pid > 0;
}

} // namespace

ProcessClaim::~ProcessClaim()
{
    if (m_folderFd < 0)
        return;
    ::unlinkat(m_folderFd, m_own.constData(), 0);
    ::close(m_folderFd);
}

QString ProcessClaim::FileName(const QString& name, const QString& host, qint64 pid, quint64 started)
{
    return QStringLiteral("%1.%2-%3-%4").arg(name, host).arg(pid).arg(started);
}

ProcessClaim::Outcome ProcessClaim::Take(int folderFd, const QString& name, QString& holder)
{
    const QString host = thisComputer();
    const qint64 self = ::getpid();
    const QByteArray own = QFile::encodeName(FileName(name, host, self, ProcessStartTicks(self)));
    const int fd = ::openat(folderFd, own.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome::Failed;
    ::close(fd);
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listFd >= 0)
            ::close(listFd);
        ::unlinkat(folderFd, own.constData(), 0);
        errno = error;
        return Outcome::Failed;
    }
    // Every claimant's file that stood while this one was made is read below.
    const QString prefix = name + QLatin1Char('.');
    holder.clear();
    while (const dirent* entry = ::readdir(dir)) {
        const QString other = QFile::decodeName(entry->d_name);
        QString otherHost;
        qint64 pid = 0;
        quint64 started = 0;
        if (QFile::encodeName(other) == own || !parse(other, prefix, otherHost, pid, started))
            continue;
        if (otherHost == host && ProcessStartTicks(pid) != started)
            ::unlinkat(folderFd, entry->d_name, 0); // its process is gone
        else if (holder.isEmpty())
            holder = other;
    }
    ::closedir(dir);
    if (!holder.isEmpty()) {
        ::unlinkat(folderFd, own.constData(), 0);
        return Outcome::Held;
    }
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0) { // it could not be removed at the end
        const int error = errno;
        ::unlinkat(folderFd, own.constData(), 0);
        errno = error;
        return Outcome::Failed;
    }
    m_own = own;
    return Outcome::Taken;
}
