#pragma once
// A file named as a shared library that is no library (text, longer than an ELF header), in
// a folder of its own that a child process searches first for its libraries: the dynamic
// loader refuses it with its own reason, as it would a damaged or foreign file. Or a copy of
// another library under that name, which loads and lacks the functions asked of it.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class BrokenLibrary
{
public:
    // soname: the name the program loads the library by ("libcurl.so.4"); standIn: the
    // library copied under that name, none for the text file.
    explicit BrokenLibrary(const QString& soname, const QString& standIn = {});

    const QString& Soname() const { return m_soname; }
    // The file that stands where the library is looked for first.
    const QString& Path() const { return m_path; }
    // env with the folder first on LD_LIBRARY_PATH.
    QProcessEnvironment Environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

private:
    QTemporaryDir m_dir;
    QString m_soname;
    QString m_path;
};

// The soname of a comma-separated list (as the build gives QX_ON_DEMAND_SONAMES) that starts
// with stem ("libzip."); empty when none does.
QString SonameIn(const QString& sonames, const QString& stem);

// Runs the test "Suite.Name" of this test program in a child process that finds the broken
// library first (a library path is given to a process only as it starts), with
// QX_CRASH_CHILD set (IsCrashChild) and the library's name and file in QX_BROKEN_LIBRARY
// and QX_BROKEN_PATH; true when it ran and passed. Its output goes to the error output.
bool RunChildTest(const BrokenLibrary& library, const QString& test);

// In that child: the start of a failure that names the broken library with the loader's
// reason, "ライブラリ <name> を読み込めませんでした（<file>: ".
QString BrokenLibraryNamed();

// The text of a Shift_JIS log file once it contains `needle`, or an empty text when a minute
// passed first.
QString WaitForLogText(const QString& logFile, const QString& needle);
