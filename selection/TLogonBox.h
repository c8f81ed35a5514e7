#pragma once
// The operator log-on dialog "ログイン": operator code and password, the choice between
// stand-alone and client-server connection, the server settings, and the log-on itself
// through the system database's LOGONUSERTEST procedure.
// Documented routines: FormCreate (the constructor), OKBtnClick, btnSAClick,
// btnServerSetteiClick, txtPasswordKeyPress, FormShow (showEvent).
//
// The start-up shows the dialog modally only when Ready() is true; result 1 means the
// operator is logged on and the operator fields of TSystemDef are filled, any other
// result ends the program. The password is bound to the procedure call and never
// shown, logged or stored. The log-on is the first step that needs the database client:
// one that cannot be loaded ends the dialog (result 2) once it is on the screen, with a box
// and an error-log record that name the library and the loader's reason.
//
// In run modes 1-3 (the suite's other applications) the dialog is the password
// confirmation "パスワードの確認" for the fixed operator 1 (2 in run mode 3); in run modes 2
// and 3 it also lets that operator's password be set or changed (TUpPasswordBox).
// Documented routines of that mode: ConfirmOKBtnClick, btnUpPasswordClick,
// GetEntryPassword, UpdatePassword, and the two maintenance keys of FormKeyDown:
// Ctrl+Shift+Alt+J (run mode 2) raises the office flag until the dialog closes, and
// Ctrl+Shift+Alt+P (run modes 2 and 3) clears the stored password and has a new one set.

#include <QDialog>

#include <functional>
#include <memory>

#include "core/TLogonUser.h"

class HeldControls;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TAppIniCreateBox;
class TUpPasswordBox;
class TxEdit;

class TLogonBox : public QDialog
{
    Q_OBJECT
public:
    explicit TLogonBox(QWidget* parent = nullptr);
    ~TLogonBox() override;

    bool Ready() const { return m_ready; }
    // Connection mode 2 with the environment's group flag on: the group is typed too.
    bool GroupEntry() const { return m_groupEntry; }

    void OKBtnClick();
    void ConfirmOKBtnClick();
    void btnUpPasswordClick();
    void btnSAClick();
    void btnServerSetteiClick();
    // FormKeyDown's two maintenance keys.
    void OfficeKeyDown();
    void PasswordResetKeyDown();
    // Cancel, Esc and the close box leave with 2.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What the system database says of the operator's password when the dialog opens.
    enum TEntryPassword { epNone, epStored, epUnreadable };
    TEntryPassword GetEntryPassword(int opCode);
    // Stores the new password; when one is stored, current must be it. False (after its
    // box) when nothing was stored.
    bool UpdatePassword(int opCode, const QString& current, const QString& newPassword);
    // Stores an empty password whatever is stored. False (after its box) when it could not.
    bool ClearPassword(int opCode);
    // Reads whether a password is stored and enables OK and the password button to match;
    // the set dialog opens when none is (queued: after the showing when the dialog opens).
    void takeEntryPassword(bool openSetDialogNow);

private:
    // Ends the dialog when the database client cannot be used, once its load is over.
    void checkClient();
    // False when the engine's start did not end in time (reported) or the box was left.
    bool awaitEngineStart();
    // The run modes' password confirmation in place of the ordinary entry.
    void setUpConfirmation();
    void showConfirmation();
    void endWithoutClient();
    // Connects the system database afresh, runs one password routine on it and disconnects
    // again. False when it could not connect (after the data module's box and ours) or the
    // routine failed (logged under context, failure shown).
    bool withSystemDatabase(const QString& context, const QString& failure, const std::function<void()>& work);
    // 1 client-server, 0 stand-alone, in connection mode 2 always 2.
    int connectionKind() const;
    // Held while OK waits for an attach (a window's loop runs under it).
    HeldControls holdChoices();
    // Connects the system database afresh; false (after its box) when it cannot.
    bool connectSystemDatabase();
    // Calls LOGONUSERTEST, fills the operator fields of the environment record from the
    // answer and the operator's row, and acts on the answer; a failure ends the dialog.
    void logon(int opCode);
    // Runs the log-on call and acts on its answer: 0 or 1 ends with 1, -1 shows
    // wrongPassword, -3 the already-logged-on text; a failure shows failure (filled with
    // the title) and ends with 2.
    void answerLogon(const std::function<TLogonAnswer()>& logOn, const QString& failure,
                     const QString& wrongPassword, QWidget* wrongFocus);

    QWidget* m_topPanel = nullptr;
    QWidget* m_bottomPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TxEdit* txtGroupID = nullptr;
    TxEdit* txtOpCode = nullptr;
    TxEdit* txtPassword = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* btnSA = nullptr;
    QRadioButton* btnCS = nullptr;
    QPushButton* btnServerSettei = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* btnUpPassword = nullptr;

    QLabel* Image1 = nullptr; // the log-on's picture
    QLabel* Image2 = nullptr; // shown in its place while the office flag is raised
    QLabel* Label5 = nullptr; // the code's caption
    QLabel* Label6 = nullptr; // the password's caption

    std::unique_ptr<TAppIniCreateBox> m_serverSettings;
    std::unique_ptr<TUpPasswordBox> FUpPasswordBox;
    int FConfirmOpCode = 0;
    quint8 FJimusho = 0; // the office flag of run mode 2's confirmation
    quint8 FPasswordReady = 1; // OK follows it in the confirmation
    bool m_ready = false;
    bool m_clientChecked = false; // whether the database client can be loaded, once
    bool m_groupEntry = false;
};
