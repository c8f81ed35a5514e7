#pragma once
// Reading back what a test saved: the raw bytes and their text; and a file-size limit
// that makes writing fail half-way, as a full disk does.

#include <csignal>
#include <functional>
#include <ostream>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/xml/TXmlSaveDoc.h"
#include "platform/text/Cp932.h"

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QByteArray ReadAllBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Saves the document into a fresh folder and returns the file decoded from Shift_JIS.
inline QString SavedText(TXmlSaveDoc& doc)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.SaveToFile(path);
    return Cp932::ToUnicode(ReadAllBytes(path));
}

// Runs f with the process's file-size limit set to bytes (SIGXFSZ ignored, so a write
// beyond it fails with EFBIG), for root too.
inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& f)
{
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    f();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}
