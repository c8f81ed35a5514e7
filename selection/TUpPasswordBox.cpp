/*
 * Runs a modal dialog that takes a new password typed twice, preceded in change mode by the
 * current one. Setup picks the mode and empties the edits, so it comes before each ShowModal.
 * btnOkClick checks the entries in order, stops at the first failure with the dialog still open,
 * and ends with 1 once FNewPassword is filled. Cancelling ends with 2 and leaves FNewPassword
 * empty.
 */
#include "selection/TUpPasswordBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "ui/controls/TxEdit.h"

TUpPasswordBox::TUpPasswordBox(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("パスワードの変更"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* top = new QWidget(this);
    auto* Image1 = new QLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Label1 = new QLabel(top);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* topRow = new QHBoxLayout(top);
    topRow->addWidget(Image1);
    topRow->addWidget(Label1, 1);

    auto* entry = new QWidget(this);
    auto* grid = new QGridLayout(entry);
    const auto label = [entry](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), entry);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // Letters and digits only: txtPasswordNowKeyPress drops every other character.
    const auto* lettersAndDigits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), this);
    // The three edits share one validator, owned by the dialog, so a change to it reaches them
    // all. Input stops at 10 characters.
    const auto edit = [entry, lettersAndDigits](const char* name, const char* hint, TKeyStyles keys) {
        auto* e = new TxEdit(entry);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(10);
        e->SetImeDisabled(true);
        e->setEchoMode(QLineEdit::Password); // never shown on screen
        e->SetKeyStyles(keys);
        e->setToolTip(QString::fromUtf8(hint));
        e->setValidator(lettersAndDigits);
        return e;
    };
    Label2 = label("Label2", "現在のパスワード:");
    Label3 = label("Label3", "新しいパスワード:");
    Label4 = label("Label4", "新しいパスワード(確認):");
    txtPasswordNow = edit("txtPasswordNow", "現在のパスワードを入力します。", ksEnter);
    txtPasswordNew1 = edit("txtPasswordNew1", "新しいパスワードを入力します。", TKeyStyles(ksEnter | ksUp));
    txtPasswordNew2 = edit("txtPasswordNew2", "もう一度、新しいパスワードを入力します。", TKeyStyles(ksEnter | ksUp));
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(txtPasswordNow, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(txtPasswordNew1, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(txtPasswordNew2, 2, 1);

    auto* bottom = new QWidget(this);
    btnOk = new QPushButton(QStringLiteral("OK"), bottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* form = new QVBoxLayout(this);
    form->addWidget(top);
    form->addWidget(entry);
    form->addWidget(bottom);
    // The window follows its size hint, so it shrinks when Setup hides the row of the current
    // password.
    form->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &TUpPasswordBox::btnOkClick);
    // QDialog sends Escape and the close box to reject() as well, so every way of cancelling gives
    // the same result.
    connect(btnCancel, &QPushButton::clicked, this, &TUpPasswordBox::reject);
    // Needs the labels and edits made above, so it comes last. The dialog stays in set mode until
    // a caller chooses otherwise.
    Setup(false);
}

void TUpPasswordBox::Setup(bool passwordStored)
{
    FChangeMode = passwordStored ? 1 : 0;
    FNewPassword.clear();
    setWindowTitle(passwordStored ? QStringLiteral("パスワードの変更") : QStringLiteral("パスワードの設定"));
    Label1->setText(passwordStored ? QStringLiteral("パスワードを変更します。") : QStringLiteral("パスワードを設定します。"));
    Label2->setVisible(passwordStored);
    txtPasswordNow->setVisible(passwordStored);
    for (TxEdit* e : {txtPasswordNow, txtPasswordNew1, txtPasswordNew2})
        e->clear();
}

// Reads the edit itself, so the text is still there after the dialog closes, until the next Setup
// clears it.
QString TUpPasswordBox::CurrentPassword() const
{
    return FChangeMode ? txtPasswordNow->text() : QString();
}

// The message takes its text from the title and Label1, which Setup writes. The results 1 and 2
// must match the values given to done() in btnOkClick and reject.
int TUpPasswordBox::ShowModal()
{
    TMessage message;
    message.type = TMsgDlgType::mtInformation;
    message.text = windowTitle() + QLatin1Char('\r') + Label1->text();
    message.results = {1, 2};
    message.dialog = this;
    return RouteMessage(message);
}

void TUpPasswordBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    (FChangeMode ? txtPasswordNow : txtPasswordNew1)->setFocus();
}

// Focus moves only after the message call returns, to the edit the operator has to correct.
void TUpPasswordBox::warn(const QString& text, TxEdit* focus)
{
    ShowMessageBox(text, TMsgDlgType::mtWarning);
    focus->setFocus();
}

void TUpPasswordBox::btnOkClick()
{
    if (FChangeMode) {
        if (fnAllTrim(txtPasswordNow->text()).isEmpty()) {
            warn(QStringLiteral("現在のパスワードが入力されていません。"), txtPasswordNow);
            return;
        }
        // An unset check counts as a mismatch: calling an empty std::function would throw, so it
        // is tested first.
        if (!CurrentPasswordCheck || !CurrentPasswordCheck(txtPasswordNow->text())) {
            warn(QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。"), txtPasswordNow);
            return;
        }
    }
    // One blank edit is enough to stop here. Trimming serves this test only; the comparison and
    // the result use the text as typed.
    if (fnAllTrim(txtPasswordNew1->text()).isEmpty() || fnAllTrim(txtPasswordNew2->text()).isEmpty()) {
        warn(QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。"), txtPasswordNew1);
        return;
    }
    // The comparison is case-sensitive: "abc1" and "Abc1" do not match.
    if (txtPasswordNew1->text() != txtPasswordNew2->text()) {
        warn(QStringLiteral("入力されたパスワードは一致しません。"), txtPasswordNew1);
        return;
    }
    // Stored before done() ends the modal run, so the caller finds it on return.
    FNewPassword = txtPasswordNew1->text();
    done(1);
}

// Replaces QDialog's own reject, which would end with 0, a value ShowModal does not list.
void TUpPasswordBox::reject()
{
    FNewPassword.clear();
    done(2);
}
