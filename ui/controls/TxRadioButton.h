#pragma once
// QRadioButton whose Enter and arrow keys move the focus as KeyStyles says.

#include <QRadioButton>

#include "ui/controls/KeyStyles.h"

class TxRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit TxRadioButton(QWidget* parent = nullptr) : QRadioButton(parent) {}
    TxRadioButton(const QString& text, QWidget* parent = nullptr) : QRadioButton(text, parent) {}

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void SetKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyStyles m_keyStyles = kDefaultKeyStyles;
};
