#include "core/RunStamp.h"

#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

QString ThisRunStamp()
{
    return QSysInfo::machineHostName() + QLatin1Char(':') + QString::number(::getpid());
}

bool RunStampEnded(const QString& stamp)
{
    const qsizetype colon = stamp.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || stamp.left(colon) != QSysInfo::machineHostName())
        return false;
    const pid_t pid = stamp.mid(colon + 1).toInt();
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}
