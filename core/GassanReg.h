#pragma once
// The consolidation settings a data set keeps about itself: "合算データ区分" and
// "合算データ数" of its typed settings (group "基本設定").
// Carries: WriteGassanReg, WriteDistributedSetCount.

#include <QString>

#include <cstdint>

class TDataSentakuListCtl;

// Connects the data set's accounting database, writes the kind and the count (0 for the
// kinds 0 and 10), disconnects. False after a reported failure.
bool WriteGassanReg(const QString& server, const QString& dataFolder, int kind, int count);

// Writes the kind of the consolidated row rec (its set in dataFolder) and the number of its
// distributed sets as they stand now, the catalogue's child rows whose folder holds a database,
// as one held act: the count's own setting row is held before the count and until the written
// count is committed, so a second writer (another window or computer adding or removing a
// distributed set at the same time) waits and counts after, and no count is ever left behind
// by another's change. A writer that cannot get the row within a bounded wait is told, and the
// count stays for the next change to write. False after a reported failure.
bool WriteDistributedSetCount(TDataSentakuListCtl& list, int32_t rec, const QString& server,
                              const QString& dataFolder, int kind);
