#pragma once
// Puts a data folder made elsewhere in the place of a live one so that a failure at any
// point leaves the live folder as it was: the new content is built in a staging folder
// beside the target, the target is renamed aside, the staging folder renamed in, and only
// then the old content removed; the old folder is renamed back when the swap fails.

#include <QString>
#include <QTemporaryDir>

class DataFolderReplace
{
public:
    // A staging folder (mode 0700) in the target's parent folder, which is made when missing.
    explicit DataFolderReplace(const QString& target);
    bool IsValid() const { return m_staging.isValid(); }
    QString StagingPath() const { return m_staging.path(); }
    // Swaps the staging folder in. False (target unchanged) when a rename fails.
    bool Commit();

private:
    QString m_target;
    QTemporaryDir m_staging;
};
