/*
 * Steps through stacked pages from two outside buttons, the current index deciding captions,
 * Back's visibility and label texts. NextClick and BackClick share m_pressing, held until their
 * callbacks return. Buttons and labels are QPointers tested before use, since their form may
 * delete them first.
 */
#include "ui/dialogs/TxWizard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScopedValueRollback>

TxWizard::TxWizard(QWidget* parent) : QStackedWidget(parent) {}

void TxWizard::SetNextButton(QAbstractButton* button)
{
    if (m_next)
        disconnect(m_next, nullptr, this, nullptr);
    m_next = button;
    if (!button)
        return;
    connect(button, &QAbstractButton::clicked, this, &TxWizard::NextClick);
    // The caption follows the page count at this moment, so pages and caption strings should be
    // set before the button.
    button->setText(count() == 1 ? NextButtonFinCap : NextButtonCap);
}

void TxWizard::SetBackButton(QAbstractButton* button)
{
    if (m_back)
        disconnect(m_back, nullptr, this, nullptr);
    m_back = button;
    if (!button)
        return;
    connect(button, &QAbstractButton::clicked, this, &TxWizard::BackClick);
    button->hide();
    button->setText(BackButtonCap);
}

void TxWizard::SetLblHeader(QLabel* label)
{
    m_header = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_headerCaption.size())
        label->setText(m_headerCaption[currentIndex()]);
}

void TxWizard::SetLblInfo(QLabel* label)
{
    m_info = label;
    if (label && currentIndex() >= 0 && currentIndex() < m_infoCaption.size())
        label->setText(m_infoCaption[currentIndex()]);
}

void TxWizard::showCaptions()
{
    const int i = currentIndex();
    if (m_header && i < m_headerCaption.size())
        m_header->setText(m_headerCaption[i]);
    if (m_info && i < m_infoCaption.size())
        m_info->setText(m_infoCaption[i]);
}

void TxWizard::NextClick()
{
    if (m_pressing)
        return;
    // The rollback clears the flag on every way out, including a refused press or an exception
    // from a callback.
    const QScopedValueRollback pressing(m_pressing, true);
    bool allowChange = true;
    if (OnNextClicking)
        OnNextClicking(false, allowChange);
    if (!allowChange)
        return;
    // Taken before the move: with 3 pages, Next on index 1 moves to 2 and reports false; the
    // following press stays on 2 and reports true.
    const bool finalState = count() <= 1 || currentIndex() + 1 == count();
    if (!finalState) {
        setCurrentIndex(currentIndex() + 1);
        showCaptions();
        if (m_back)
            m_back->show();
    }
    if (currentIndex() + 1 == count() && m_next)
        m_next->setText(NextButtonFinCap);
    if (OnNextClick)
        OnNextClick(finalState);
}

void TxWizard::BackClick()
{
    if (m_pressing)
        return;
    const QScopedValueRollback pressing(m_pressing, true);
    if (count() <= 1 || currentIndex() == 0) {
        if (m_back)
            m_back->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        showCaptions();
        // After a step back the page can't be the last, so the finishing caption goes.
        if (m_next)
            m_next->setText(NextButtonCap);
        if (currentIndex() == 0 && count() > 1 && m_back)
            m_back->hide();
    }
    if (OnBackClick)
        OnBackClick();
}
