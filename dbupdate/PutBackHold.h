#pragma once
// The data-set gate around a version-up's put-back of a data set: the backup replaces the
// set's database only while its catalogue row is held for this run, the hold is recorded
// before the restore shuts the database down, and a consolidated set's distributed sets are
// held with it. The system database has no catalogue row and takes no such hold.
// Carries: PutBackHold.

#include <QString>

#include <optional>

#include "core/DataSetGate.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"

class PutBackHold
{
public:
    // databaseFile: the data set's database (its own or a distributed set's) the backup goes into.
    explicit PutBackHold(const QString& databaseFile);
    ~PutBackHold(); // gives the hold back (and the set's status as it was)
    PutBackHold(const PutBackHold&) = delete;
    PutBackHold& operator=(const PutBackHold&) = delete;

    // Takes the hold; empty when held. Otherwise what the operator is told: the true reason
    // (the folder and the engine's words for a set another program has open) and the way out;
    // nothing has been changed then.
    QString Take();

private:
    // The catalogue row whose data set, or one of whose distributed sets, lies in m_folder
    // (consolidated: whether it is the row's own consolidated set with distributed sets); 0 when none.
    int32_t findRow(TDataListRec& row, bool& ownSet);

    // Under the operator's own lock no run lock names this run on the row: the set's
    // information file does (復元中, with the run's stamp), as F7's and the rebuild's do, so
    // that the next list read clears a cut put-back's status and its restore's work files.
    void markRun();

    QString m_folder;
    TDataSentakuListCtl m_list;
    std::optional<DataSetGate> m_gate;
    TDataInfomation m_info;
    int m_statusBefore = 0;
    bool m_marked = false;
};
