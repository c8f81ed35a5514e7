#pragma once
// Whether the disks hold what a version-up run with a backup may need: the backup, and
// beside the database room for the steps' own growth and for the put-back of the backup.
// Carries: RestoredSize, FreeSpaceShortage.

#include <QString>

#include "dbupdate/StepDatabase.h"

// At most what the put-back of a backup of the database makes beside it: the put-back keeps
// the database's page size, and a restore needs no more pages than the database has.
qint64 RestoredSize(const TDbIdentity& identity);

// Empty when there is room; otherwise the operator's message with the figures of each disk
// that lacks it. The backup (at most the database's size) goes into backupFolder; beside
// the database (in databaseFolder, empty when it is not on this computer and cannot be
// measured) the run keeps room for the restore's work copy, restoredSize, and the
// database's size again for what the steps add before a put-back.
QString FreeSpaceShortage(const QString& databaseFolder, const QString& backupFolder, qint64 databaseSize,
                          qint64 restoredSize);
