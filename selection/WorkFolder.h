#pragma once
// A work folder of this run: made with mkdtemp (mode 0700) inside the environment's
// temporary folder, so work files never sit under fixed names in a folder others share,
// and removed with everything in it when the object ends. The run holds a locked file in it
// (MakeLockedTempFileAt) for as long as it lives, so that the folder of a killed run is told
// from a live one's and removed when the next work folder is made, or the data selection starts.

#include <QString>
#include <QTemporaryDir>

class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool IsValid() const { return m_dir.isValid() && m_hold >= 0; }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // Removes the work folders in the temporary folder whose run is gone: this account's own
    // folders whose held file nobody holds. A folder without one (its run was killed between
    // making it and its file) cannot be told from one being made: it is left and named in the
    // error log.
    static void RemoveEnded();

private:
    QTemporaryDir m_dir;
    int m_hold = -1;
};
