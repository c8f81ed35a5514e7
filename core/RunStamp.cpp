#include "core/RunStamp.h"

#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "platform/text/ProcessIdentity.h"

QString ThisRunStamp()
{
    return ProcessIdentity::This().Text();
}

bool RunStampEnded(const QString& stamp)
{
    ProcessIdentity process;
    if (ProcessIdentity::FromText(stamp, process))
        return process.IsGone();
    const qsizetype colon = stamp.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || stamp.left(colon) != QSysInfo::machineHostName())
        return false;
    const pid_t pid = stamp.mid(colon + 1).toInt();
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}
