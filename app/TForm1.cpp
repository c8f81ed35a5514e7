#include "app/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/AppDialogs.h"
#include "app/AttachWait.h"
#include "app/DataConnection.h"
#include "app/DisplayLoss.h"
#include "app/EndWatchdog.h"
#include "app/ExportFileName.h"
#include "app/FirstPaint.h"
#include "app/ModuleLauncher.h"
#include "app/QueuedInput.h"
#include "app/TerminationSignals.h"
#include "app/WizardSummary.h"
#include "core/AppEnvironment.h"
#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/DateText.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/ServerWait.h"
#include "core/SystemDbWarmUp.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "linkage/EDataExportError.h"
#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/db/FbApi.h"
#include "platform/db/FbError.h"
#include "platform/win/CallerLink.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "selection/TLogonBox.h"
#include "ui/dialogs/TAppIniCreateBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/TxWizard.h"
#include "ui/dialogs/WaitCursor.h"

namespace {

const QString kTaxAppName = QStringLiteral("法人税のベルカーン（減価償却）");
// The program's title in the start-up and closing messages.
const QString kProgramTitle = QStringLiteral("ベルカーン連動コンポーネント");
const QString kBadArgument = QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
// Polling of a termination while dialogs are open or an operation runs.
constexpr int kEndingPollMs = 50;
// The engine's start waits this long after the log-on window's showing for its first paint.
constexpr int kWarmUpLatestMs = 2000;
// How long a request to end waits for the main thread to come out of a database call.
constexpr int kEndGraceMs = 5000;

QLabel* memoLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// One step of the close sequence: a failure is logged and the next step still runs. A
// database error goes to the database error log without a box (the connection may be gone,
// and the operator has been told so already); any other to the program's warning output.
template <class Step>
void closeStep(const char* what, Step&& step) noexcept
{
    try {
        step();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TForm1.FormCloseQuery"), QString(), false);
    } catch (const std::exception& e) {
        qWarning("close sequence, %s: %s", what, e.what());
    }
}

} // namespace

