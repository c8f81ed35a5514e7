/*
 * Fills an input box for one password attempt, centres it on the primary screen and routes it as a
 * message. The attempt number only chooses the prompt and its colour; counting the attempts is
 * left to the caller.
 */
#include "ui/dialogs/MyNumberPasswordForm.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/MessageHook.h"
#include "ui/dialogs/TInputDlgBox.h"

bool ShowMyNumberPasswordForm(int attempt, QString& entry)
{
    TInputDlgBox box;
    box.Kind = 1;
    box.CaptionText = QStringLiteral("マイナンバー管理パスワードの確認");
    if (attempt <= 1) {
        box.Prompt = QStringLiteral("マイナンバー管理パスワードを入力して下さい。");
    } else {
        box.Prompt = QStringLiteral("正しいパスワードを入力して下さい。");
        box.PromptColor = Qt::red;
    }
    box.Value.clear();
    box.MaxLength = 8;
    box.SetInputFilter(30);
    box.Hint = QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。"
                              "3回続けて失敗すると呼出し元の画面に戻ります。");
    box.SetupControls(true);
    box.adjustSize();
    // The box gets its size first, because centring uses its rectangle.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());

    TMessage message;
    message.type = TMsgDlgType::mtConfirmation;
    message.text = box.Prompt;
    message.results = {mrOk, mrCancel};
    message.dialog = &box;
    // Any answer but OK leaves the caller's entry untouched.
    if (RouteMessage(message) != mrOk)
        return false;
    entry = box.Value;
    return true;
}
