/*
 * Shows the messages raised through MessageHook and answers each with a modal result code. Once
 * InstallMessageRoute has set the hook, a message that carries a QDialog runs that dialog, and any
 * other is built into a QMessageBox with captions and roles from kButtons. DismissModalBox is
 * called while such a box waits and makes the waiting exec() return.
 */
#include "app/AppDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <map>

#include "core/MyNumberAdminPassword.h"
#include "ui/dialogs/MyNumberPasswordForm.h"

namespace {

struct ButtonKind
{
    const char* caption;
    QMessageBox::ButtonRole role;
};

const std::map<int, ButtonKind> kButtons = {
    {mrOk, {"OK", QMessageBox::AcceptRole}},
    {mrCancel, {"キャンセル", QMessageBox::RejectRole}},
    {mrYes, {"はい(&Y)", QMessageBox::YesRole}},
    {mrNo, {"いいえ(&N)", QMessageBox::NoRole}},
};

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtInformation: break;
    }
    return QMessageBox::Information;
}

} // namespace

int ShowMessageDialog(const TMessage& message)
{
    if (auto* dialog = qobject_cast<QDialog*>(message.dialog))
        // wait: the message route: the box is the operator's answer
        return dialog->exec();
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    // Message texts separate their lines with a carriage return, which the box needs as a line
    // feed.
    QString shown = message.text;
    box.setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    box.setIcon(iconOf(message.type));
    std::map<QAbstractButton*, int> results;
    for (const int result : message.results) {
        const auto kind = kButtons.find(result);
        if (kind == kButtons.end())
            continue;
        QPushButton* button = box.addButton(QString::fromUtf8(kind->second.caption), kind->second.role);
        results[button] = result;
        if (result == message.defaultResult)
            box.setDefaultButton(button);
    }
    // wait: the message route: the box is the operator's answer
    box.exec();
    // A button missing from the map falls to the list: {mrYes, mrNo} gives mrNo, a list of one or
    // none gives mrOk. With no button added, Qt supplies its own OK, which is not in the map.
    const auto clicked = results.find(box.clickedButton());
    if (clicked != results.end())
        return clicked->second;
    // Closed without a button: the box's escape answer.
    return message.results.size() > 1 ? message.results.back() : mrOk;
}

void InstallMessageRoute()
{
    if (!MessageHook) // a route set before start-up (a test's recorder) stays
        MessageHook = ShowMessageDialog;
    // Set without a check, unlike the other two, so a terminate hook set earlier is replaced.
    TerminateHook = [] { QApplication::exit(0); };
    if (!MyNumberPasswordForm)
        MyNumberPasswordForm = ShowMyNumberPasswordForm;
}

bool DismissModalBox()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
    return true;
}
