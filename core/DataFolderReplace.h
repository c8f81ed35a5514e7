#pragma once
// Puts a data folder made elsewhere in the place of a live one so that a failure at any
// point leaves the live folder as it was: the new content is built in a staging folder
// beside the target and exchanged with the target in one step where the file system
// offers that; elsewhere the target is renamed aside and the staging folder renamed in.
// Only then is the old content removed; the old folder is renamed back when the swap fails.
// A swap cut off between its two renames (the target gone, ".NAME-old-*" beside it) is put
// back by RepairCutSwap, which the catalogue read calls. The staging folder is locked
// (flock on the folder) while its run lives, and its run is named beside it (".NAME-new-*.run",
// made exclusively), which other computers of a network file system go by: one left behind by
// a run that is gone, before or after its exchange (".NAME-new-*", a whole copy of a data set
// either way), is removed by the catalogue read too; one of another computer's run stays.
// A swap whose catalogue row is written after it leaves a mark (".NAME-cat-*", locked while
// its run lives) from just before the exchange until CatalogueWritten: the catalogue read
// takes the marks of runs that are gone, and brings those rows to what their folders hold,
// whichever content (old or new) the cut left there.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DataFolderReplace
{
public:
    // A staging folder (mode 0700) in the target's parent folder, which is made when missing.
    explicit DataFolderReplace(const QString& target);
    ~DataFolderReplace();
    DataFolderReplace(const DataFolderReplace&) = delete;
    DataFolderReplace& operator=(const DataFolderReplace&) = delete;
    bool IsValid() const { return m_staging.isValid(); }
    QString StagingPath() const { return m_staging.path(); }
    // Swaps the staging folder in. False (target unchanged) when a rename fails, after a box
    // that names the target and the system's reason.
    bool Commit();
    // Marks, before Commit, that the target's catalogue row follows the swap: the mark stays
    // until CatalogueWritten, and a run that ends without it leaves it to the next read.
    bool MarkCatalogueToFollow();
    // The target's catalogue row is written: its mark goes.
    static void CatalogueWritten(const QString& target);

    // When target is missing and a swap of it was cut off, puts the old content back and
    // removes the new staging, logging it. True when it put a folder back.
    static bool RepairCutSwap(const QString& target);
    // RepairCutSwap for every cut swap of a folder directly inside parent, then the staging
    // folders whose run is gone removed.
    static void RepairCutSwaps(const QString& parent);
    // The same for the targets only, each parent folder listed once: a catalogue of many
    // rows costs one listing per folder, not one per row.
    // Answers the targets whose catalogue row a run that is gone left unwritten after a
    // swap (their marks stay until CatalogueWritten).
    static QStringList RepairCutSwapsOf(const QStringList& targets);

private:
    bool swap(); // errno tells why it failed
    bool renameSwap(const QString& aside);

    QString m_target;
    QTemporaryDir m_staging;
    QString m_stagingName; // its run's mark beside it goes with this object
    int m_runLock = -1; // the staging folder, flock-ed while this run lives
    int m_markLock = -1; // the catalogue mark, flock-ed while this run lives
};
