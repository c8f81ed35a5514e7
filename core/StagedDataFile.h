#pragma once
// The staging copy a swap writes beside a data set's database before renaming it over the
// live file in one step, and its removal once the run that wrote it is gone.
// Carries: StagedDataFileOf, RemoveGoneRunsStagedDataFile.

#include <QString>

// The staging copy beside the database of folder.
QString StagedDataFileOf(const QString& folder);

// Removes a gone run's staging copy of folder and, on this computer, the dead temporary files
// its copy left there. Called only while no live run can be swapping that folder (its hold
// record names a run that is gone). A failure goes to the error log.
void RemoveGoneRunsStagedDataFile(const QString& folder);
