#pragma once
// The form of the personal-number administration password prompt: the input dialog in its
// password kind, shown through the message route so that a test can act on it.
// The application sets it as core's MyNumberPasswordForm at start-up.

#include <QString>

// One showing: attempt 1 asks for the password, attempts 2 and 3 ask in red for the right
// one with an empty entry. True after OK, with the entry.
bool ShowMyNumberPasswordForm(int attempt, QString& entry);
