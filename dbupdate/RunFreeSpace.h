#pragma once
// Whether the disks hold what a version-up run with a backup may need: the backup, and
// beside the database the restore's work copy and room for the steps' own growth.
// Carries: FreeSpaceShortage.

#include <QString>

// Empty when there is room; otherwise the operator's message with the figures of each
// disk that lacks it. The backup is at most the database's size; beside the database the
// run keeps twice its size free (the work copy of a restore, and as much again for what
// the steps add before one).
QString FreeSpaceShortage(const QString& databaseFile, const QString& backupFolder);
