#pragma once
// The OK/Cancel-style buttons of this folder's dialogs: a suite button with its caption,
// control name, modal result (0 for one whose handler closes the dialog) and width.

#include <QString>

class QWidget;
class TxPlButton;

TxPlButton* MakeDialogButton(const QString& caption, const QString& name, int modalResult, QWidget* parent,
                             int width = 100);
