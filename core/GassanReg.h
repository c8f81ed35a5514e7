#pragma once
// The consolidation settings a data set keeps about itself: "合算データ区分" and
// "合算データ数" of its typed settings (group "基本設定").
// Carries: WriteGassanReg, CountDistributedSets.

#include <QString>

#include <cstdint>

class TDataSentakuListCtl;

// Connects the data set's accounting database, writes the kind and the count (0 for the
// kinds 0 and 10), disconnects. False after a reported failure.
bool WriteGassanReg(const QString& server, const QString& dataFolder, int kind, int count);

// The number of distributed sets of the consolidated row rec as they stand now: the catalogue's
// child rows whose folder holds a database. Written as 合算データ数 after each change, never
// taken from a window's list, which another window's change leaves behind.
int CountDistributedSets(TDataSentakuListCtl& list, int32_t rec);
