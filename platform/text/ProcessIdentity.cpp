#include "platform/text/ProcessIdentity.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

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

QString thisBoot()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!boot.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(boot.readAll().trimmed()).remove(QLatin1Char('-'));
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
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

ProcessIdentity ProcessIdentity::This()
{
    ProcessIdentity self;
    self.Machine = thisMachine();
    self.Boot = thisBoot();
    self.Pid = ::getpid();
    self.Started = ProcessStartTicks(self.Pid);
    return self;
}

bool ProcessIdentity::FromText(const QString& text, ProcessIdentity& identity)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9_]+)\\.([0-9a-f]+)\\.([0-9]+)\\.([0-9]+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    identity.Machine = m.captured(1);
    identity.Boot = m.captured(2);
    identity.Pid = m.captured(3).toLongLong();
    identity.Started = m.captured(4).toULongLong();
    return identity.Pid > 0;
}

QString ProcessIdentity::Text() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(Machine, Boot).arg(Pid).arg(Started);
}

bool ProcessIdentity::OfThisComputer() const
{
    return Machine == thisMachine();
}

bool ProcessIdentity::IsGone() const
{
    if (!OfThisComputer())
        return false;
    if (Boot != thisBoot())
        return true;
    return ProcessStartTicks(Pid) != Started;
}
