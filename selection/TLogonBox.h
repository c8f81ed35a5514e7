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
// shown, logged or stored.

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;
class TAppIniCreateBox;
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
    void btnSAClick();
    void btnServerSetteiClick();
    // Cancel, Esc and the close box leave with 2.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // 1 client-server, 0 stand-alone, in connection mode 2 always 2.
    int connectionKind() const;
    // Connects the system database afresh; false (after its box) when it cannot.
    bool connectSystemDatabase();
    // Calls LOGONUSERTEST, fills the operator fields of the environment record from the
    // answer and the operator's row, and acts on the answer; a failure ends the dialog.
    void logon(int opCode);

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

    std::unique_ptr<TAppIniCreateBox> m_serverSettings;
    bool m_ready = false;
    bool m_groupEntry = false;
};
