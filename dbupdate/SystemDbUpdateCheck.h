#pragma once
// What the suite's programs do after a log-on: a system database older than the newest
// registered step is brought up to date in the version-up dialog before anything else.
// Carries: fnSystemDbUpdate.

class QWidget;

// True when nothing is pending or the dialog brought the system database up to date.
bool fnSystemDbUpdate(QWidget* parent = nullptr);
