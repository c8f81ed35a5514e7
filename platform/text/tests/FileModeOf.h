#pragma once
// For tests of what the program makes on disk: the permission bits (with set-id and sticky) of
// the name itself, a link not followed; 07777 when the name cannot be read, which no expected
// mode equals.

#include <sys/stat.h>

#include <QFile>
#include <QString>

inline int FileModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : 07777;
}
