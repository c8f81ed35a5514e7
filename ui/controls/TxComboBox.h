#pragma once
// Combo box of the suite's forms: Enter and arrow keys move the focus
// (KeyStyles) while the list is closed, Delete at the start returns to the first
// item, the list opens DropDownWidth wide, and with KeyLen > 0 typing a code
// (the text's leading characters, up to KeyTerm) picks the item it begins.

#include <QComboBox>

#include "ui/controls/KeyStyles.h"

class TxComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TxComboBox(QWidget* parent = nullptr);

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void SetKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }
    int DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(int width) { m_dropDownWidth = width; }
    int KeyLen() const { return m_keyLen; }
    void SetKeyLen(int len) { m_keyLen = len; }
    QString KeyTerm() const { return m_keyTerm; }
    void SetKeyTerm(const QString& term) { m_keyTerm = term; }
    // The item the code key or the last choice points at; -1 for none.
    int RememberedIndex() const { return m_remembered; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool droppedDown() const;
    void codeKeyChanged(const QString& text);

    TKeyStyles m_keyStyles = kDefaultKeyStyles;
    int m_remembered = -1;
    int m_keyLen = 0;
    QString m_keyTerm = QStringLiteral(":");
    int m_dropDownWidth = 0;
};
