#include "platform/text/ProcessStart.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

quint64 ProcessStartTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command's name, in brackets, may hold any character: the fields follow its last ')'.
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // After the name: state is field 3 of the line, the start time field 22.
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}
