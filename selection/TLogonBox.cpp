#include "selection/TLogonBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/SettingsIni.h"
#include "core/SystemDbWarmUp.h"
#include "core/TDM.h"
#include "core/TLogonUser.h"
#include "core/TSystemDef.h"
#include "selection/HeldControls.h"
#include "selection/TUpPasswordBox.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/ondemand/LibraryFailures.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxRadioButton.h"
#include "ui/dialogs/TAppIniCreateBox.h"
#include "ui/dialogs/TMessageBox2.h"
#include "ui/dialogs/WaitModality.h"

namespace {

// How long OK waits for the engine's start before it reports it.
constexpr int kEngineStartWaitMs = 15000;
// How often the painted window looks whether the engine's start has loaded the client.
constexpr int kClientCheckPollMs = 50;
const QString kAttachOverdueHint = QStringLiteral("しばらくしてから再度[OK]を押して下さい。");

// One of the style's own 32-pixel pictures, read from Qt's resources. Asking the style for
// its standard icon searches the desktop's icon theme first, which held up the first
// log-on window by 40-90 ms; the box shows the same fixed pictures on every desktop.
QPixmap logonPicture(const char* name)
{
    return QPixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(name));
}

const QString kEntryTitle = QStringLiteral("%s を利用するには、");
const QString kEntryText = QStringLiteral("オペレータコードとパスワードを入力して下さい。");
const QString kGroupEntryText = QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。");
const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
const QString kIniFailed = QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。");
const QString kNoHost = QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r");
const QString kNoSysDir = QStringLiteral("データサーバー上のデータパスが設定されていません。\r");
const QString kAlreadyLoggedOn =
    QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
const QString kLogonFailed = QStringLiteral("ログイン処理に失敗しました。\r%sを終了します。");
const QString kConnectFailed = QStringLiteral("財務システムデータベースの接続処理に失敗しました。");
const QString kClientMissing = QStringLiteral("データベースのクライアントを読み込めないため、ログインできません。\rアプリケーションを終了します。");
const QString kConfirmFailed = QStringLiteral("パスワードの確認処理に失敗しました。");
const QString kUpdateFailed = QStringLiteral("パスワードの更新処理に失敗しました。");
const QString kSystemDbFailed =
    QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。");

const long kIscIoError = 335544344;
const long kIscNetworkError = 335544721;

const int kAppVersion = 2; // the log-on procedure's program generation

// The maintenance keys: all three modifiers held, so that no typing (a password, an input
// method's keys, the usual editing shortcuts) produces them.
const QKeySequence kOfficeKeys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_J);
const QKeySequence kPasswordResetKeys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_P);

QString withTitle(const QString& format)
{
    QString text = format;
    return text.replace(QLatin1String("%s"), SystemDef().APPTITLE);
}

// The reasons a connection could not reach the database, by connection mode.
void fillReasons(TMessageBox2Rec& rec)
{
    InitMessageBox2Rec(2, rec);
    QStringList lines{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。")};
    switch (ConnectMode) {
    case cmStandAlone:
        lines << QStringLiteral("１）データファイルが見つからない。") << QStringLiteral("２）別のプロセスがデータファイルを使用中。");
        break;
    case cmClientServer:
        lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
        break;
    default:
        lines << QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(SbcPlatformNames[0])
              << QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
        break;
    }
    for (int i = 0; i < lines.size(); ++i)
        rec.Lines[i].Text = lines[i];
}

void showConnectFailure(const QString& detail)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(2, rec);
    rec.Lines[0].Text = kConnectFailed;
    rec.Lines[1].Text = QStringLiteral("[例外内容]");
    rec.Lines[2].Text = detail;
    ShowMessageBox2(rec);
}

} // namespace

