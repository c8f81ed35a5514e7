#pragma once
// One registered database update step and the ordered list the registries make.
// Carries: TDbUpdateListRec, TArrayDbUpdateListRec.

#include <QString>

#include <functional>
#include <vector>

struct TDbUpdateListRec
{
    int Major = 0;
    int Minor1 = 0;
    int Minor2 = 0;
    // The step's script run; 1 means done. Empty where this program carries only the
    // step's registration (the version check needs versions, flags and texts alone).
    std::function<int()> Proc;
    int BackupFlag = 0; // 1: back the database up before a run that includes the step
    QString Title;
    QString Memo;       // lines separated by "\r"

    // True when this step's version is above major.minor.revision.
    bool IsNewerThan(int major, int minor, int revision) const;
};

using TArrayDbUpdateListRec = std::vector<TDbUpdateListRec>;
