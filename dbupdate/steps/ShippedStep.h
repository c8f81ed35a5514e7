#pragma once
// The frame of an accounting step from 3.0.0 on, whose body is the shipped script files
// of its version folder.
// Carries: shippedStep.

#include <functional>

#include "dbupdate/steps/ShippedFileRules.h"

class TDbUpdateScript;

// Every file of the step's table must be in its folder, also one its rule leaves out: the
// project ships them all, and a step that skipped a missing one would stamp a database
// that lacks its change. So a missing file ends the step with 18 before anything is done.
// Then the live work (in the step's own transaction, errors passed on to the run; false
// ends the step with 19), the lines `before` the files, the files the rules read, the
// lines `after`; the stamp closes the script. The step's result.
// A step with `work` after a script that ran leaves the stamp to it: `work` writes it
// with TDbUpdateScript::WriteStamp in the transaction of its own changes and answers the
// step's result.
int shippedStep(int major, int minor1, int minor2, const std::function<bool(TShippedFileFacts&)>& live = {},
                const std::function<void(TDbUpdateScript&)>& before = {},
                const std::function<void(TDbUpdateScript&)>& after = {},
                const std::function<int(const TDbUpdateScript&)>& work = {});
