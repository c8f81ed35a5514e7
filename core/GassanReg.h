#pragma once
// The consolidation settings a data set keeps about itself: "合算データ区分" and
// "合算データ数" of its typed settings (group "基本設定").
// Carries: WriteGassanReg.

#include <QString>

// Connects the data set's accounting database, writes the kind and the count (0 for the
// kinds 0 and 10), disconnects. False after a reported failure.
bool WriteGassanReg(const QString& server, const QString& dataFolder, int kind, int count);
