#pragma once
// Records the use of a data set when the data module opens (status 2) or closes
// (status 1) it: the status in the data set's information file and, on close, the
// catalogue row refreshed from the data set as it was. Set as RecordDataUseHook.

#include <QString>

void RecordDataUse(const QString& dataPath, int status, bool writeInfo, bool updateList);
