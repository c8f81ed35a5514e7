/*
 * Builds the dialog that edits the server connection settings and writes them to the settings ini.
 * The shared record behind SystemDef() carries the values: showEvent calls ReadConnectSettings and
 * fills the fields from the record, then onOk copies the fields back, checks them for the current
 * ConnectMode and calls WriteIniFile. The dialog accepts only after that write has gone through; a
 * failed check or write shows an error and leaves it open.
 */
#include "ui/dialogs/TAppIniCreateBox.h"

#include <exception>

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/AppGlobals.h"
#include "core/MessageHook.h"
#include "core/SettingsIni.h"
#include "core/SjisText.h"
#include "core/TSystemDef.h"
#include "ui/dialogs/TSelectComputerDialog.h"

namespace {

// The host has one drive: the root; data paths are absolute below it.
const QString kRootDrive = QStringLiteral("/");

QLineEdit* lineEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

TAppIniCreateBox::TAppIniCreateBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAppIniCreateBox"));
    setWindowTitle(QStringLiteral("データサーバーの設定"));

    auto* label1 = new QLabel(QStringLiteral("データサーバーを利用するための設定をおこないます。"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("データサーバーの情報を入力して下さい。"), this);
    label2->setObjectName(QStringLiteral("Label2"));

    auto* group = new QGroupBox(QStringLiteral("データサーバー"), this);
    m_hostName = lineEdit("txtHostName", group);
    m_hostName->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* compShow = new QPushButton(QStringLiteral("参照"), group);
    compShow->setObjectName(QStringLiteral("btnCompShow"));
    m_drive = new QComboBox(group);
    m_drive->setObjectName(QStringLiteral("cmbDrive"));
    m_drive->addItem(kRootDrive);
    m_dataPath = lineEdit("txtDataPath", group);
    m_dataPath->setReadOnly(true);
    m_dataPath->setEnabled(false);
    // The path is shown but cannot be edited, and showEvent does not refill it, so onOk builds
    // SYSDIR from this default.
    m_dataPath->setText(DefaultDataDir);
    // User name and password are hidden and disabled but still carry values: showEvent fills them
    // from the shared record, and onOk reads them back and refuses when either is blank.
    m_userName = lineEdit("txtUserName", group);
    m_userName->setEnabled(false);
    m_userName->setVisible(false);
    m_passWord = lineEdit("txtPassWord", group);
    m_passWord->setEchoMode(QLineEdit::Password);
    m_passWord->setEnabled(false);
    m_passWord->setVisible(false);
    m_userName->setText(SystemDef().USER);
    m_passWord->setText(SystemDef().PASSWORD);

    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(m_hostName);
    hostRow->addWidget(compShow);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_drive);
    pathRow->addWidget(m_dataPath, 1);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("コンピュータ名:"), hostRow);
    form->addRow(QStringLiteral("データの場所:"), pathRow);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(label2);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(compShow, &QPushButton::clicked, this, &TAppIniCreateBox::onCompShow);
    connect(ok, &QPushButton::clicked, this, &TAppIniCreateBox::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Created = true;
}

void TAppIniCreateBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ReadConnectSettings(EditSection);
    const TSystemDef& def = SystemDef();
    m_hostName->setText(def.HOSTNAME);
    // findText gives -1 when the drive is not in the list, and index 0 then stands in, so the box
    // keeps a selection.
    const int drive = m_drive->findText(def.SYSDIR.startsWith(kRootDrive) ? kRootDrive : QString());
    m_drive->setCurrentIndex(drive < 0 ? 0 : drive);
    m_userName->setText(def.USER);
    m_passWord->setText(def.PASSWORD);
}

// The chosen name comes back through the name argument and is used only on a true return;
// otherwise the host typed so far stays.
void TAppIniCreateBox::onCompShow()
{
    QString name;
    if (fnSelectComputer(QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、"
                                        "[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。"),
                         name, this))
        m_hostName->setText(name);
}

// The checks below read the shared record, so the fields are copied there first. The folder joins
// drive and path, and cleanPath folds the repeated slashes: "/" + "/" + "/srv/data" becomes
// "/srv/data".
void TAppIniCreateBox::onOk()
{
    setResult(QDialog::Rejected);
    TSystemDef& def = SystemDef();
    def.HOSTNAME = m_hostName->text().toLower();
    // Paths are case-sensitive here, so the folder keeps the case it was given.
    def.SYSDIR = QDir::cleanPath(m_drive->currentText() + u'/' + m_dataPath->text());
    def.USER = m_userName->text().toUpper();
    def.PASSWORD = m_passWord->text();
    def.GOGLOBAL = false;
    def.GROUP = false;

    const auto refuse = [](const QString& text) { ShowMessageBox(text, TMsgDlgType::mtError); };
    const bool noHost = fnAllTrim(def.HOSTNAME).isEmpty();
    // ConnectMode, not EditSection, decides the host rule. Stand-alone drops whatever host was
    // typed; client-server and server-based need one that is not blank, and only server-based
    // turns GOGLOBAL back on after the reset above.
    switch (ConnectMode) {
    case cmStandAlone:
        def.HOSTNAME.clear();
        break;
    case cmClientServer:
        if (noHost)
            return refuse(QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
        break;
    case cmServerBased:
        def.GOGLOBAL = true;
        if (noHost)
            return refuse(QStringLiteral("コンピュータ名が指定されていません。\r"));
        break;
    default:
        break;
    }
    if (fnAllTrim(def.USER).isEmpty())
        return refuse(QStringLiteral("データベースのユーザーが指定されていません。\r入力してください。"));
    if (fnAllTrim(def.PASSWORD).isEmpty())
        return refuse(QStringLiteral("データベースのパスワードが指定されていません。\r入力してください。"));
    // An exception derived from std::exception becomes a message here, so it does not leave the
    // slot and the entries stay on screen for another try.
    try {
        WriteIniFile(false);
    } catch (const std::exception&) {
        return refuse(QStringLiteral("設定ファイルに書き込めませんでした。\r%1").arg(def.INIFILE));
    }
    accept();
}
