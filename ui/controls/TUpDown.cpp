/*
 * Steps a number within a range by two arrow buttons and writes it as text into a line edit.
 */
#include "ui/controls/TUpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {m_up, m_down}) {
        b->setArrowType(b == m_up ? Qt::UpArrow : Qt::DownArrow);
        // Holding an arrow down keeps stepping, and without a focus policy the buttons leave the
        // focus in the edit.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    resize(16, 20);
}

void TUpDown::SetAssociate(QLineEdit* edit)
{
    m_associate = edit;
    SetPosition(m_position);
}

void TUpDown::SetRange(int minimum, int maximum)
{
    // The minimum must not exceed the maximum, as std::clamp is undefined otherwise.
    m_min = minimum;
    m_max = maximum;
    SetPosition(m_position);
}

void TUpDown::SetPosition(int position)
{
    m_position = std::clamp(position, m_min, m_max);
    if (m_associate)
        m_associate->setText(QString::number(m_position));
}

void TUpDown::Step(int direction)
{
    // Text that is no number falls back to the last position. A typed number is limited before the
    // step: with 0 to 100 and an increment of 1, 250 steps down to 99.
    int from = m_position;
    if (m_associate) {
        bool ok = false;
        const int shown = m_associate->text().trimmed().toInt(&ok);
        if (ok)
            from = std::clamp(shown, m_min, m_max);
    }
    SetPosition(from + (direction > 0 ? m_increment : -m_increment));
}
