#pragma once
// Line edit of the suite's forms: Enter and arrow keys move the focus
// (KeyStyles), the caret is placed on entry (CursorPos), the reading of what is
// typed can be captured (KanaSw, kana), paste can be blocked while the input
// method is off (KillPaste), and the text reads as a number (Curr, Long).

#include <QLineEdit>

#include "ui/controls/KeyStyles.h"

class TxEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TCursorPos { cpAllSel, cpLeft, cpRight };
    enum TEditBorder { bsNone, bsSingle };

    explicit TxEdit(QWidget* parent = nullptr);

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void SetKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    TCursorPos CursorPos() const { return m_cursorPos; }
    void SetCursorPos(TCursorPos pos) { m_cursorPos = pos; }
    TEditBorder KeyEdit3D() const { return m_keyEdit3D; }
    void SetKeyEdit3D(TEditBorder border);
    bool KanaSw() const { return m_kanaSw; }
    void SetKanaSw(bool on) { m_kanaSw = on; }
    bool KillPaste() const { return m_killPaste; }
    void SetKillPaste(bool on) { m_killPaste = on; }
    // The input method switched off for this edit (the imDisable mode).
    bool ImeDisabled() const { return !testAttribute(Qt::WA_InputMethodEnabled); }
    void SetImeDisabled(bool off) { setAttribute(Qt::WA_InputMethodEnabled, !off); }

    // Money in 1/10000 units; 0 when the text is no number. Writing 0 leaves the text.
    qint64 Curr() const;
    void SetCurr(qint64 tenThousandths);
    int Long() const;
    void SetLong(int value);
    // The captured reading in half-width katakana; an empty value is ignored.
    QString kana();
    void SetKana(const QString& reading);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool enterGoesToDefaultButton() const;
    bool pasteBlocked() const { return m_killPaste && ImeDisabled(); }

    TKeyStyles m_keyStyles = kDefaultKeyStyles;
    TCursorPos m_cursorPos = cpAllSel;
    TEditBorder m_keyEdit3D = bsNone;
    bool m_kanaSw = false;
    bool m_killPaste = true;
    QString m_kana;
};
