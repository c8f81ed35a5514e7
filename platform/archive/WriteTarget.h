#pragma once
// A file the archive and cipher routines write: through a temporary file that commit renames
// into place, so a failure leaves nothing behind. The first refused step keeps the system's
// reason (a full disk: ENOSPC), so that a full disk is never told as a bad file; the full-disk
// test seam refuses its opening.

#include <QSaveFile>
#include <QString>

#include <cerrno>

class WriteTarget
{
public:
    // writeError, when given, says at the end why a step was refused, or 0.
    WriteTarget(const QString& path, int* writeError) : m_file(path), m_report(writeError) {}
    ~WriteTarget()
    {
        if (m_report)
            *m_report = m_error;
    }
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    bool open();
    bool write(const char* data, qint64 size) { return checked([&] { return m_file.write(data, size) == size; }); }
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    bool commit() { return checked([&] { return m_file.commit(); }); }
    // The file, for a writer of its own (an encoder) whose steps go through checked.
    QIODevice& device() { return m_file; }

    // Runs a step that writes the file; when it fails, the system's reason is kept.
    template <class Step>
    bool checked(Step step)
    {
        errno = 0;
        const bool done = step();
        if (!done && m_error == 0)
            m_error = errno != 0 ? errno : EIO;
        return done;
    }

private:
    QSaveFile m_file;
    int* m_report;
    int m_error = 0;
};
