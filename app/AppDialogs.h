#pragma once
// The program's message boxes. Everything in app asks through AppMessageBox so that
// the end-to-end tests can answer in place of an operator; core's MessageHook is
// routed here at start-up.

#include <QString>

#include <functional>

#include "core/MessageHook.h"

enum class TMsgButtons { OK, OKCancel, YesNo };
enum class TMsgResult { OK, Cancel, Yes, No };

// Shows a box ("\r" is a line break) and returns the button pressed.
using AppMessageBoxFn = std::function<TMsgResult(const QString& text, TMsgDlgType type, TMsgButtons buttons)>;
extern AppMessageBoxFn AppMessageBox;

// The default: a modal QMessageBox over the active window with Japanese buttons.
TMsgResult ShowQtMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons);

inline void ShowInfo(const QString& text) { AppMessageBox(text, TMsgDlgType::mtInformation, TMsgButtons::OK); }
inline void ShowError(const QString& text) { AppMessageBox(text, TMsgDlgType::mtError, TMsgButtons::OK); }
inline void ShowWarning(const QString& text) { AppMessageBox(text, TMsgDlgType::mtWarning, TMsgButtons::OK); }

// Routes core's message hook to AppMessageBox.
void InstallCoreMessageHook();
