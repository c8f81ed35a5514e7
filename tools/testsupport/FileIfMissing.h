#pragma once
// For tests that name a data set's information file: the fixture's sets have none of their
// own, so one is made where the test needs it.

#include <QFile>
#include <QString>

// Makes a small file at path when there is none; false when it cannot be made.
inline bool MakeFileIfMissing(const QString& path)
{
    if (QFile::exists(path))
        return true;
    QFile made(path);
    return made.open(QIODevice::WriteOnly) && made.write("[Data]\r\n") > 0;
}
