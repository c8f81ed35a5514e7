#include "app/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppDialogs.h"
#include "linkage/EDataExportError.h"
#include "app/ModuleLauncher.h"
#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "core/AppEnvironment.h"
#include "core/AppGlobals.h"
#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/SettingsIni.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"
#include "platform/win/CallerLink.h"
#include "platform/win/PathUtil.h"
#include "platform/win/SystemInfo.h"
#include "selection/TDataListRec.h"
#include "selection/TDataSentakuListCtl.h"
#include "selection/TLogonBox.h"
#include "ui/dialogs/TAppIniCreateBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/TxWizard.h"

namespace {

const QString kTaxAppName = QStringLiteral("法人税のベルカーン（減価償却）");
const QString kRequiredDataVersion = QStringLiteral("10.0.0");

QLabel* memoLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

TForm1::TForm1(const QStringList& args, QWidget* parent)
    : QWidget(parent)
{
    InstallProcessHooks();
    buildForm();
    Wizard1->setCurrentWidget(page1);
    parseCommandLine(args);
    loadAppInfo();
    CopyAppInfoToGlobals(AppInfo());

    m_export = std::make_unique<THojinZeiGenkaDataExport>(m_functionId, m_exportFileName);
    if (!TComDataExport::CompareVersionStrings(m_export->ProductVersion, m_export->RequiredVersion))
        halt(QStringLiteral("このアプリケーションはインストールされている「") + AppInfo().AppTitle
             + QStringLiteral("」のバージョンに対応していません。") + QStringLiteral("\r")
             + QStringLiteral("バージョン:") + m_export->RequiredVersion + QStringLiteral("以降をインストールしてください。")
             + QStringLiteral("\r") + QStringLiteral("\r") + QStringLiteral("アプリケーションを強制終了します。"));

    m_documentsFolder = fnIncludeBackslash(fnGetMyDocumentsFolder());
    setWindowTitle(m_export->Caption);
    setPageTexts();
    Edit4a->setText(m_export->ExportFileName);
}

TForm1::~TForm1()
{
    // Writes "Velkarn.ini".
    m_export.reset();
    m_listCtl.reset();
    m_dataInfo.reset();
    ClearProcessHooks();
    if (m_caller) {
        m_caller->SetForegroundWindow();
        m_caller->EnableWindow(true);
        m_caller->PostMessage(m_messageNo, m_functionId, m_resultCode);
    }
}

void TForm1::buildForm()
{
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(677, 439);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(13);
    setFont(f);

    Wizard1 = new TxWizard(this);
    Wizard1->setObjectName(QStringLiteral("Wizard1"));
    page1 = new QWidget;
    page1->setObjectName(QStringLiteral("page1"));
    page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page2"));
    page4 = new QWidget;
    page4->setObjectName(QStringLiteral("page4"));
    page5 = new QWidget;
    page5->setObjectName(QStringLiteral("page5"));

    {
        auto* l = new QVBoxLayout(page1);
        Memo1a = memoLabel(page1, QStringLiteral("Memo1a"));
        Memo1b = memoLabel(page1, QStringLiteral("Memo1b"));
        l->addWidget(Memo1a);
        l->addWidget(Memo1b, 1);
    }
    {
        auto* l = new QVBoxLayout(page2);
        Label2a = memoLabel(page2, QStringLiteral("Label2a"));
        listDataInfo = new QTableWidget(0, 2, page2);
        listDataInfo->setObjectName(QStringLiteral("listDataInfo"));
        listDataInfo->horizontalHeader()->hide();
        listDataInfo->verticalHeader()->hide();
        listDataInfo->setColumnWidth(0, 150);
        listDataInfo->setColumnWidth(1, 261);
        listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listDataInfo->setSelectionMode(QAbstractItemView::NoSelection);
        btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"), page2);
        btnDataSentaku->setObjectName(QStringLiteral("btnDataSentaku"));
        l->addWidget(Label2a);
        auto* row = new QHBoxLayout;
        row->addWidget(listDataInfo, 1);
        row->addWidget(btnDataSentaku, 0, Qt::AlignTop);
        l->addLayout(row, 1);
        connect(btnDataSentaku, &QPushButton::clicked, this, &TForm1::btnDataSentakuClick);
    }
    {
        auto* l = new QVBoxLayout(page4);
        Label4a = memoLabel(page4, QStringLiteral("Label4a"));
        Edit4a = new QLineEdit(page4);
        Edit4a->setObjectName(QStringLiteral("Edit4a"));
        BitBtn4a = new QPushButton(QStringLiteral("参照"), page4);
        BitBtn4a->setObjectName(QStringLiteral("BitBtn4a"));
        l->addWidget(Label4a);
        auto* row = new QHBoxLayout;
        row->addWidget(Edit4a, 1);
        row->addWidget(BitBtn4a);
        l->addLayout(row);
        l->addStretch(1);
        connect(BitBtn4a, &QPushButton::clicked, this, &TForm1::BitBtn4aClick);
    }
    {
        auto* l = new QVBoxLayout(page5);
        Memo5a = memoLabel(page5, QStringLiteral("Memo5a"));
        Memo5a->setText(QStringLiteral("以下の内容で中間ファイルを作成します。\n[完了]をクリックすると作成を開始します。"));
        Memo5b = new QPlainTextEdit(page5);
        Memo5b->setObjectName(QStringLiteral("Memo5b"));
        Memo5b->setReadOnly(true);
        QFont fixed(QStringLiteral("IPAGothic"));
        fixed.setStyleHint(QFont::Monospace);
        fixed.setFixedPitch(true);
        fixed.setPixelSize(13);
        Memo5b->setFont(fixed);
        l->addWidget(Memo5a);
        l->addWidget(Memo5b, 1);
    }
    for (QWidget* page : {page1, page2, page4, page5})
        Wizard1->addWidget(page);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Wizard1->SetBackButton(Button1);
    Wizard1->SetNextButton(Button2);
    Wizard1->OnNextClicking = [this](bool finalState, bool& allow) { Wizard1NextClicking(finalState, allow); };
    Wizard1->OnNextClick = [this](bool finalState) { Wizard1NextClick(finalState); };
    connect(Wizard1, &QStackedWidget::currentChanged, this, &TForm1::Wizard1PageChanged);
    connect(btnCancel, &QPushButton::clicked, this, &TForm1::btnCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Wizard1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    xAnimeProgressDialog1 = new TxAnimeProgressDialog(this);
    xAnimeProgressDialog1->SetParentHandle(this);
}

// The progress window of long steps: the program folder's animation, no cancel button.
void TForm1::showProgress(const QString& caption, const QString& text)
{
    xAnimeProgressDialog1->SetCaption(caption);
    xAnimeProgressDialog1->SetInfoLabel(text);
    xAnimeProgressDialog1->SetAviFile(PathUtil::Join(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);
}

void TForm1::halt(const QString& message)
{
    ShowError(message);
    // The caller is told even of a halt: it must not stay disabled.
    if (m_caller) {
        m_caller->SetForegroundWindow();
        m_caller->EnableWindow(true);
        m_caller->PostMessage(m_messageNo, m_functionId, 2);
        m_caller = nullptr;
    }
    ClearProcessHooks();
    throw EProgramHalt();
}

void TForm1::parseCommandLine(const QStringList& args)
{
    if (args.size() > 1)
        halt(QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。"));
    if (args.isEmpty())
        return;
    const QStringList items = args.first().split(QLatin1Char(','));
    const auto item = [&](int i) { return i < items.size() ? items[i] : QString(); };
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    const qint64 window = item(0).trimmed().toLongLong(&ok1);
    const int message = item(1).trimmed().toInt(&ok2);
    const int function = item(2).trimmed().toInt(&ok3);
    if (ok1 && window != 0) {
        m_callerWindow = window;
        m_caller = new CallerLink(this);
        if (m_caller->Connect(window)) {
            connect(m_caller, &CallerLink::CloseRequested, this, [this] {
                m_resultCode = 1;
                close();
            });
            m_caller->EnableWindow(false);
        }
    }
    m_messageNo = ok2 ? message : 0;
    m_functionId = ok3 ? function : 0;
    // Items that are not decimal integers cannot name a caller.
    if (!ok1 || !ok2 || !ok3)
        halt(QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。"));
    m_exportFileName = item(3);
    Wizard1->removeWidget(page4);
    page4->hide();
}

void TForm1::loadAppInfo()
{
    const int rc = fnLoadAppInfo(QApplication::applicationFilePath(), AppInfo());
    if (rc == 1)
        return;
    if (rc == 0)
        halt(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。"));
    if (rc == -1)
        halt(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。"));
    halt(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。"));
}

void TForm1::setPageTexts()
{
    const QString product = m_export->ProductName;
    const QString body = QStringLiteral("『%1』が起動している場合は終了してください。").arg(product)
                         + QStringLiteral("\n\n\n\n\n\n") + QStringLiteral("作成を始めるには[次へ]をクリックしてください。");
    if (!HasCaller())
        Memo1a->setText(QStringLiteral("『%1』から『%2』へデータを連動させるための").arg(product, kTaxAppName)
                        + QStringLiteral("\n") + QStringLiteral("中間ファイルを作成します。"));
    else
        Memo1a->setText(QStringLiteral("『%1』から『%2』へデータの連動をおこないます。").arg(product, kTaxAppName));
    Memo1b->setText(body);
    Label2a->setText(QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));
    Label4a->setText(QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(kTaxAppName));
}

bool TForm1::StartupCheck()
{
    m_startupFailure = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。").arg(QString());
    try {
        try {
            prepareEnvironment();
        } catch (const std::runtime_error& e) {
            // The environment step says itself what went wrong.
            m_startupFailure = QString::fromUtf8(e.what());
            throw;
        }
        QApplication::setApplicationDisplayName(m_export->Caption);
        setWindowTitle(m_export->Caption);
        if (!dmExists())
            new TDM(); // the data module lives until the program ends
        return true;
    } catch (const std::exception&) {
    }
    ShowError(m_startupFailure);
    return false;
}

void TForm1::prepareEnvironment()
{
    TSystemDef& def = SystemDef();
    const QString notSetUp = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。")
                                 .arg(def.APPTITLE);
    const QString appData = fnExcludeBackslash(SystemInfo::CommonAppDataFolder());
    if (appData.isEmpty()) {
        throw std::runtime_error(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。")
                                     .arg(def.APPTITLE).toStdString());
    }
    const QString iniFile = JoinPath(JoinPath(appData, HomeDir), AppName + QStringLiteral(".ini"));
    const auto localEmpty = [&] {
        const TIniFile ini(iniFile);
        return !ini.Exists() || ini.ReadSection(QStringLiteral("LOCAL")).isEmpty();
    };
    const auto runSettingsDialog = [&] {
        fnForceDirectories(QFileInfo(iniFile).absolutePath());
        def.INIFILE = iniFile;
        TAppIniCreateBox box(this);
        if (box.exec() != QDialog::Accepted) {
            throw std::runtime_error(notSetUp.toStdString());
        }
    };

    for (;;) {
        if (RunMode == 0 && !TIniFile(iniFile).Exists())
            runSettingsDialog();
        if (localEmpty())
            runSettingsDialog();
        if (localEmpty()) {
            throw std::runtime_error(notSetUp.toStdString());
        }
        InitAppEnvironment(font());
        ConnectMode = static_cast<uint8_t>(ReadConnectMode());
        const TIniFile ini(def.INIFILE);
        def.HOSTNAME = ini.ReadString(QStringLiteral("LOCAL"), QStringLiteral("HOSTNAME"), QString());
        switch (ConnectMode) {
        case 0:
            def.HOSTNAME.clear();
            def.GOGLOBAL = false;
            def.ConnectFlag3 = false;
            def.GROUPID = 10000;
            return;
        case 2:
            def.GROUPID = def.GROUP ? 0 : 10000;
            return;
        default:
            if (!def.HOSTNAME.isEmpty()) {
                def.GOGLOBAL = false;
                def.GROUP = false;
                def.GROUPID = 10000;
                return;
            }
            ShowInfo(QStringLiteral("データベースサーバーのコンピュータ名が設定されていません。\r初期設定画面を開きます。"));
            runSettingsDialog();
        }
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the window is on screen, as the first showing does.
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow()
{
    repaint();
    // The process display name of the start-up and closing messages.
    SystemDef().APPTITLE = QStringLiteral("ベルカーン連動コンポーネント");
    TLogonBox logon(this);
    m_loggedOn = logon.Ready() && logon.exec() == QDialog::Accepted;
    if (!m_loggedOn) {
        dm().IBDatabaseDEF.Close();
        QApplication::exit(0);
        return;
    }
    if (!dm().fnGetSysDef()) {
        dm().DeleteLogonInfo();
        m_loggedOn = false;
        dm().IBDatabaseDEF.Close();
        QApplication::exit(0);
        return;
    }
    dm().fnGetGengoTable();
}

void TForm1::btnCancelClick()
{
    if (AppMessageBox(QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"),
                      TMsgDlgType::mtInformation, TMsgButtons::YesNo)
        == TMsgResult::Yes) {
        m_resultCode = 1;
        close();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_dataConnected) {
        if (!dm().IBDatabaseDAT.Connected())
            dm().fnAccDatConnected(SystemDef().HOSTNAME, SystemDef().DataDir, false);
        dm().AccDatDisconnect(SystemDef().DataDir, true, true);
        m_dataConnected = false;
    }
    if (m_loggedOn) {
        if (!dm().IBDatabaseDEF.Connected())
            dm().fnAccDefConnected(SystemDef().HOSTNAME, false);
        dm().DeleteLogonInfo();
        if (RunMode == 0)
            SendShareData();
        dm().IBDatabaseDEF.Close();
        m_loggedOn = false;
    }
    event->accept();
}

TDataSentakuListCtl& TForm1::listCtl()
{
    if (!m_listCtl)
        m_listCtl = std::make_unique<TDataSentakuListCtl>();
    m_listCtl->FConnectMode = ConnectMode;
    return *m_listCtl;
}

void TForm1::disconnectData()
{
    dm().AccDatDisconnect(SystemDef().DataDir, true, true);
    m_dataConnected = false;
}

void TForm1::btnDataSentakuClick()
{
    if (m_dataConnected) {
        disconnectData();
        SendShareData();
    }
    if (SelectAndConnectData(3, true)) {
        const TACCINF& acc = AccInf();
        listDataInfo->setRowCount(0);
        const auto addRow = [&](const QString& name, const QString& value) {
            const int row = listDataInfo->rowCount();
            listDataInfo->insertRow(row);
            listDataInfo->setItem(row, 0, new QTableWidgetItem(name));
            listDataInfo->setItem(row, 1, new QTableWidgetItem(value));
        };
        if (!acc.CODETYPENAME.isEmpty())
            addRow(QStringLiteral("データ区分"), QStringLiteral("%1／%2").arg(acc.DATATYPENAME, acc.CODETYPENAME));
        else
            addRow(QStringLiteral("データ区分"), acc.DATATYPENAME);
        if (acc.DATATYPE == 1)
            addRow(QStringLiteral("会社名"), acc.SHOUGOU);
        else if (acc.DATATYPE == 2)
            addRow(QStringLiteral("データ名"), acc.SHOUGOU);
        addRow(QStringLiteral("会計年度"), QStringLiteral("%1期").arg(acc.NENDO));
        addRow(QStringLiteral("会計期間"), fnDateToWareki(acc.KISHU, acc.KIMATU));
    }
    if (SystemDef().DataDir.trimmed().isEmpty())
        listDataInfo->setRowCount(0);
}

bool TForm1::SelectAndConnectData(int syoriType, bool ask)
{
    TSystemDef& def = SystemDef();
    if (def.DataDir.isEmpty())
        ask = true;
    def.DATAVER.clear();
    def.ProcessHistoryFlag = false;
    const QString previous = def.DataDir;
    bool firstRound = true;
    const auto askAgain = [](const QString& text) {
        return AppMessageBox(text, TMsgDlgType::mtConfirmation, TMsgButtons::OKCancel) == TMsgResult::OK;
    };

    for (;;) {
        bool success = false;
        int result = 1;
        if (ask) {
            QStringList lines{QStringLiteral("SyoriType=%1").arg(syoriType), QStringLiteral("JyokenSet=1")};
            if (m_export->SelectionPattern == 1)
                lines << QStringLiteral("DataType=%1").arg(-13) << QStringLiteral("CodeType=%1").arg(0);
            else if (m_export->SelectionPattern == 2)
                lines << QStringLiteral("DataType=2");
            lines << QStringLiteral("DataVerMajor=%1").arg(m_export->DataVersionMajor);
            result = StartModule(QStringLiteral("QmDataSenkaku"), 1, lines.join(QLatin1Char('\r')));
        } else {
            ask = true; // the remembered folder is used once without asking
        }
        if (result != 1) {
            success = false;
            if (!firstRound)
                def.DataDir = previous;
        } else {
            success = true;
        }
        // A cancelled choice goes on with the folder that was chosen before: the data set
        // the button disconnected is connected again.
        if (def.DataDir.trimmed().isEmpty())
            return success;

        if (RunMode == 0) {
            QString sharePath;
            int32_t netDrive = 0;
            int32_t kyoyuLock = 0;
            if (listCtl().ConvLocalPathToSharePath(def.DataDir, sharePath, netDrive, kyoyuLock)) {
                if (ReceiveShareData(def.KyoyuDataAuto != 0) != 1) {
                    def.DataDir = previous;
                    continue;
                }
            } else {
                if (!askAgain(QStringLiteral("共有データパスの変換に失敗しました。\rデータ選択画面を開き、選択しなおしますか？\r"))) {
                    def.DataDir.clear();
                    return false;
                }
                def.DataDir = previous;
                continue;
            }
        }

        showProgress(QStringLiteral("接続中"), QStringLiteral("会計データに接続中です…"));

        m_dataConnected = dm().fnAccDatConnected(def.HOSTNAME, def.DataDir, true);
        bool cancelled = false;
        if (!m_dataConnected) {
            cancelled = !askAgain(QStringLiteral("データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
        } else if (!dm().fnGetAccInfo()) {
            cancelled = !askAgain(QStringLiteral("データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
            disconnectData();
        } else if (!dm().fnGetExistsOpeDefSisetu()) {
            cancelled = !askAgain(QStringLiteral("このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
            disconnectData();
        } else {
            QString version;
            dm().fnGetDataBaseVer(version);
            def.DATAVER = version;
            if (!TComDataExport::CompareVersionStrings(version, kRequiredDataVersion)) {
                cancelled = !askAgain(QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:")
                                      + kRequiredDataVersion + QStringLiteral("以降のデータを選択して下さい。") + QStringLiteral("\r")
                                      + QStringLiteral("\r") + QStringLiteral("データ選択画面を開き、別のデータを選択しますか？")
                                      + QStringLiteral("\r"));
                disconnectData();
            }
        }
        if (cancelled) {
            if (m_dataConnected)
                disconnectData();
            def.DataDir.clear();
            xAnimeProgressDialog1->Close();
            return false;
        }
        if (!m_dataConnected)
            SendShareData();
        xAnimeProgressDialog1->Close();
        if (m_dataConnected)
            return success;
        firstRound = false;
    }
}

int TForm1::ReceiveShareData(bool automate)
{
    if (RunMode != 0 || ConnectMode != 0)
        return 1;
    TSystemDef& def = SystemDef();
    QString sharePath;
    int32_t netDrive = 0;
    int32_t kyoyuLock = 0;
    if (!listCtl().ConvLocalPathToSharePath(def.DataDir, sharePath, netDrive, kyoyuLock)) {
        ShowWarning(QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。"));
        return 0;
    }
    if (netDrive == 0)
        return 1; // not taken from the shared server
    if (!automate) {
        ShowWarning(QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
        return 0;
    }
    // Fetching from the shared server is not part of this program's road: the shared
    // copy cannot be checked here, so the data set is refused as the Part's failure path does.
    ShowInfo(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。")
             + QStringLiteral("\r共有データパス: ") + sharePath);
    return 0;
}

int TForm1::SendShareData()
{
    TSystemDef& def = SystemDef();
    if (RunMode != 0 || ConnectMode != 0 || def.DataDir.isEmpty())
        return 1;
    if (def.HASON != 0)
        return 0;
    if (def.KyoyuDataAuto == 0)
        return 1;
    QString sharePath;
    int32_t netDrive = 0;
    int32_t kyoyuLock = 0;
    if (!listCtl().ConvLocalPathToSharePath(def.DataDir, sharePath, netDrive, kyoyuLock)) {
        ShowWarning(QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。"));
        return 0;
    }
    return 1;
}

bool TForm1::CheckPage2()
{
    if (SystemDef().DataDir.isEmpty() || listDataInfo->rowCount() == 0) {
        ShowWarning(QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。"));
        btnDataSentaku->setFocus();
        return false;
    }
    const TACCINF& acc = AccInf();
    m_export->DataSetFolder = SystemDef().DataDir;
    m_export->TradeName = acc.SHOUGOU;
    m_export->Nendo = acc.NENDO;
    m_export->Kishu = acc.KISHU;
    m_export->Kimatu = acc.KIMATU;
    m_export->Sime = acc.SIME;
    m_export->DataType = acc.DATATYPE;
    m_export->CodeType = acc.CODETYPE;
    if (HasCaller())
        MakeSummaryText();
    return true;
}

bool TForm1::CheckPage4()
{
    const QString name = Edit4a->text();
    if (name.isEmpty() || QFileInfo(name).fileName().isEmpty()) {
        ShowWarning(QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r"));
        Button2->setText(Wizard1->NextButtonCap);
        return false;
    }
    // No drives here: the root folder stands for the system drive's root.
    const QString folder = fnIncludeBackslash(QFileInfo(name).path());
    if (QFileInfo(name).isAbsolute() && folder == QLatin1String("/")) {
        ShowWarning(QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%1)直下にﾌｧｲﾙは指定できません。").arg(QStringLiteral("/")) + QStringLiteral("\r")
                    + QStringLiteral("別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + QStringLiteral("\r"));
        Button2->setText(Wizard1->NextButtonCap);
        return false;
    }
    MakeSummaryText();
    return true;
}

void TForm1::MakeSummaryText()
{
    const THojinZeiGenkaDataExport& ex = *m_export;
    QStringList lines;
    lines << QStringLiteral("【連動元情報】");
    lines << QStringLiteral(" 会社名        : %1").arg(ex.TradeName);
    if (ex.Nendo < 1)
        lines << QStringLiteral(" 会計年度      : %1 期").arg(QStringLiteral("-"));
    else
        lines << QStringLiteral(" 会計年度      : %1 期").arg(ex.Nendo);
    lines << QStringLiteral(" 会計期間      : %1 ～ %2")
                 .arg(fnFormatWarekiKanji(QStringLiteral("yyyy年m月d日"), 1, ex.Kishu),
                      fnFormatWarekiKanji(QStringLiteral("yyyy年m月d日"), 1, ex.Kimatu));
    if (!HasCaller()) {
        m_export->ExportFileName = Edit4a->text();
        lines << QString() << QStringLiteral("【中間ﾌｧｲﾙ】");
        const QString name = m_export->ExportFileName;
        if (name.contains(QLatin1Char('/')))
            lines << QStringLiteral(" %1").arg(name);
        else
            lines << QStringLiteral(" %1/%2").arg(m_documentsFolder, name);
    }
    Memo5b->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm1::Wizard1PageChanged()
{
    if (Wizard1->currentWidget() == page2 && listDataInfo->rowCount() == 0)
        btnDataSentaku->setFocus();
}

void TForm1::Wizard1NextClicking(bool, bool& allowChange)
{
    QWidget* page = Wizard1->currentWidget();
    if (page == page2)
        allowChange = CheckPage2();
    else if (page == page4)
        allowChange = CheckPage4();
}

void TForm1::BitBtn4aClick()
{
    QFileDialog dialog(this, QStringLiteral("中間ﾌｧｲﾙの指定"), m_documentsFolder,
                       QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML);;すべてのﾌｧｲﾙ(*.*) (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (QFileInfo::exists(Edit4a->text()))
        dialog.selectFile(Edit4a->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit4a->setText(dialog.selectedFiles().first());
}

void TForm1::Wizard1NextClick(bool finalState)
{
    if (!finalState)
        return;
    showProgress(QStringLiteral("連動データの作成中"), QStringLiteral("連動データの作成中です…"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int result = mifFailed;
    try {
        result = MakeIntermediateFile();
    } catch (const std::exception& e) {
        // A failure outside the export's own errors (the file could not be saved, a
        // database error) is a failed run, never a created file.
        xAnimeProgressDialog1->Close();
        QApplication::restoreOverrideCursor();
        ShowError(QString::fromUtf8(e.what()));
        result = mifFailed;
    }
    xAnimeProgressDialog1->Close();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    switch (result) {
    case mifCreated:
        if (!HasCaller())
            ShowInfo(QStringLiteral("中間ファイルが作成されました。\r"));
        m_resultCode = 0;
        close();
        break;
    case mifInformation:
        m_resultCode = 1;
        break;
    default:
        ShowError(QStringLiteral("中間ファイルの作成に失敗しました。\r"));
        m_resultCode = 2;
        close();
        break;
    }
}

int TForm1::MakeIntermediateFile()
{
    int result = mifFailed;
    TXmlSaveDoc doc(QStringLiteral("1.0"), QString(), QStringLiteral("Shift_JIS"));
    doc.StreamTo(m_export->ExportFileName); // the register goes to disk as it is read
    try {
        m_export->SetSystemNode(doc);
        m_export->SetBasicNode(doc);
        m_export->Export(doc);
        doc.SaveToFile(m_export->ExportFileName);
        result = mifCreated;
    } catch (const EDataExportError& e) {
        xAnimeProgressDialog1->SetAnimeActive(false);
        const QString text = e.Message() + QStringLiteral("\r") + e.Detail() + QStringLiteral("\r");
        if (e.ErrorCode() == 16 || e.ErrorCode() == 6) {
            ShowInfo(text);
            result = mifInformation;
        } else {
            ShowError(text);
        }
    }
    return result;
}
