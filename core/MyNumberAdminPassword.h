#pragma once
// The personal-number administration password prompt: up to three showings of the
// password form, an entry compared after trimming half-width and full-width blanks.
// Carries: fnInputMyNumberAdminPassword, MyNumberPasswordForm.
//
// The form is a dialog, which core cannot make: the application sets MyNumberPasswordForm
// at start-up (ui's ShowMyNumberPasswordForm) and tests set their own. Without a form the
// prompt refuses, so nothing that needs the password goes ahead unasked.

#include <QString>

#include <functional>

class TMyNumberPassword;

// One showing of the form. attempt is 1 to 3; from 2 on the form asks for the right
// password. True after OK, with the text entered.
using TMyNumberPasswordFormFn = std::function<bool(int attempt, QString& entry)>;
extern TMyNumberPasswordFormFn MyNumberPasswordForm;

// True when the logged-on operator administers personal numbers and gives the data set's
// password within three tries. False at once for any other operator and for a data set
// without a password; false on anything but OK and after the third wrong entry.
bool fnInputMyNumberAdminPassword(const TMyNumberPassword& expected);
