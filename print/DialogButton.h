#pragma once
// The push button of the print dialogs: the suite's button with its name and caption.

#include "ui/controls/TxPlButton.h"

inline TxPlButton* MakeDialogButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(name);
    b->CaptionA().SetCaption(caption);
    b->setFixedSize(84, 26);
    return b;
}
