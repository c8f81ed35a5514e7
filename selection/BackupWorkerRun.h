#pragma once
// Runs the backup and restore worker to its end as every caller does: starts it and polls
// its terminated flag at the interval while window messages run (the worker's steps run
// inside that message processing). The caller then reads Success and the message texts.

class TBackupRestoreThread;

void RunBackupWorker(TBackupRestoreThread& worker, int intervalMs);
