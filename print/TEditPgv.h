#pragma once
// The print engine's own edit: the suite's line edit (focus keys, caret on entry, the
// reading of what is typed, the text as a number) with the text's alignment, and a
// paste filter that holds only while the edit has the focus and its input method is
// off; right-button presses and the context menu stay available.

#include "ui/controls/TxEdit.h"

class TEditPgv : public TxEdit
{
    Q_OBJECT
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };

    explicit TEditPgv(QWidget* parent = nullptr);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool pasteFiltered() const { return hasFocus() && ImeDisabled(); }

    TAlignment m_alignment = taLeftJustify;
};
