/*
 * Builds script paths from the source folder compiled in as QX_SOURCE_DIR and reads env files into
 * a map.
 */
#include "tools/e2e/DemoScripts.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

QString DemoScript(const char* name)
{
    return QDir(QStringLiteral(QX_SOURCE_DIR)).filePath(QStringLiteral("scripts/") + QLatin1String(name));
}

QMap<QString, QString> ReadEnvFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    QMap<QString, QString> env;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Splits at the first '=' only: "A=b=c" gives A the value "b=c". A repeated key keeps its
        // last value.
        if (eq > 0)
            env[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
    }
    return env;
}
