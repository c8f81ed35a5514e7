#pragma once
// A work folder of this run: made (mode 0700) inside the environment's temporary folder, so work
// files never sit under fixed names in a folder others share, and removed with everything in it
// when the object ends. The run holds a locked file in it, naming the run's process, for as long
// as it lives; the folder takes its name (qxwork-*) only once that file is held, so a cleaner
// never sees it unheld while its run lives. The folder of a run proven gone is removed when the
// next work folder is made, or the data selection starts.

#include <QString>

class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool IsValid() const { return m_hold >= 0; }
    QString Path() const { return m_path; }
    QString FilePath(const QString& name) const;

    // Removes the work folders in the temporary folder whose run is gone: this account's own
    // folders whose held file nobody holds and names a process this computer proves gone. Where
    // locks are not shared between computers a free lock proves nothing, so another computer's
    // folder is never removed from here; such folders, and those whose run cannot be judged, are
    // named once in the error log.
    static void RemoveEnded();

private:
    QString m_path;
    int m_hold = -1;
};
