#pragma once
// A work folder of this run: made with mkdtemp (mode 0700) inside the environment's
// temporary folder, so work files never sit under fixed names in a folder others share,
// and removed with everything in it when the object ends.

#include <QString>
#include <QTemporaryDir>

class WorkFolder
{
public:
    WorkFolder();
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
