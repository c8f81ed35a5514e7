#pragma once
// The one way through which a road removes, replaces or renames a data set's files. For the
// whole act it holds the catalogue row (its run lock, naming this run) and the engine's
// exclusive hold on each of the set's databases, a consolidated set's distributed sets with
// it: a full shutdown, which the engine refuses while anyone is attached and which keeps
// everyone out until it is given back. Under the row's lock it first asks whether the folder
// holds a data set that is not the row's (a free row's folder with a set nobody listed), which
// no road may replace. The hold is recorded in the catalogue before it is taken, so that the next list read brings back online what a run that is gone shut down,
// whatever step it reached (UndoEndedRunHolds). A step that fails gives back what was taken
// and tells why: the set stays as it was.
// Carries: DataSetGate, SharedAreaGate, RowDataFolders, BringDatabaseOnline, CopyHeldDatabase,
// UndoEndedRunHolds, UndoEndedAreaHolds.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "core/TDataSentakuListCtl.h"

class DataSetGate
{
public:
    // Who shuts the set's own database down: the gate at Take, or the act itself (a restore in
    // place shuts the live database down only once its copy is validated, and attaches to it
    // after the swap). Then the gate records the hold before the act, so that the next list
    // read brings the row's databases back online whatever step a gone act reached. The
    // distributed sets are shut down by the gate either way: the act does not open them, and
    // what it removes of them afterwards goes under that hold.
    enum class EngineHold { ByGate, ByAct };
    // folders: the data set's folder first, then those of its distributed sets; a folder
    // without a database (a damaged or half-made set) is held by the row alone.
    DataSetGate(TDataSentakuListCtl& list, int32_t rec, const QStringList& folders,
                EngineHold engineHold = EngineHold::ByGate);
    ~DataSetGate(); // Release
    DataSetGate(const DataSetGate&) = delete;
    DataSetGate& operator=(const DataSetGate&) = delete;

    // UnlistedSet: the row is free, yet its folder holds a data set (copied in by hand, or one
    // whose row was lost).
    enum class Refusal { None, RowHeld, InUse, UnlistedSet, Failed };
    // Whether the row is taken here or is held already: by the operator's own lock, or by this
    // run (a bring-back restores into the row its set was carried out of), either of which
    // stays as it is.
    enum class Row { Take, OperatorsLock };
    // What the act does to the row's folder: works on the set the row lists, or puts a set
    // into the folder (a restore, a paste), which a set there that a free row does not list
    // refuses: that set is not the row's to replace.
    enum class Target { RowsSet, RowsFolder };
    // Takes the row, asks (for RowsFolder) whether its folder holds a set that is not the
    // row's, records the hold and shuts each database down. None when everything is held;
    // otherwise nothing is held any more and Reason() says why (for InUse the engine's words on
    // who holds it, for UnlistedSet the set's folder, for Failed the step that failed and the
    // system's reason).
    Refusal Take(RunLockKind kind = RunLockKind::Operation, Row row = Row::Take, Target target = Target::RowsSet);
    // For an act that shuts the set's own database down itself (EngineHold::ByAct), while the
    // gate holds: tries the engine's hold on that database and gives it back at once, so that
    // a program attached to it is told as Take tells it, before the act starts or once the act
    // found one. None when it was held and is online again, or the folder has no database.
    // Otherwise nothing is held any more and Reason() has the folder and the engine's or the
    // system's words: InUse, someone is attached; Failed, the shutdown failed otherwise, or the
    // database stayed shut down, which the release tried again and, failing, left in the
    // hold's record for the next list read to bring back online.
    Refusal TryActsHold();
    QString Reason() const { return m_reason; }
    // The folder whose database refused the hold (InUse, Failed at a shutdown) or that holds
    // the unlisted set; else empty.
    QString RefusedFolder() const { return m_refusedFolder; }
    // Brings each held database that is still there back online, clears the record and frees
    // the row. A database the act replaced comes online with it; one it removed is gone. False
    // when the row or the record could not be given back: the next list read frees them.
    bool Release();

private:
    TDataSentakuListCtl& m_list;
    int32_t m_rec;
    QStringList m_folders;
    EngineHold m_engineHold;
    QStringList m_shutDown; // the databases this gate shut down
    bool m_rowHeld = false;
    bool m_recorded = false;
    QString m_reason;
    QString m_refusedFolder;
};

// The row's folder and those of its distributed sets as the catalogue holds them now.
QStringList RowDataFolders(TDataSentakuListCtl& list, int32_t rec);

// Brings a database online that was shut down by a hold, or copied from a held one (a copy keeps
// the shutdown mark of the file it was taken from). One that is online already, or not there,
// stays as it is. False (logged under context) when it stays shut down.
bool BringDatabaseOnline(const QString& database, const QString& context);

// Copies a held set's database (a whole, quiet file while the gate holds it) to a new file and
// brings the copy online: the copy keeps the shutdown mark of the file it was taken from.
bool CopyHeldDatabase(const QString& from, const QString& to);

// Brings back online the databases of the rows whose hold record names a run that is gone,
// and clears those records; logs what it did. The rows put right.
std::vector<int32_t> UndoEndedRunHolds(TDataSentakuListCtl& list);

// The same hold on an area of a shared root, which has no catalogue row: its record (one per
// area, whoever takes it) stands for the row's run lock, so a second run is refused while the
// first lives. It holds the area's database and those of its sub-folders (its distributed sets).
class SharedAreaGate
{
public:
    SharedAreaGate(TDataSentakuListCtl& list, const QString& area);
    ~SharedAreaGate(); // Release
    SharedAreaGate(const SharedAreaGate&) = delete;
    SharedAreaGate& operator=(const SharedAreaGate&) = delete;

    // As DataSetGate::Take; RowHeld: another run holds the area.
    DataSetGate::Refusal Take();
    QString Reason() const { return m_reason; }
    QString RefusedFolder() const { return m_refusedFolder; }
    void Release();

private:
    TDataSentakuListCtl& m_list;
    QString m_area;
    QStringList m_shutDown;
    bool m_recorded = false;
    QString m_reason;
    QString m_refusedFolder;
};

// UndoEndedRunHolds for the areas of shared roots.
void UndoEndedAreaHolds(TDataSentakuListCtl& list);
