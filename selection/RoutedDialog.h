#pragma once
// Runs a dialog of this folder modally through the message route, as the suite's message
// dialogs are run, so that a test's recorder can act on it in place of the operator.

class QDialog;

// The dialog's modal result.
int RunRoutedDialog(QDialog& dialog);
