#pragma once
// QCheckBox whose Enter and arrow keys move the focus as KeyStyles says.

#include <QCheckBox>

#include "ui/controls/KeyStyles.h"

class TxCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TxCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
    TxCheckBox(const QString& text, QWidget* parent = nullptr) : QCheckBox(text, parent) {}

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void SetKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyStyles m_keyStyles = kDefaultKeyStyles;
};
