#include "tools/testsupport/BrokenLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <stdexcept>

#include "platform/text/Cp932.h"

BrokenLibrary::BrokenLibrary(const QString& soname, const QString& standIn)
    : m_soname(soname)
    , m_path(m_dir.filePath(soname))
{
    if (!standIn.isEmpty()) {
        if (!m_dir.isValid() || !QFile::copy(standIn, m_path))
            throw std::runtime_error("cannot copy the stand-in library");
        return;
    }
    QFile f(m_path);
    const QByteArray text = "This file stands where a shared library is looked for, and it is no library at all.\n";
    if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("cannot write the broken library");
}

QProcessEnvironment BrokenLibrary::Environment(QProcessEnvironment env) const
{
    const QString before = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    // An empty old value gets no colon, as the loader would read the empty entry after it as the
    // current directory.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), before.isEmpty() ? m_dir.path() : m_dir.path() + u':' + before);
    return env;
}

QString SonameIn(const QString& sonames, const QString& stem)
{
    // Entries are not trimmed and the first match wins: "libcurl.so.4,libzip.so.5" with "libzip."
    // gives "libzip.so.5".
    for (const QString& soname : sonames.split(u','))
        if (soname.startsWith(stem))
            return soname;
    return {};
}

bool RunChildTest(const BrokenLibrary& library, const QString& test)
{
    QProcessEnvironment env = library.Environment();
    env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QX_BROKEN_LIBRARY"), library.Soname());
    env.insert(QStringLiteral("QX_BROKEN_PATH"), library.Path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {QStringLiteral("--gtest_filter=") + test});
    const bool ended = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    std::fprintf(stderr, "%s", output.constData());
    if (!ended)
        child.kill();
    // A filter that matches no test also exits with 0, so the summary must show that exactly one
    // test passed.
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && output.contains("[  PASSED  ] 1 test.");
}

QString BrokenLibraryNamed()
{
    return QStringLiteral("ライブラリ %1 を読み込めませんでした（%2: ")
        .arg(qEnvironmentVariable("QX_BROKEN_LIBRARY"), qEnvironmentVariable("QX_BROKEN_PATH"));
}

QString WaitForLogText(const QString& logFile, const QString& needle)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Opened afresh each round, since the file may not exist yet or may still be growing.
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
