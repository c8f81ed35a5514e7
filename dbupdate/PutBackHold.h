#pragma once
// The data-set gate around a version-up's put-back of a data set: the backup replaces the
// set's database only while its catalogue row is held for this run, the hold is recorded
// before the restore shuts the database down, and a consolidated set's distributed sets are
// held with it. The system database has no catalogue row and takes no such hold.
// Carries: PutBackHold.

#include <QString>

#include <optional>

#include "core/DataSetGate.h"
#include "core/TDataSentakuListCtl.h"

class PutBackHold
{
public:
    // databaseFile: the data set's database (its own or a distributed set's) the backup goes into.
    explicit PutBackHold(const QString& databaseFile);
    ~PutBackHold(); // gives the hold back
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

    QString m_folder;
    TDataSentakuListCtl m_list;
    std::optional<DataSetGate> m_gate;
};
