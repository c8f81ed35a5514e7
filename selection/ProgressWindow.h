#pragma once
// The progress window of a catalogue operation: shown for the operation's life and known to
// the dialog through its slot meanwhile. One that waits on the server (a save, a restore) may
// have a Cancel (and Esc): it ends the wait under way and fails the rest of the run
// (ServerWait); while a step holds the Cancel the window says why instead.

#include <QString>

#include <optional>

#include "core/ServerWait.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

class QWidget;

struct ProgressWindow
{
    ProgressWindow(TxAnimeProgressDialog*& slot, QWidget* owner, const QString& caption, const QString& line,
                   bool cancellable = false);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    std::optional<ServerWait::Run> run; // the span a Cancel stands for
    TxAnimeProgressDialog dialog;
    TxAnimeProgressDialog*& m_slot;
};
