#pragma once
// Reading back what a test saved: the raw bytes and their text.

#include <ostream>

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
