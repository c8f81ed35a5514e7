/*
 * Recognises a message window by its class, and both answers it and reads its text by that class.
 * AnswerMessageWindow sets the agree tick through TickAgree before it presses a button. Buttons
 * and ticks are tested with isVisible, so the window must be shown before it is answered.
 */
#include "tools/e2e/DialogAnswer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "tools/e2e/UiDriver.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TMessageBox2.h"

namespace {

// The first visible child button whose caption starts with one of the words.
QAbstractButton* buttonNamed(const QWidget* window, std::initializer_list<const char*> words)
{
    // The order of the child buttons decides, not that of the words. Captions match by prefix, so
    // "はい" does not find "すべてはい".
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        for (const char* word : words)
            if (b->text().startsWith(QString::fromUtf8(word)))
                return b;
    }
    return nullptr;
}

} // namespace

void TickAgree(QWidget* agree)
{
    // A null or other widget gives a null box, so callers may pass the result of findChild
    // unchecked.
    auto* box = qobject_cast<QCheckBox*>(agree);
    if (!box || !box->isVisible() || box->isChecked())
        return;
    QStyleOptionButton option;
    // Gives the style the box's size and layout direction, from which it places the square.
    option.initFrom(box);
    UiDriver::ClickAt(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

bool IsMessageWindow(const QWidget* window)
{
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const TMessageBox*>(window)
           || qobject_cast<const TMessageBox2*>(window);
}

void AnswerMessageWindow(QWidget* window, bool agree)
{
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        for (QAbstractButton* b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            const bool yes = role == QMessageBox::AcceptRole || role == QMessageBox::YesRole;
            // Refusing takes the first button whose role is neither Accept nor Yes; a lone button
            // is pressed for either answer.
            if (yes == agree || box->buttons().size() == 1) {
                UiDriver::ClickMouse(b);
                return;
            }
        }
        return;
    }
    if (qobject_cast<TMessageBox*>(window)) {
        if (agree)
            TickAgree(window->findChild<QWidget*>(QStringLiteral("cboxAgree")));
        QWidget* ok = window->findChild<QWidget*>(QStringLiteral("btnOK"));
        QWidget* cancel = window->findChild<QWidget*>(QStringLiteral("btnCancel"));
        const bool cancelShown = cancel && cancel->isVisible();
        // OK also serves a refusal when no Cancel is visible, so that the box still closes.
        if (QWidget* button = agree || !cancelShown ? ok : cancel)
            UiDriver::ClickMouse(button);
        return;
    }
    if (qobject_cast<TMessageBox2*>(window)) {
        if (agree)
            TickAgree(window->findChild<QWidget*>(QStringLiteral("btnAgree")));
        QAbstractButton* b = agree ? buttonNamed(window, {"OK", "はい", "すべてはい"})
                                   : buttonNamed(window, {"ｷｬﾝｾﾙ", "いいえ", "中断"});
        // Any caption starts with the empty word, so this takes the first visible button.
        if (!b)
            b = buttonNamed(window, {""}); // a box with a single button
        if (b)
            UiDriver::ClickMouse(b);
    }
}

QString MessageWindowText(const QWidget* window)
{
    if (auto* box = qobject_cast<const QMessageBox*>(window))
        return box->text();
    if (auto* box = qobject_cast<const TMessageBox*>(window))
        return (QStringList{box->Message} + box->MemoLines).join(QStringLiteral(" / "));
    // Other windows have their visible labels read.
    QStringList lines;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            lines << l->text();
    return lines.join(QStringLiteral(" / "));
}
