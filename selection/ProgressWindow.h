#pragma once
// The progress window of a catalogue operation, without a cancel button: shown for the
// operation's life and known to the dialog through its slot meanwhile.

#include <QString>

#include "ui/dialogs/TxAnimeProgressDialog.h"

class QWidget;

struct ProgressWindow
{
    ProgressWindow(TxAnimeProgressDialog*& slot, QWidget* owner, const QString& caption, const QString& line);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    TxAnimeProgressDialog dialog;
    TxAnimeProgressDialog*& m_slot;
};
