#include "selection/BackupWorkerRun.h"

#if __has_include("core/TBackupRestoreThread.cpp") // until the worker is on this branch
#include "core/SystemUtils.h"
#include "core/TBackupRestoreThread.h"

void RunBackupWorker(TBackupRestoreThread& worker, int intervalMs)
{
    worker.Start();
    while (!worker.IsTerminated())
        fnWait(intervalMs);
}
#endif
