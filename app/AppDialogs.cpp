#include "app/AppDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

AppMessageBoxFn AppMessageBox = ShowQtMessageBox;

TMsgResult ShowQtMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    QString shown = text;
    box.setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (type) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    }
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* yes = nullptr;
    switch (buttons) {
    case TMsgButtons::OK:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        break;
    case TMsgButtons::OKCancel:
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        break;
    case TMsgButtons::YesNo:
        yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        break;
    }
    box.exec();
    if (buttons == TMsgButtons::YesNo)
        return box.clickedButton() == yes ? TMsgResult::Yes : TMsgResult::No;
    if (cancel && box.clickedButton() != ok)
        return TMsgResult::Cancel;
    return TMsgResult::OK;
}

void InstallCoreMessageHook()
{
    MessageHook = [](const QString& text, TMsgDlgType type) { AppMessageBox(text, type, TMsgButtons::OK); };
    TerminateHook = [] { QApplication::exit(0); };
}
