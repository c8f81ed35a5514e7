#pragma once
// Tells the operator, once in a process, that a record names a computer with this computer's
// machine id and another name (this computer before a rename, or one cloned from the same disk
// image): its runs are never judged ended from here, so what they hold stays until that computer
// lets it go or the operator releases it.
// Carries: InstallSharedMachineIdNotice, SharedMachineIdText.

#include <QString>

// Routes ProcessIdentity's notice to a warning box, shown from the event loop: the reader that
// came upon the name may hold a transaction or be in the middle of a list's read.
void InstallSharedMachineIdNotice();

// The warning's text, naming the other computer.
QString SharedMachineIdText(const QString& otherHost);
