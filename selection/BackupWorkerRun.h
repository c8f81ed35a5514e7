#pragma once
// Runs the backup and restore worker to its end as every caller does: starts it and polls
// its terminated flag at the interval while window messages run (the worker's steps run
// inside that message processing). The caller then reads Success and the message texts.

#if __has_include("core/TBackupRestoreThread.cpp") // until the worker is on this branch
#include "core/TBackupRestoreThread.h"
#define QX_HAS_BACKUP_WORKER 1
#endif

class TBackupRestoreThread;

void RunBackupWorker(TBackupRestoreThread& worker, int intervalMs);
