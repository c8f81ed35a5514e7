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
#include "tools/testsupport/ResourceLimits.h"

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