TLogonBox::TLogonBox(QWidget* parent)
    : QDialog(parent)
{
    m_ready = false;
    m_groupEntry = ConnectMode == cmServerBased && SystemDef().GROUP;

    setWindowTitle(QStringLiteral("ログイン"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_topPanel = new QWidget(this);
    Image1 = new QLabel(m_topPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(logonPicture("standardbutton-apply-32.png"));
    Image2 = new QLabel(m_topPanel);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(logonPicture("computer-32.png"));
    Image2->hide();
    Label1 = new QLabel(m_topPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(m_topPanel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(m_topPanel);
    Label3->setObjectName(QStringLiteral("Label3"));
    auto* texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    texts->addWidget(Label3);
    auto* top = new QHBoxLayout(m_topPanel);
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(Image2, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* entry = new QWidget(this);
    auto* grid = new QGridLayout(entry);
    Label4 = new QLabel(QStringLiteral("グループ:"), entry);
    Label4->setObjectName(QStringLiteral("Label4"));
    auto makeEdit = [entry](const char* name, int maxLength, bool masked) {
        auto* edit = new TxEdit(entry);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(maxLength);
        edit->SetImeDisabled(true);
        if (masked)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    txtGroupID = makeEdit("txtGroupID", 16, true);
    txtOpCode = makeEdit("txtOpCode", 9, false);
    txtOpCode->SetKeyStyles(ksEnter);
    txtOpCode->setToolTip(QStringLiteral("オペレータコードを入力します。"));
    txtPassword = makeEdit("txtPassword", 16, true);
    txtPassword->SetKeyStyles(ksUp);
    txtPassword->setToolTip(QStringLiteral("パスワードを入力します。"));
    txtPassword->installEventFilter(this);
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(txtGroupID, 0, 1);
    Label5 = new QLabel(QStringLiteral("オペレータコード:"), entry);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6 = new QLabel(QStringLiteral("パスワード:"), entry);
    Label6->setObjectName(QStringLiteral("Label6"));
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(txtOpCode, 1, 1);
    grid->addWidget(Label6, 2, 0);
    grid->addWidget(txtPassword, 2, 1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    btnSA = new TxRadioButton(QStringLiteral("スタンドアロン"), GroupBox2);
    btnSA->setObjectName(QStringLiteral("btnSA"));
    btnSA->setToolTip(QStringLiteral("このコンピュータで管理しているデータを処理します。"));
    btnCS = new TxRadioButton(QStringLiteral("クライアント(C/S)"), GroupBox2);
    btnCS->setObjectName(QStringLiteral("btnCS"));
    btnCS->setToolTip(QStringLiteral("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    btnServerSettei = new QPushButton(QStringLiteral("サーバー設定"), GroupBox2);
    btnServerSettei->setObjectName(QStringLiteral("btnServerSettei"));
    btnServerSettei->setToolTip(QStringLiteral("データサーバーの情報を設定します。"));
    btnServerSettei->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    btnServerSettei->setAutoDefault(false);
    auto* choice = new QHBoxLayout(GroupBox2);
    choice->addWidget(btnSA);
    choice->addWidget(btnCS);
    choice->addWidget(btnServerSettei);

    m_bottomPanel = new QWidget(this);
    OKBtn = new QPushButton(QStringLiteral("OK"), m_bottomPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), m_bottomPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    btnUpPassword = new QPushButton(QStringLiteral("パスワードを変更 "), m_bottomPanel);
    btnUpPassword->setObjectName(QStringLiteral("btnUpPassword"));
    btnUpPassword->hide(); // the password confirmation of the other run modes only
    // No default button: Enter in the edits moves the focus, and a focused button is
    // pressed by Enter (eventFilter), as in the suite's other forms.
    for (QPushButton* b : {OKBtn, CancelBtn, btnUpPassword}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    auto* buttons = new QHBoxLayout(m_bottomPanel);
    buttons->addWidget(btnUpPassword);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* form = new QVBoxLayout(this);
    form->addWidget(m_topPanel);
    form->addWidget(entry);
    form->addWidget(GroupBox2);
    form->addWidget(m_bottomPanel);
    form->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(txtGroupID, txtOpCode);
    setTabOrder(txtOpCode, txtPassword);
    setTabOrder(txtPassword, btnSA);
    setTabOrder(btnSA, btnCS);
    setTabOrder(btnCS, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(btnSA, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnCS, &QRadioButton::toggled, this, [this] { btnSAClick(); });
    connect(btnServerSettei, &QPushButton::clicked, this, [this] { btnServerSetteiClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &TLogonBox::reject);
    if (RunMode != 0) {
        setUpConfirmation();
        return;
    }

    Label1->setText(withTitle(kEntryTitle));
    Label2->setText(m_groupEntry ? kGroupEntryText : kEntryText);
    Label3->clear();
    if (!m_groupEntry) {
        Label4->hide();
        txtGroupID->hide();
    }

    m_serverSettings = std::make_unique<TAppIniCreateBox>();
    (ReadConnectMode() == cmClientServer ? btnCS : btnSA)->setChecked(true);
    btnSAClick();

    if (ConnectMode == cmServerBased || EditionKind == 2) {
        GroupBox2->hide();
        btnSA->setChecked(true);
    }

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    m_ready = true;
}

TLogonBox::~TLogonBox() = default;

void TLogonBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (RunMode != 0) {
        // The confirmation reads the stored password at once: not without the client.
        m_clientChecked = true;
        if (!FbClientLibraryFailure().isEmpty())
            QTimer::singleShot(0, this, &TLogonBox::endWithoutClient);
        else
            showConfirmation();
        return;
    }
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    txtGroupID->setValidator(digits);
    txtOpCode->setValidator(digits);
    btnServerSettei->setEnabled(btnCS->isChecked());
    (m_groupEntry ? txtGroupID : txtOpCode)->setFocus();
    raise();
    activateWindow();
}

void TLogonBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_clientChecked)
        return;
    m_clientChecked = true;
    // Once the window is on the screen: loading the client need not hold it up.
    QTimer::singleShot(0, this, &TLogonBox::checkClient);
}

void TLogonBox::checkClient()
{
    // The client loads on a thread of its own (or the engine's start loads it on its
    // thread), as slowly as the disk or the library gives it: the window does not wait for
    // that load, it looks again a little later (OK waits for it within the attach's bound).
    StartFbClientLibraryLoad();
    if (!FbClientLibrarySettled()) {
        QTimer::singleShot(kClientCheckPollMs, this, &TLogonBox::checkClient);
        return;
    }
    if (!FbClientLibraryFailure().isEmpty())
        endWithoutClient();
}

// The log-on is the first step that needs the database client: a client that cannot be
// loaded ends it at once (result 2: the program ends), named in the error log and the box.
void TLogonBox::endWithoutClient()
{
    const QString failure = FbClientLibraryFailure();
    WriteErrorLog(QStringLiteral("TLogonBox.FormShow"), failure);
    fnShowError(kClientMissing, failure);
    done(2);
}

bool TLogonBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // txtPasswordKeyPress: Enter in the password goes to OK instead of confirming.
            if (watched == txtPassword) {
                OKBtn->setFocus();
                return true;
            }
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogonBox::reject()
{
    done(2);
}

void TLogonBox::btnSAClick()
{
    if (ConnectMode != cmServerBased)
        ConnectMode = btnCS->isChecked() ? cmClientServer : cmStandAlone;
    btnServerSettei->setEnabled(btnCS->isChecked());
}

void TLogonBox::btnServerSetteiClick()
{
    if (m_serverSettings && m_serverSettings->Created)
        // wait: the operator's own settings dialog; no work waits
        m_serverSettings->exec();
}

int TLogonBox::connectionKind() const
{
    if (ConnectMode == cmServerBased)
        return 2;
    return btnCS->isChecked() ? 1 : 0;
}

void TLogonBox::OKBtnClick()
{
    TSystemDef& sd = SystemDef();
    const int kind = connectionKind();
    bool settingsRead = false;
    try {
        settingsRead = ReadConnectSettings(kind) == 1;
    } catch (const std::exception&) {
        settingsRead = false;
    }
    if (!settingsRead) {
        ShowMessageBox(kIniFailed, TMsgDlgType::mtError);
        return;
    }
    // Reading the settings clears the environment's group flag; the group typed in
    // group entry is the one the operator logs on with.
    if (m_groupEntry) {
        bool isNumber = false;
        const int group = txtGroupID->text().toInt(&isNumber);
        sd.GROUPID = isNumber && group <= 99999 ? group : 0;
    }
    bool isNumber = false;
    int opCode = txtOpCode->text().toInt(&isNumber);
    if (!isNumber)
        opCode = 0;
    if (opCode < 10) {
        ShowMessageBox(kWrongCode, TMsgDlgType::mtError);
        txtOpCode->setFocus();
        return;
    }
    if (IsServerConnectMode()) {
        const QString hint = ConnectMode == cmClientServer ? QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。")
                                              : QStringLiteral("[データサーバーの設定]を起動し正しい情報を入力して下さい。");
        if (sd.HOSTNAME.isEmpty()) {
            ShowMessageBox(kNoHost + hint, TMsgDlgType::mtError);
            return;
        }
        if (sd.SYSDIR.isEmpty()) {
            ShowMessageBox(kNoSysDir + hint, TMsgDlgType::mtError);
            return;
        }
    }
    if (!awaitEngineStart() || !connectSystemDatabase())
        return;
    logon(opCode);
}

// The engine's start, begun while the operator typed, ends before the log-on's own attach.
// The window answers meanwhile (Cancel and a request to end leave it); a start that waits on
// another process's lock is reported after a while, and the operator may try again.
bool TLogonBox::awaitEngineStart()
{
    if (!SystemDbWarmUpRunning())
        return true;
    const HeldControls held = holdChoices();
    const WaitModality modality(this, WaitWindowRole::WaitsForItsWork);
    const bool over = AwaitSystemDbWarmUp(kEngineStartWaitMs, this);
    if (!isVisible())
        return false;
    if (!over) {
        const QString text = SystemDbWarmUpOverdue(kEngineStartWaitMs);
        WriteErrorLog(QStringLiteral("TLogonBox.OKBtnClick"), text);
        showConnectFailure(text);
    }
    return over;
}

// Everything that changes what OK goes on with: the connection choice, the code, the
// password and group, OK itself and the password button. Cancel stays.
HeldControls TLogonBox::holdChoices()
{
    return HeldControls(this, {OKBtn, GroupBox2, txtGroupID, txtOpCode, txtPassword, btnUpPassword}, OKBtn);
}

bool TLogonBox::connectSystemDatabase()
{
    dm().IBDatabaseDEF.Close();
    // The window answers while the attach runs: OK is not pressed again under it, nor the
    // connection changed.
    const HeldControls held = holdChoices();
    const FbDatabase::WaitedAttaches waited;
    try {
        return dm().fnAccDefConnected(SystemDef().HOSTNAME, false);
    } catch (const FbAttachGivenUp& e) {
        // Left by Cancel or a request to end: nothing to say. Past the bound: said, and the
        // operator may try again.
        if (e.Overdue()) {
            const QString text = e.Message() + QStringLiteral("\r") + kAttachOverdueHint;
            WriteErrorLog(QStringLiteral("TLogonBox.OKBtnClick"), text);
            showConnectFailure(text);
        }
    } catch (const FbError& e) {
        if (e.IscErrorCode() == kIscIoError || e.IscErrorCode() == kIscNetworkError) {
            TMessageBox2Rec rec;
            fillReasons(rec);
            ShowMessageBox2(rec);
        } else {
            showConnectFailure(QStringLiteral("(IBXエラーコード:%1) %2")
                                   .arg(e.IscErrorCode())
                                   .arg(FbErrorMessage(e.IscErrorCode(), e.SQLCode())));
        }
    } catch (const std::exception& e) {
        showConnectFailure(ExceptionText(e));
    }
    return false;
}

void TLogonBox::logon(int opCode)
{
    answerLogon(
        [this, opCode] {
            TSystemDef& sd = SystemDef();
            const TLogonAnswer answer = TLogonUser::Test(sd.PCNAME, sd.GROUPID, opCode, kAppVersion, txtPassword->text());
            if (answer.NUM == 0 || answer.NUM == 1) {
                sd.OPNO = static_cast<int32_t>(int64_t{sd.GROUPID} * 10000 + answer.LOGINCODE);
                sd.LOGINCODE = answer.LOGINCODE;
                sd.JOBLEVEL = answer.JOBLEVEL;
                const TLogonOperator op = TLogonUser::ReadOperator(sd.GROUPID, sd.LOGINCODE);
                sd.OPNAME = op.OPNAME;
                sd.JIMUSHO = op.JIMUSHO;
                sd.MYNUMBER_ADM = op.MYNUMBER_ADM;
                // On a server the work folder lies on the server's own drive; host paths
                // carry no drive, so it is the server work folder itself.
                sd.SVBACKUPDIR = IsServerConnectMode() ? DefaultTempDir : QString();
                WriteConnectMode(connectionKind());
            }
            return answer;
        },
        kLogonFailed, kWrongCode, txtOpCode);
}

void TLogonBox::answerLogon(const std::function<TLogonAnswer()>& logOn, const QString& failure,
                            const QString& wrongPassword, QWidget* wrongFocus)
{
    TLogonAnswer answer;
    try {
        SystemDef().OPNO = 0;
        answer = logOn();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TLogonBox.OKBtnClick"), withTitle(failure));
        done(2);
        return;
    } catch (const std::exception& e) {
        fnShowError(withTitle(failure), ExceptionText(e));
        done(2);
        return;
    }
    switch (answer.NUM) {
    case 0:
    case 1:
        done(1);
        break;
    case -1:
        ShowMessageBox(wrongPassword, TMsgDlgType::mtError);
        wrongFocus->setFocus();
        break;
    case -3:
        ShowMessageBox(kAlreadyLoggedOn, TMsgDlgType::mtError);
        break;
    default:
        break; // the dialog stays open
    }
}

// ---- The password confirmation of run modes 1-3 ----

void TLogonBox::setUpConfirmation()
{
    FConfirmOpCode = RunMode == 3 ? 2 : 1;
    setWindowTitle(QStringLiteral("パスワードの確認"));
    Label1->setText(withTitle(kEntryTitle));
    Label2->setText(QStringLiteral("パスワードを入力して下さい。"));
    Label3->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, txtGroupID, Label5, txtOpCode, GroupBox2})
        w->hide();
    btnUpPassword->setToolTip(QStringLiteral("パスワードを変更します。"));
    btnUpPassword->setVisible(RunMode == 2 || RunMode == 3);
    connect(btnUpPassword, &QPushButton::clicked, this, [this] { btnUpPasswordClick(); });
    if (RunMode == 2)
        connect(new QShortcut(kOfficeKeys, this), &QShortcut::activated, this, [this] { OfficeKeyDown(); });
    if (RunMode == 2 || RunMode == 3)
        connect(new QShortcut(kPasswordResetKeys, this), &QShortcut::activated, this, [this] { PasswordResetKeyDown(); });

    m_serverSettings = std::make_unique<TAppIniCreateBox>();
    btnSA->setChecked(true);
    btnSAClick();
    fnGetConnectSettings(0);
    connect(OKBtn, &QPushButton::clicked, this, [this] { ConfirmOKBtnClick(); });
    m_ready = true;
}

void TLogonBox::showConfirmation()
{
    txtPassword->setFocus();
    raise();
    activateWindow();
    if (RunMode != 2 && RunMode != 3)
        return;
    if (SystemDef().SYSDIR.isEmpty()) {
        ShowMessageBox(QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。"), TMsgDlgType::mtError);
        OKBtn->setEnabled(false);
        btnUpPassword->setEnabled(false);
        CancelBtn->setFocus();
        return;
    }
    takeEntryPassword(false);
}

void TLogonBox::takeEntryPassword(bool openSetDialogNow)
{
    const TEntryPassword entry = GetEntryPassword(FConfirmOpCode);
    if (entry == epUnreadable) {
        // Without knowing whether a password is stored nothing may set one: only Cancel leads on.
        OKBtn->setEnabled(false);
        btnUpPassword->setEnabled(false);
        CancelBtn->setFocus();
        return;
    }
    FPasswordReady = entry == epStored ? 1 : 0;
    OKBtn->setEnabled(FPasswordReady == 1);
    btnUpPassword->setEnabled(true);
    if (FPasswordReady)
        return;
    if (openSetDialogNow)
        btnUpPasswordClick();
    else // after the showing, so that the dialog is on screen beneath it
        QMetaObject::invokeMethod(this, [this] { btnUpPasswordClick(); }, Qt::QueuedConnection);
}

void TLogonBox::OfficeKeyDown()
{
    FJimusho = 1;
    Image1->hide();
    Image2->show();
}

void TLogonBox::PasswordResetKeyDown()
{
    if (ClearPassword(FConfirmOpCode))
        takeEntryPassword(true);
}

void TLogonBox::btnUpPasswordClick()
{
    if (!FUpPasswordBox)
        FUpPasswordBox = std::make_unique<TUpPasswordBox>(this);
    const int opCode = FConfirmOpCode;
    FUpPasswordBox->Setup(FPasswordReady == 1);
    FUpPasswordBox->CurrentPasswordCheck = [this, opCode](const QString& typed) {
        bool match = false;
        withSystemDatabase(QStringLiteral("TLogonBox.GetEntryPassword"), kConfirmFailed, [&] {
            match = TLogonUser::PasswordMatches(SystemDef().PCNAME, SystemDef().GROUPID, opCode, typed);
        });
        return match;
    };
    // Only OK after the dialog's own checks fills a new password.
    if (FUpPasswordBox->ShowModal() != 1 || FUpPasswordBox->NewPassword().isEmpty())
        return;
    if (UpdatePassword(opCode, FUpPasswordBox->CurrentPassword(), FUpPasswordBox->NewPassword())) {
        FPasswordReady = 1;
        OKBtn->setEnabled(true);
    }
}

bool TLogonBox::withSystemDatabase(const QString& context, const QString& failure, const std::function<void()>& work)
{
    dm().IBDatabaseDEF.Close();
    bool connected = false;
    try {
        connected = dm().fnAccDefConnected(SystemDef().HOSTNAME, true);
    } catch (const std::exception&) {
        connected = false; // the data module has reported it
    }
    if (!connected) {
        ShowMessageBox(kSystemDbFailed, TMsgDlgType::mtError);
        return false;
    }
    bool done = false;
    try {
        work();
        done = true;
    } catch (const FbError& e) {
        FbErrorLog(e, context, QString());
        ShowMessageBox(failure, TMsgDlgType::mtError);
    } catch (const std::exception& e) {
        fnShowError(failure, ExceptionText(e));
    }
    dm().IBDatabaseDEF.Close();
    return done;
}

bool TLogonBox::ClearPassword(int opCode)
{
    return withSystemDatabase(QStringLiteral("TLogonBox.UpdatePassword"), kUpdateFailed,
                              [&] { TLogonUser::ClearPassword(SystemDef().GROUPID, opCode); });
}

TLogonBox::TEntryPassword TLogonBox::GetEntryPassword(int opCode)
{
    TEntryPassword entry = epUnreadable;
    withSystemDatabase(QStringLiteral("TLogonBox.GetEntryPassword"), kConfirmFailed, [&] {
        entry = TLogonUser::PasswordStored(SystemDef().GROUPID, opCode) ? epStored : epNone;
    });
    return entry;
}

bool TLogonBox::UpdatePassword(int opCode, const QString& current, const QString& newPassword)
{
    bool stored = false;
    withSystemDatabase(QStringLiteral("TLogonBox.UpdatePassword"), kUpdateFailed, [&] {
        stored = TLogonUser::StorePassword(SystemDef().PCNAME, SystemDef().GROUPID, opCode, current, newPassword);
        if (!stored)
            ShowMessageBox(QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。"), TMsgDlgType::mtWarning);
    });
    return stored;
}

void TLogonBox::ConfirmOKBtnClick()
{
    txtOpCode->setText(QString::number(FConfirmOpCode));
    if (fnGetConnectSettings(0) == 0) {
        ShowMessageBox(kIniFailed, TMsgDlgType::mtError);
        return;
    }
    if (!connectSystemDatabase())
        return;
    answerLogon(
        [this] {
            TSystemDef& sd = SystemDef();
            const TLogonAnswer answer = TLogonUser::Test(sd.PCNAME, sd.GROUPID, FConfirmOpCode, sd.APPVERNO, txtPassword->text());
            if (answer.NUM == 0 || answer.NUM == 1) {
                sd.OPNO = static_cast<int32_t>(int64_t{sd.GROUPID} * 10000 + 9999);
                const TLogonOperator op = TLogonUser::ReadOperator(sd.GROUPID, answer.LOGINCODE);
                sd.OPNAME = op.OPNAME;
                sd.JOBLEVEL = answer.JOBLEVEL;
                // Run mode 2 takes the office flag from the maintenance key, not from the row.
                sd.JIMUSHO = RunMode == 2 ? FJimusho == 1 : op.JIMUSHO;
                sd.LOGINCODE = 9999;
                sd.MYNUMBER_ADM = true;
                switch (RunMode) {
                case 1: sd.OPNAME = QStringLiteral("電子帳簿"); break;
                case 2: sd.OPNAME = QStringLiteral("経営ミロベイン"); break;
                case 3:
                    sd.OPNAME = QStringLiteral("現金出納帳");
                    sd.MYNUMBER_ADM = false;
                    break;
                default: break;
                }
            }
            return answer;
        },
        kConfirmFailed + QStringLiteral("\r%sを終了します。"),
        QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。"), txtPassword);
}
