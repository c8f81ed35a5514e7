#pragma once
// What a run holding a catalogue row for one operation through the server (a paste, a
// restore) leaves on the server while it works, and its clearing once that run is gone: the
// row's lock names its run (TakeRunDataLock), and one operation at a time holds a row, so
// the work of a row whose lock was freed is nobody's.
// Carries: ServerRestoreWorkFolder, RemoveServerWorkFolder, ClearEndedRowRuns.

#include <QString>

#include <cstdint>
#include <vector>

class TDataSentakuListCtl;

// The server work folder of a restore into the row: the trial restore's database and the
// backup sent to the server lie in it.
QString ServerRestoreWorkFolder(const TDataSentakuListCtl& list, int32_t rec);

// Removes the server folder with everything in it, when it is there.
void RemoveServerWorkFolder(const QString& folder);

// Frees the rows of the catalogue whose run is gone (or whose release of this run failed)
// and removes what their operation left: the paste's and the restore's work folders, the
// half restore (".fr_") beside the row's database and those of its distributed sets and the
// run's status in their information files; the folder of a row whose run was making its data
// set, while the catalogue names no data set in the row. Then brings back online what a gone
// run's recorded hold shut down (UndoEndedRunHolds), after that run's half restore and its
// staging copy beside the database (StagedDataFileOf) are put right as a run lock's are. The number of rows freed whose run was a
// paste or a restore; those whose run was making a new data set (F3) are counted into newSets
// (when given). A cut bring-back's row stays carried out: its row goes into stillOut (when
// given), its work is removed as a restore's is. A cut take-out's or store-back's row is noted
// in the list (NoteCutShareSwap), whose next read tells what became of it.
int ClearEndedRowRuns(TDataSentakuListCtl& list, std::vector<int32_t>* stillOut = nullptr, int* newSets = nullptr);
