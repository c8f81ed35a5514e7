/*
 * Builds the button as a child of the given parent; the height is fixed and only the width varies.
 */
#include "selection/DialogButton.h"

#include "ui/controls/TxPlButton.h"

TxPlButton* MakeDialogButton(const QString& caption, const QString& name, int modalResult, QWidget* parent, int width)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(name);
    b->CaptionA().SetCaption(caption);
    b->SetModalResult(modalResult);
    b->setFixedSize(width, 26);
    return b;
}
