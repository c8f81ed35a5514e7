#include "ServerEnv.h"

#include <QFile>
#include <QtGlobal>

bool ServerEnv::Load()
{
    QFile file(qEnvironmentVariable("QX_TEST_SERVER_ENV"));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("QX_FB_HOST=")))
            host = value;
        else if (line.startsWith(QLatin1String("QX_FB_USER=")))
            user = value;
        else if (line.startsWith(QLatin1String("QX_FB_PASSWORD=")))
            password = value;
    }
    return !host.isEmpty() && !user.isEmpty();
}
