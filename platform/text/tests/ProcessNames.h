#pragma once
// For tests of what a run's name proves: names made from a live process's that this computer
// proves gone (its pid with another start time, its pid and start of an earlier boot) or cannot
// judge (another computer's).

#include "platform/text/ProcessIdentity.h"

struct ProcessNames
{
    explicit ProcessNames(const ProcessIdentity& process)
        : Live(process), LaterStart(process), EarlierBoot(process), OtherComputer(process)
    {
        ++LaterStart.Started;
        EarlierBoot.Boot = QStringLiteral("0123456789abcdef0123456789abcdef");
        OtherComputer.Machine = QStringLiteral("othercomputer");
        OtherComputer.Boot = EarlierBoot.Boot;
    }
    ProcessIdentity Live;
    ProcessIdentity LaterStart;
    ProcessIdentity EarlierBoot;
    ProcessIdentity OtherComputer;
};
