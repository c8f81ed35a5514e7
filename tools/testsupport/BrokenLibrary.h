#pragma once
// A file named as a shared library that is no library (text, longer than an ELF header), in
// a folder of its own that a child process searches first for its libraries: the dynamic
// loader refuses it with its own reason, as it would a damaged or foreign file.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class BrokenLibrary
{
public:
    // soname: the name the program loads the library by ("libcurl.so.4").
    explicit BrokenLibrary(const QString& soname);

    // The file that stands where the library is looked for first.
    const QString& Path() const { return m_path; }
    // env with the folder first on LD_LIBRARY_PATH.
    QProcessEnvironment Environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The text of a Shift_JIS log file once it contains `needle`, or an empty text when a minute
// passed first.
QString WaitForLogText(const QString& logFile, const QString& needle);
