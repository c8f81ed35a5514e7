#pragma once
// The program's end of the message route: every box of the process is shown here, a
// suite dialog by its own code and a plain box as a modal QMessageBox over the active
// window with the suite's Japanese button captions.

#include "core/MessageHook.h"

// Shows the message and answers the modal result of the button pressed.
int ShowMessageDialog(const TMessage& message);

// Sets the message route to ShowMessageDialog, unless one is already set (a test's
// recorder), the terminate request to the application's exit, and the personal-number
// password form (unless a test set its own).
void InstallMessageRoute();

// Answers the modal box or dialog that waits as if it were closed (a dialog rejected);
// false when none waits.
bool DismissModalBox();
