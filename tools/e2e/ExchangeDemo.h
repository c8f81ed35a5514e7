#pragma once
// The data-exchange modules on demo data, driven like an operator: the demo system
// with communication IDs on data set 1, the relay stand-ins started with folders to
// show, the log-on, the module's keys pressed in turn, every question answered from a
// script through the message hook, and a picture of every window.
// Carries: ExchangeDemoOptions, PrepareExchangeDemo, StopExchangeDemo, StartDemoRelay,
// StopDemoRelay, AddExchangeSteps, InstallScriptedAnswers.

#include <QString>
#include <QStringList>

class UiDriver;

struct ExchangeDemoOptions
{
    QString workFolder;  // demo data, stand-ins' state and pictures go below it
    QStringList keys;    // pressed on the module's window in order: "F5", "F12", "ESC", "DOWN", ...
    QStringList answers; // "yes", "no" or "ok" for the questions, in order; then the first button
    bool expectWindow = true; // the module shows its window (data send, receive, server check)
    int runMode = 0;          // 3: the cash-book application, whose system lies in its own folder
};

// The data root (set as QX_COMMON_APPDATA) with the demo system and settings (in run mode 3
// in the cash-book application's folder, where that run mode looks for it), data set 1
// with its communication IDs and the office's cash book as sent, the relay stand-ins started
// and their folders filled (folder 01 of the cash-book ID with the client's returned cash book,
// folder 03 of the data ID with data set 1 as it stood in the fiscal year before).
// Returns data set 1's folder; throws std::runtime_error when a step fails.
QString PrepareExchangeDemo(const ExchangeDemoOptions& options);
void StopExchangeDemo(const ExchangeDemoOptions& options);
// The relay stand-ins started below the work folder, their folders filled as above and the
// settings ini of the data root pointed at them; stopped by StopDemoRelay.
void StartDemoRelay(const QString& workFolder, const QString& appDataRoot);
void StopDemoRelay(const QString& workFolder);
// The pictures' folder.
QString ExchangeShotsFolder(const ExchangeDemoOptions& options);
// Prints every message and answers it from the script; a suite dialog is pictured first.
// Suite dialogs are worked as the operator works them: "パスワードの設定" of the password
// confirmation gets the demo password typed twice and OK, the cash-book import window runs
// and is closed once its run has ended, and a suite message box with a choice is answered
// with the mouse on the box itself (for "yes" or "ok" its agree tick, as the receive's
// verification box has, is set first).
void InstallScriptedAnswers(const ExchangeDemoOptions& options);
// Log-on, then the module's window: pictured, the keys pressed and pictured after each.
void AddExchangeSteps(UiDriver& driver, const ExchangeDemoOptions& options);
