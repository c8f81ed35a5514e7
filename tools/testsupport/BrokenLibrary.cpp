#include "tools/testsupport/BrokenLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

#include "platform/text/Cp932.h"

BrokenLibrary::BrokenLibrary(const QString& soname)
    : m_path(m_dir.filePath(soname))
{
    QFile f(m_path);
    const QByteArray text = "This file stands where a shared library is looked for, and it is no library at all.\n";
    if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("cannot write the broken library");
}

QProcessEnvironment BrokenLibrary::Environment(QProcessEnvironment env) const
{
    const QString before = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), before.isEmpty() ? m_dir.path() : m_dir.path() + u':' + before);
    return env;
}

QString WaitForLogText(const QString& logFile, const QString& needle)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QFile f(logFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QString text = Cp932::ToUnicode(f.readAll());
            if (text.contains(needle))
                return text;
        }
        QThread::msleep(100);
    }
    return {};
}
