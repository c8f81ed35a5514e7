#include "print/PgvErrorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "platform/text/Cp932.h"
#include "platform/text/FileUtil.h"
#include "platform/win/PathUtil.h"
#include "print/PgvFunctions.h"

QString PgvErrorLogPath()
{
    return PathUtil::Join(GetSpecialFolderPath(kCsidlPersonal), QStringLiteral("Pagivent_Error.log"));
}

void PutErrorLog(const QString& message)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss")) + QStringLiteral("  ")
                         + message;
    const QString path = PgvErrorLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = Cp932::FromUnicode(line + QStringLiteral("\r\n"));
    // The log is the engine's last resort: when it cannot be written (nor through a link) the
    // line goes to the Qt log rather than being lost.
    if (AppendToOwnFile(path, bytes, true) != 0)
        qWarning().noquote() << "cannot append to" << path << ":" << line;
}

void PutErrorLog(const QString& tag, const QString& text)
{
    PutErrorLog(tag + QLatin1Char(':') + text);
}
