#pragma once
// How core shows a message box and asks the application to end. The application
// sets these hooks at start-up to its dialogs; tests set them to recorders. Without
// a hook the message goes to the Qt log, so a message is never lost.
// Carries: fnShowSplitMessage.

#include <QString>

#include <functional>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

using ShowMessageFn = std::function<void(const QString& text, TMsgDlgType type)>;
using TerminateFn = std::function<void()>;

// Shows one message box with an OK button ("\r" in the text is a line break).
extern ShowMessageFn MessageHook;
// Asks the application to terminate after the current event.
extern TerminateFn TerminateHook;

void ShowMessageBox(const QString& text, TMsgDlgType type);
// Shows the text with an OK button, each comma turned into a line break; only the first
// 51 lines are shown.
void fnShowSplitMessage(const QString& text, TMsgDlgType type);
void RequestTerminate();
