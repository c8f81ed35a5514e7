#pragma once
// What the suite's programs do before they use a database: one older than the newest
// registered step is brought up to date in the version-up dialog first.
// Carries: fnSystemDbUpdate, fnAccountingDbUpdate.

class QWidget;

// True when nothing is pending or the dialog brought the system database up to date; then
// definitions the suite corrected without a step are brought to their current form too.
bool fnSystemDbUpdate(QWidget* parent = nullptr);

// For the data set chosen in the data selection (the environment's data folder): when its
// accounting database is older than the newest registered step, shows the version-up
// dialog for it. True when the dialog was shown, whatever its outcome; false when nothing
// is pending or the data set would not open (the data module has said why).
bool fnAccountingDbUpdate(QWidget* parent = nullptr);
