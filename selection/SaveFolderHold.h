#pragma once
// The hold a save keeps on the folder it saves into, and the clean-up of what killed saves
// left there: their backups under the hidden work name (".qxacc-XXXXXX.fbk"), empty or whole.
// Every save into the folder holds it shared for its whole run; the clean-up runs only when
// the folder can be held exclusively, so it never takes the work file of a live save.

#include <QString>

class SaveFolderHold
{
public:
    // Holds the folder; removes the work files of ended saves first when no save holds it. When
    // another save keeps it alone past a short bound (stopped in its clean-up), goes on unheld.
    explicit SaveFolderHold(const QString& folder);
    ~SaveFolderHold();
    SaveFolderHold(const SaveFolderHold&) = delete;
    SaveFolderHold& operator=(const SaveFolderHold&) = delete;

    // The name pattern of a save's work file in the folder.
    static QString WorkFilePattern() { return QStringLiteral(".qxacc-XXXXXX.fbk"); }

private:
    // Takes the folder shared within a short bound: 0, EWOULDBLOCK when another save held it
    // alone all that while, or the error that refused the lock.
    int holdShared();
    void removeEndedWork(const QString& folder);

    int m_fd = -1;
};
