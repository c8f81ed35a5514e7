#pragma once
// The operator password dialog "パスワードの設定" / "パスワードの変更" of the password
// confirmation: a new password typed twice and, when one is stored, the current one.
// Documented routines: FormCreate (the constructor), Setup, btnOkClick, txtPasswordNowKeyPress
// (the edits' letters-and-digits filter).
//
// The dialog never holds the stored password: in change mode the typed current password is
// checked through CurrentPasswordCheck, which asks the database. Modal result 1 means
// NewPassword() holds the new password; 2 (Cancel, the close box) means nothing was chosen.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TxEdit;

class TUpPasswordBox : public QDialog
{
    Q_OBJECT
public:
    explicit TUpPasswordBox(QWidget* parent = nullptr);

    // Change mode when a password is stored, else set mode; empties the edits and the result.
    void Setup(bool passwordStored);
    // Answers whether the typed text is the stored password.
    std::function<bool(const QString& typed)> CurrentPasswordCheck;

    bool ChangeMode() const { return FChangeMode != 0; }
    const QString& NewPassword() const { return FNewPassword; }
    // The current password as typed (change mode), for the store to check again.
    QString CurrentPassword() const;

    // Shows the dialog as set up modally through the message route (so a test's recorder
    // acts in the operator's place); the modal result.
    int ShowModal();

    void btnOkClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void warn(const QString& text, TxEdit* focus);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TxEdit* txtPasswordNow = nullptr;
    TxEdit* txtPasswordNew1 = nullptr;
    TxEdit* txtPasswordNew2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    quint8 FChangeMode = 0;
    QString FNewPassword;
};