// Marks an operation during which a close (the close box, the caller's close, a
// termination) waits: it is applied when the last one ends.
class TForm1::Busy
{
public:
    explicit Busy(TForm1& form) : m_form(form) { ++m_form.m_busy; }
    ~Busy() { m_form.endBusy(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TForm1& m_form;
};

TForm1::TForm1(const QStringList& args, const QString& programFile, QWidget* parent)
    : QWidget(parent)
{
    InstallProcessHooks();
    buildForm();
    Wizard1->setCurrentWidget(page1);
    m_args = ParseCallerArgs(args);
    // Before the caller hears "disable": from then on a request to end must reach the
    // caller as a result, never kill the program without one.
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::Received, this, &TForm1::terminationRequested);
    EndRequestedHook = [this] { return m_ending; };
    // The log-on's attach waits on a thread of its own, the window and
    // the requests to end answered meanwhile.
    InstallAttachWait(kLogOnAttachBoundMs, [this] { return m_ending; });
    connectCaller();
    // A request to end while the main thread waits inside a database call is answered all
    // the same, within seconds: a signal, or the caller's close that the main loop cannot read.
    FbApi::WatchCallsOfThisThread();
    const auto closeUnread = [link = m_caller] { return link && link->CloseUnread(); };
    m_endWatchdog = std::make_unique<EndWatchdog>(kEndGraceMs, closeUnread, [this](bool closing) {
        const QString seconds = QString::number(kEndGraceMs / 1000);
        WriteErrorLog(QStringLiteral("TForm1.FormCloseQuery"),
                      closing ? QStringLiteral("終了処理のデータベースの処理が%1秒以内に終わらないため、"
                                               "終了処理を中断して終了しました。").arg(seconds)
                              : QStringLiteral("終了の要求を受けましたが、データベースの処理が%1秒以内に終わらないため、"
                                               "終了処理を行わずに終了しました。").arg(seconds));
        if (m_caller)
            m_caller->AnswerFromAnyThread(m_args.MessageNo, m_args.FunctionId, endRequestResult());
    });
    // The display gone, the program ends without its close: the caller is told all the same.
    m_displayLossAnswer = std::make_unique<DisplayLossAnswer>([this] { releaseCaller(m_resultCode); });
    if (!m_args.Valid)
        halt(kBadArgument);
    if (m_args.Given) {
        Wizard1->removeWidget(page4);
        page4->hide();
    }
    loadAppInfo(programFile);
    CopyAppInfoToGlobals(AppInfo());

    m_documentsFolder = fnIncludeBackslash(fnGetMyDocumentsFolder());
    const QString callerFile = m_args.Given ? ResolveExportFileName(m_args.ExportFileName, m_documentsFolder) : QString();
    m_export = std::make_unique<THojinZeiGenkaDataExport>(m_args.FunctionId, callerFile);
    if (!m_export->SettingsRefusal.isEmpty())
        halt(m_export->SettingsRefusal);
    if (!TComDataExport::CompareVersionStrings(m_export->ProductVersion, m_export->RequiredVersion))
        halt(QStringLiteral("このアプリケーションはインストールされている「") + AppInfo().AppTitle
             + QStringLiteral("」のバージョンに対応していません。") + QStringLiteral("\r")
             + QStringLiteral("バージョン:") + m_export->RequiredVersion + QStringLiteral("以降をインストールしてください。")
             + QStringLiteral("\r") + QStringLiteral("\r") + QStringLiteral("アプリケーションを強制終了します。"));

    m_data = std::make_unique<DataConnection>(*xAnimeProgressDialog1, this, m_export->SelectionPattern,
                                              m_export->DataVersionMajor);
    setWindowTitle(m_export->Caption);
    setPageTexts();

}

TForm1::~TForm1()
{
    m_endWatchdog.reset(); // the answer is the close's now
    RemoveAttachWait();
    ClearProcessHooks();
    EndRequestedHook = nullptr;
    m_signals->IgnoreAfterAnswer();
    releaseCaller(m_resultCode);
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

// The later pages are built when the wizard first turns to them (or a routine first needs
// their controls): before the log-on the form shows its introduction only, and the page
// stack then measures one page's texts.
void TForm1::buildLaterPage(QWidget* page)
{
    if (page == page2)
        buildPage2();
    else if (page == page4)
        buildPage4();
    else if (page == page5)
        buildPage5();
    else
        return;
    // Built into a page on screen: its controls show now, not after the next event.
    if (page->isVisible())
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
}

void TForm1::buildPage2()
{
    if (listDataInfo)
        return;
    auto* l = new QVBoxLayout(page2);
    Label2a = memoLabel(page2, QStringLiteral("Label2a"));
    Label2a->setText(QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));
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

void TForm1::buildPage4()
{
    if (Edit4a)
        return;
    auto* l = new QVBoxLayout(page4);
    Label4a = memoLabel(page4, QStringLiteral("Label4a"));
    Label4a->setText(QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(kTaxAppName));
    Edit4a = new QLineEdit(page4);
    Edit4a->setObjectName(QStringLiteral("Edit4a"));
    Edit4a->setText(m_export->ExportFileName());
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

void TForm1::buildPage5()
{
    if (Memo5b)
        return;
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

void TForm1::connectCaller()
{
    if (m_args.Window == 0)
        return;
    m_caller = new CallerLink(this);
    if (!m_caller->Connect(m_args.Window))
        return;
    // The caller's close is a request to end as a termination signal is: a wait or a box
    // under way (the lost connection's among them) does not hold it.
    connect(m_caller, &CallerLink::CloseRequested, this, &TForm1::terminationRequested);
    m_caller->EnableWindow(false);
}

// Brings the caller to the front, enables it and posts the result, once.
void TForm1::releaseCaller(int resultCode)
{
    if (!m_caller)
        return;
    m_caller->SetForegroundWindow();
    m_caller->EnableWindow(true);
    m_caller->PostMessage(m_args.MessageNo, m_args.FunctionId, resultCode);
    m_caller = nullptr; // the link itself is a child of the form
}

void TForm1::halt(const QString& message)
{
    ShowError(message);
    // The caller is told even of a halt: it must not stay disabled.
    m_signals->IgnoreAfterAnswer();
    releaseCaller(2);
    ClearProcessHooks();
    throw EProgramHalt();
}

void TForm1::loadAppInfo(const QString& programFile)
{
    const int rc = fnLoadAppInfo(programFile, AppInfo());
    if (rc != appInfoLoaded)
        halt(AppInfoLoadMessage(rc));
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
}

bool TForm1::StartupCheck()
{
    SystemDef().APPTITLE = kProgramTitle; // the start-up's refusals name the program
    m_startupFailure = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。").arg(kProgramTitle);
    try {
        try {
            // wait: the operator's own dialog; no work waits
            PrepareAppEnvironment(font(), [this] { return TAppIniCreateBox(this).exec() == QDialog::Accepted; });
        } catch (const std::runtime_error& e) {
            // The environment step says itself what went wrong.
            m_startupFailure = ExceptionText(e);
            throw;
        }
        // A request to end that dismissed the settings dialog ends the start here.
        if (!m_ending) {
            QApplication::setApplicationDisplayName(m_export->Caption);
            setWindowTitle(m_export->Caption);
            if (!dmExists())
                new TDM(); // the data module lives until the program ends
            m_started = true;
            return true;
        }
    } catch (const std::exception&) {
    }
    m_signals->Open(); // no engine was started
    if (!m_ending)
        ShowError(m_startupFailure);
    return false;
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
    if (m_closed) // a request to end came first: no log-on for a closed form
        return;
    Busy busy(*this);
    repaint();
    TLogonBox logon(this);
    // The engine's first attach (its plugins, the search through some 470 ICU library names,
    // the lock tables) on a thread of its own while the operator types, so that OK does not
    // wait for it. Not before the window is painted: the ICU search unmaps the loader's cache
    // some 470 times, each unmap a flush that stops every other thread of the process, which
    // slowed the first painting by about as much as the attach took. Not later than a while
    // either, for a window mapped late or never. A log-on that has attached already started
    // the engine itself.
    RunAfterFirstPaint(logon, kWarmUpLatestMs, [] {
        if (!dm().IBDatabaseDEF.Connected())
            StartSystemDbWarmUp();
    });
    // wait: the log-on is the operator's step; its waits hold their own WaitModality
    m_loggedOn = logon.Ready() && logon.exec() == QDialog::Accepted;
    // The database client took the termination signals at its first attach, the warm-up's
    // or the log-on's own, while every thread held them: they are ours again now. A warm-up
    // still attaching (the log-on left while it waits on another process's lock) keeps them
    // held, and read as they come, to the end.
    if (!SystemDbWarmUpRunning())
        m_signals->Open();
    if (m_loggedOn && !dm().fnGetSysDef()) {
        dm().DeleteLogonInfo();
        m_loggedOn = false;
    }
    if (!m_loggedOn) {
        boundCloseCalls();
        closeStep("system database", [] { dm().IBDatabaseDEF.Close(); });
        QApplication::exit(0);
        return;
    }
    dm().fnGetGengoTable();
}

void TForm1::btnCancelClick()
{
    if (AskMessageBox(QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r"),
                      TMsgDlgType::mtInformation, TMsgButtons::YesNo)
        == TMsgResult::Yes) {
        m_resultCode = 1;
        close();
    }
}

// The window-close message of every kind: the close box, the caller's close, Cancel and
// the close after Finish. Result 1 unless Finish has set its own.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_busy > 0) {
        // A close during the export or a dialog waits for it: the true result is posted.
        m_closePending = true;
        event->ignore();
        return;
    }
    if (!m_resultFixed)
        m_resultCode = 1;
    CloseSequence();
    event->accept();
}

void TForm1::endBusy()
{
    if (--m_busy > 0)
        return;
    // A press made while the work held the main thread is not acted on now, on the page
    // the work has left behind: the operator presses again on what the page shows.
    DiscardQueuedInput(this);
    if (!m_closePending)
        return;
    m_closePending = false;
    QTimer::singleShot(0, this, [this] { close(); });
}

// Nobody waits at this window once an end is asked from outside: every database call from
// the request's read on (an attach the dismissed selection would make, the close's own) is
// bounded by the watchdog, as the calls a request to end waited on were.
void TForm1::boundCloseCalls()
{
    if (m_endWatchdog && m_ending)
        m_endWatchdog->CloseBegun();
}

void TForm1::CloseSequence()
{
    if (m_closed)
        return;
    m_closed = true;
    boundCloseCalls();
    if (m_data && m_data->Connected())
        closeStep("data set", [this] { m_data->CloseForExit(); });
    if (m_loggedOn) {
        m_loggedOn = false;
        const TSystemDef& def = SystemDef();
        closeStep("system database", [&def] {
            if (!dm().IBDatabaseDEF.Connected())
                dm().fnAccDefConnected(def.HOSTNAME, false);
        });
        if (dm().IBDatabaseDEF.Connected()) {
            closeStep("log-on record", [] { dm().DeleteLogonInfo(); });
            if (RunMode == 0)
                closeStep("shared data", [this] { m_data->SendShareData(); });
        }
        closeStep("system database", [] { dm().IBDatabaseDEF.Close(); });
    }
    // Not after a failed start: the folders the file belongs in may not be known.
    if (m_started)
        closeStep("linkage settings", [this] { m_export->WriteIniSettings(); });
}

// SIGTERM, SIGINT, SIGHUP, SIGQUIT and the caller's close: the normal close with result 1.
// Open dialogs are dismissed as if cancelled, and a running operation ends first. Before the start-up check is done (a
// halt's box, the settings dialog) the start ends as refused, with result 2.
void TForm1::terminationRequested()
{
    if (m_ending || m_closed)
        return;
    m_ending = true;
    // From the read on, no database call waits past the grace.
    boundCloseCalls();
    WakeAttachWait();
    // A save or restore waiting on its server ends as if cancelled; the close follows its end.
    ServerWait::Cancel();
    m_resultCode = endRequestResult();
    endWhenIdle();
}

int TForm1::endRequestResult() const
{
    return !m_resultFixed && m_started ? 1 : m_resultCode;
}

void TForm1::endWhenIdle()
{
    // Looked at through the close too: a box one of its steps shows (the information file
    // another program holds) waits for no one either.
    QTimer::singleShot(kEndingPollMs, this, &TForm1::endWhenIdle);
    if (!DismissModalBox() && m_busy == 0 && !m_closed)
        close();
}

void TForm1::btnDataSentakuClick()
{
    Busy busy(*this);
    if (m_data->Connected()) {
        m_data->Disconnect();
        m_data->SendShareData();
    }
    if (m_data->SelectAndConnectData(3, true)) {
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

bool TForm1::CheckPage2()
{
    if (SystemDef().DataDir.isEmpty() || listDataInfo->rowCount() == 0) {
        ShowWarning(QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。"));
        btnDataSentaku->setFocus();
        return false;
    }
    // The data set read for the export, its folder remembered: on this computer only one of
    // this account's alone.
    if (ConnectMode == cmStandAlone) {
        if (const QString refusal = DataFolderWriteRefusal(SystemDef().DataDir); !refusal.isEmpty()) {
            ShowWarning(refusal);
            btnDataSentaku->setFocus();
            return false;
        }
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
    // Without the file page the summary comes next.
    if (m_args.Given)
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
    m_export->SetExportFileName(ResolveExportFileName(name, m_documentsFolder));
    MakeSummaryText();
    return true;
}

void TForm1::MakeSummaryText()
{
    const THojinZeiGenkaDataExport& ex = *m_export;
    buildPage5(); // with the file page left out, its text is made before the page shows
    Memo5b->setPlainText(SummaryText(ex.TradeName, ex.Nendo, ex.Kishu, ex.Kimatu,
                                     HasCaller() ? QString() : ex.ExportFileName()));
}

void TForm1::Wizard1PageChanged()
{
    buildLaterPage(Wizard1->currentWidget());
    if (Wizard1->currentWidget() == page2 && listDataInfo->rowCount() == 0)
        btnDataSentaku->setFocus();
}

void TForm1::Wizard1NextClicking(bool, bool& allowChange)
{
    Busy busy(*this);
    QWidget* page = Wizard1->currentWidget();
    if (page == page2)
        allowChange = CheckPage2();
    else if (page == page4)
        allowChange = CheckPage4();
}

void TForm1::BitBtn4aClick()
{
    Busy busy(*this);
    QFileDialog dialog(this, QStringLiteral("中間ﾌｧｲﾙの指定"), m_documentsFolder,
                       QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML);;すべてのﾌｧｲﾙ(*.*) (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (QFileInfo::exists(Edit4a->text()))
        dialog.selectFile(Edit4a->text());
    // wait: the operator's own choice; no work waits
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit4a->setText(dialog.selectedFiles().first());
}

void TForm1::Wizard1NextClick(bool finalState)
{
    if (!finalState)
        return;
    int result = mifFailed;
    {
        Busy busy(*this);
        ShowProgress(*xAnimeProgressDialog1, this, QStringLiteral("連動データの作成中"), QStringLiteral("連動データの作成中です…"));
        QString failure;
        {
            const WaitCursor wait;
            try {
                result = MakeIntermediateFile();
            } catch (const std::exception& e) {
                // A failure outside the export's own errors (the file could not be saved, a
                // database error) is a failed run, never a created file.
                failure = ExceptionText(e);
                result = mifFailed;
            }
        }
        xAnimeProgressDialog1->Close();
        if (!failure.isEmpty())
            ShowError(failure);
        switch (result) {
        case mifCreated:
            closeStep("linkage settings", [this] { m_export->WriteIniSettings(); });
            if (!HasCaller())
                ShowInfo(QStringLiteral("中間ファイルが作成されました。\r"));
            m_resultCode = 0;
            m_resultFixed = true;
            break;
        case mifInformation:
            m_resultCode = 1;
            break;
        default:
            ShowError(QStringLiteral("中間ファイルの作成に失敗しました。\r"));
            m_resultCode = 2;
            m_resultFixed = true;
            break;
        }
    }
    if (m_resultFixed)
        close();
}

int TForm1::MakeIntermediateFile()
{
    int result = mifFailed;
    // The file page's name and a calling program's alike: refused before anything is written.
    if (const QString refusal = DataFileOutputRefusal(m_export->ExportFileName()); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    TXmlSaveDoc doc(QStringLiteral("1.0"), QString(), QStringLiteral("Shift_JIS"));
    doc.StreamTo(m_export->ExportFileName()); // the register goes to disk as it is read
    try {
        m_export->SetSystemNode(doc);
        m_export->SetBasicNode(doc);
        m_export->Export(doc);
        doc.SaveToFile(m_export->ExportFileName());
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
