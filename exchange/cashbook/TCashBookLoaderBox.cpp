/*
 * Builds the import dialog in code and drives one run from start to result. Showing the box while
 * AutoRun is 1 starts Timer1, whose timeout calls btnOkClick; RunSilent calls btnOkClick directly,
 * with no window. The outcome travels through the processing log: entries are appended to it,
 * GetSyoriResult turns it into a code, and that code picks the closing texts, the account notice
 * and whether a hidden box is brought up. m_runTag and the enabled state of btnCancel together
 * hold the box open until the run has ended. The received database has to be set before the run,
 * because btnOkClick opens that connection first.
 */
#include "exchange/cashbook/TCashBookLoaderBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QStyle>
#include <QTextEdit>
#include <QTreeWidget>

#include "core/DateText.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/common/AccInfoNotify.h"
#include "exchange/dictionary/TJisyoLoader.h"
#include "exchange/journal/TSiwakeWrite.h"
#include "ui/controls/TxPlButton.h"
#include "platform/db/FbError.h"
#include "ui/dialogs/TxBusyIndicator.h"
#include "ui/dialogs/WaitModality.h"

namespace {

// Also serves as a state test: btnCancelClick and reject() compare the Cancel button's caption
// with it to choose Accepted over Rejected, so another caption changes the dialog's result.
const QString kClose = QStringLiteral("閉じる");
const QString kPreparing = QStringLiteral("準備中です…");

// Dialog layout at 96 dots per inch.
constexpr int kDesignDpi = 96;
constexpr int kStatusWidth = 80;
constexpr int kInfoWidth = 500;
// With buttons 75 wide, OK ends at 525 and Cancel runs from 540 to 615, the right edge of the list
// (16 + 599).
constexpr int kOkLeft = 450;
constexpr int kCancelLeft = 540;

// The parent owns the new widget and deletes it, which is why the dialog's raw widget pointers are
// not deleted in its destructor.
template <class W>
W* placed(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

TxPlButton* makeButton(QWidget* parent, const char* name, const QString& caption, int modalResult)
{
    auto* button = new TxPlButton(parent);
    button->setObjectName(QLatin1String(name));
    button->CaptionA().SetCaption(caption);
    button->SetModalResult(modalResult);
    return button;
}

TCashBookLoaderBox::SaveChoice askLogFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("ファイル出力"), SystemDef().DOCDIR);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters{QStringLiteral("ＣＳＶシート(*.csv) (*.CSV *.csv)"),
                              QStringLiteral("テキストファイル(*.txt) (*.TXT *.txt)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QStringLiteral("現金出納帳の受信ログ"));
    // wait: the operator's own choice; no work waits
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The filter number is the list position plus one: CSV gives 1, text gives 2. Cancel returned
    // above with an empty path, which is what btnOutputClick tests.
    return {dialog.selectedFiles().value(0), static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

} // namespace

// m_localTransaction starts on the dialog's own IBTransactionDAT and stays there until
// SetTransaction points it elsewhere. The constructor ends with auto-run armed and the buttons
// disabled; btnOkClick enables Cancel, and the log output if there are entries, once a run is
// over.
TCashBookLoaderBox::TCashBookLoaderBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , IBTransactionDAT(dm().IBDatabaseDAT, FbTransaction::ReadCommitted)
    , m_localTransaction(&IBTransactionDAT)
    , m_jisyoLoader(std::make_unique<TJisyoLoader>())
    , m_siwakeWrite(std::make_unique<TSiwakeWrite>())
{
    setObjectName(QStringLiteral("CashBookLoaderBox"));
    setWindowTitle(QStringLiteral("現金出納帳の取り込み"));
    QFont formFont(QStringLiteral("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);
    setFixedSize(631, 466);

    auto* image = placed<QLabel>(this, "Image1", {16, 12, 32, 32});
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lblTitle1 = placed<QLabel>(this, "lblTitle1", {64, 14, 550, 16});
    lblTitle2 = placed<QLabel>(this, "lblTitle2", {64, 36, 550, 16});
    btnOutput = makeButton(this, "btnOutput", QStringLiteral("ファイル出力"), 0);
    btnOutput->setGeometry(520, 62, 95, 25);
    ListView1 = placed<QTreeWidget>(this, "ListView1", {16, 92, 599, 236});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RichEdit1 = placed<QTextEdit>(this, "RichEdit1", {16, 334, 599, 80});
    RichEdit1->setReadOnly(true);
    // A warning reads at one glance: long lines wrap at the box's width instead of
    // running off to the side.
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);

    // Same rectangle as ListView1 and created after it, so with its filled background the panel
    // covers the list while it is shown.
    pnlProgress = placed<QWidget>(this, "pnlProgress", {16, 92, 599, 236});
    pnlProgress->setAutoFillBackground(true);
    Animate1 = placed<TxBusyIndicator>(pnlProgress, "Animate1", {283, 60, 32, 32});
    Label1 = placed<QLabel>(pnlProgress, "Label1", {0, 110, 599, 16});
    Label1->setAlignment(Qt::AlignCenter);
    ProgressBar1 = placed<QProgressBar>(pnlProgress, "ProgressBar1", {100, 136, 399, 16});
    ProgressBar1->setTextVisible(false);

    btnOk = makeButton(this, "btnOk", QStringLiteral("OK"), mrOk);
    btnCancel = makeButton(this, "btnCancel", kClose, mrCancel);
    btnCancel->SetCancel(true);
    btnOk->setGeometry(kOkLeft, 428, 75, 25);
    btnCancel->setGeometry(kCancelLeft, 428, 75, 25);

    connect(&Timer1, &QTimer::timeout, this, &TCashBookLoaderBox::Timer1Timer);
    connect(btnOk, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnOkClick);
    connect(btnCancel, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnCancelClick);
    connect(btnOutput, &TxPlButton::clicked, this, &TCashBookLoaderBox::btnOutputClick);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TCashBookLoaderBox::ListView1SelectItem);
    ChooseLogFile = askLogFile;

    // FormCreate
    SetAutoRun();
    // The journal writer has to work on the same transaction as m_localTransaction; SetTransaction
    // later changes the two together for the same reason.
    m_siwakeWrite->SetTransaction(IBTransactionDAT);
    CurrentInfo.Name = QStringLiteral("CashBookLoader");
    // Adds the open data set's database to the received one named in the member's initializer, so
    // that one transaction spans both.
    ReceiveIBTransaction.AddDatabase(dm().IBDatabaseDAT);
    pnlProgress->hide();
    Animate1->SetActive(false);
    btnOutput->setEnabled(false);
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
}

// Closes the received database while the members still exist. Declaration order then destroys
// ReceiveIBTransaction before the ReceiveIBDatabase it was built on.
TCashBookLoaderBox::~TCashBookLoaderBox()
{
    ReceiveIBDatabase.Close();
}

// A path with no file behind it is remembered, but the connection keeps the name and parameters it
// had before.
void TCashBookLoaderBox::SetReceiveDatabase(const QString& path)
{
    m_receivePath = path;
    if (!QFileInfo::exists(path))
        return;
    const TSystemDef& sd = SystemDef();
    ReceiveIBDatabase.SetDatabaseName(path);
    ReceiveIBDatabase.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                                 QStringLiteral("lc_ctype=SJIS_0208")});
}

// Arms one automatic run; btnOkClick clears AutoRun at its end, so a further automatic run needs
// another call. The interval goes back to 1500 ms here, so a delay given through SetAutoRunDelay
// has to be set afterwards.
void TCashBookLoaderBox::SetAutoRun()
{
    btnOk->hide();
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
    btnCancel->CaptionA().SetCaption(kClose);
    Timer1.stop();
    Timer1.setSingleShot(true);
    Timer1.setInterval(1500);
    AutoRun = 1;
}

// Only a pointer to the transaction is kept, so what tr.On() returns must stay alive for as long
// as the dialog makes statements on it.
void TCashBookLoaderBox::SetTransaction(FbTransaction& tr)
{
    m_localTransaction = &tr.On(dm().IBDatabaseDAT);
    m_siwakeWrite->SetTransaction(*m_localTransaction);
}

// The hidden box gets no showEvent, so the texts are set here. The timer is stopped first so that
// it cannot start a run of its own.
void TCashBookLoaderBox::RunSilent()
{
    if (TextKind != 1)
        return;
    Timer1.stop();
    setupTexts();
    if (AutoRun == 1)
        btnOkClick();
}

// Recomputed from the whole log at each call. In this dialog a value below 0 means failure and 1
// or more means success.
qint32 TCashBookLoaderBox::GetSyoriResult()
{
    SyoriResult = SyoriLogResult(m_syoriLog);
    return SyoriResult;
}

// The log and the list grow by one together, so a row's position is also its index in m_syoriLog.
// ListView1SelectItem relies on this; sorting or filtering the list would show the wrong message.
void TCashBookLoaderBox::AddSyoriLog()
{
    m_syoriLog.push_back({QString(), CurrentInfo.Kind, CurrentInfo.Number, CurrentInfo.Message});
    auto* item = new QTreeWidgetItem(ListView1, {SyoriKindText(CurrentInfo.Kind), CurrentInfo.Message});
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                                    QStyle::SP_MessageBoxCritical};
    // Kinds 1 to 3 map to icons 0 to 2, so kind 3 gets the critical icon; a kind outside that
    // range gets a row without an icon.
    if (CurrentInfo.Kind >= 1 && CurrentInfo.Kind <= 3)
        item->setIcon(0, style()->standardIcon(kIcons[CurrentInfo.Kind - 1]));
    GetSyoriResult();
}

void TCashBookLoaderBox::addEntry(quint8 kind, qint32 number, const QString& message)
{
    CurrentInfo.Kind = kind;
    CurrentInfo.Number = number;
    CurrentInfo.Message = message;
    AddSyoriLog();
}

// Clears the log and the list together, which keeps their indexes matched. CurrentInfo.Name is
// left as the constructor set it.
void TCashBookLoaderBox::ResetSyoriLog()
{
    SyoriResult = 0;
    CurrentInfo.Kind = 0;
    CurrentInfo.Number = 0;
    CurrentInfo.Message.clear();
    m_syoriLog.clear();
    Label1->setText(kPreparing);
    // wait: called from the run, which holds the WaitModality (btnOkClick)
    QApplication::processEvents();
    ProgressBar1->setRange(0, 7);
    ProgressBar1->setValue(0);
    ListView1->clear();
    RichEdit1->clear();
}

// Needed by both ways of starting, showEvent and RunSilent. The two columns take 80 + 500 = 580 of
// the list's 599 at the design resolution, and the buttons move only sideways.
void TCashBookLoaderBox::setupTexts()
{
    const int dpi = logicalDpiX();
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("ステータス"), QStringLiteral("情報")});
    ListView1->setColumnWidth(0, fnScaleByDpi(kStatusWidth, dpi, kDesignDpi));
    ListView1->setColumnWidth(1, fnScaleByDpi(kInfoWidth, dpi, kDesignDpi));
    if (TextKind == 0) {
        lblTitle1->setText(QStringLiteral("現金出納帳データの取り込みを行います。"));
        lblTitle2->setText(QStringLiteral("この処理を実行することにより、顧問先と現金残高の同期が行われます。"));
    } else {
        lblTitle1->setText(QStringLiteral("データの取り込みを行います。"));
        lblTitle2->setText(QStringLiteral("この処理を実行することにより、送信元とデータの同期が行われます。"));
    }
    btnOk->move(fnScaleByDpi(kOkLeft, dpi, kDesignDpi), btnOk->y());
    btnCancel->move(fnScaleByDpi(kCancelLeft, dpi, kDesignDpi), btnCancel->y());
}

// Reads the stored SyoriResult, so GetSyoriResult must have run since the last entry. A result of
// 0 is worded as a cancelled run, just like a negative one.
void TCashBookLoaderBox::setResultTexts()
{
    const bool success = SyoriResult >= 1;
    if (TextKind == 0)
        lblTitle1->setText(success ? QStringLiteral("現金出納帳データの取り込みを行いました。")
                                   : QStringLiteral("現金出納帳データの取り込みが中止されました。"));
    else
        lblTitle1->setText(success ? QStringLiteral("データの取り込みを行いました。")
                                   : QStringLiteral("データの取り込みが中止されました。"));
    lblTitle2->setText(success ? QStringLiteral("下記の情報を確認して下さい。")
                               : QStringLiteral("下記の情報より、中止された理由を確認して下さい。"));
}

// Either starts the timer for an armed run or, after a failed silent run, shows that run's
// outcome.
void TCashBookLoaderBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setupTexts();
    repaint();
    if (AutoRun == 1) {
        Timer1.start();
        Animate1->SetActive(true);
        pnlProgress->show();
        Label1->setText(kPreparing);
        // wait: the box's first paint, before its run begins
        QApplication::processEvents();
    } else if (ShownOnFailure == 1 && SyoriResult < 0) {
        // setupTexts has just put back the wording for a run still to come, so the failure wording
        // has to be set again after it.
        Animate1->SetActive(false);
        pnlProgress->hide();
        setResultTexts();
    }
    // the default cursor, leaving the stack of whoever set an hourglass as it is
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
}

void TCashBookLoaderBox::Timer1Timer()
{
    Timer1.stop();
    if (AutoRun == 1)
        btnOkClick();
}

// Guards against re-entry: the run handles events while it works, so a click or close request can
// arrive in the middle of it.
bool TCashBookLoaderBox::runInProgress() const
{
    return m_runTag == 1;
}

// Makes one complete run: check that nobody else uses the data, open both connections, import,
// then report. A refusal or failed connection becomes a log entry instead of an early return, so
// the closing part below runs in those cases too.
void TCashBookLoaderBox::btnOkClick()
{
    if (runInProgress())
        return;
    m_runTag = 1;
    setResult(0);
    btnCancel->CaptionA().SetCaption(kClose);
    btnCancel->setEnabled(false);
    btnOk->setEnabled(false);

    TDM& d = dm();
    TSystemDef& sd = SystemDef();
    // True means other users have the data open; the import is then not started and the log gets
    // entry -100.
    if (d.AccDatInConnection(1, sd.HOSTNAME, sd.DataDir, false)) {
        addEntry(3, -100, QStringLiteral("現在、他のユーザーがデータを使用中です。"
                                         "他のユーザーがデータを使用している間は現金出納帳の取り込みは行えません。"));
    } else {
        bool connected = false;
        try {
            ReceiveIBDatabase.Open();
            // The received database is opened first. The open data set is connected only if it is
            // not already, because the second call is skipped when Connected() is true.
            connected = d.IBDatabaseDAT.Connected() || d.fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false);
        } catch (const FbError&) {
            connected = false; // reported as the entry below
        }
        if (!connected) {
            addEntry(3, -100, QStringLiteral("会計データの接続に失敗しました。"));
        } else {
            Animate1->SetActive(true);
            pnlProgress->show();
            // The run paints its steps as it goes: no press meanwhile starts anything.
            const WaitModality modality(this, WaitWindowRole::WaitsForItsWork);
            RunImport();
            // Selecting the first row fills the detail box through ListView1SelectItem, so its
            // message can be read without a click.
            if (ListView1->topLevelItemCount() > 0)
                ListView1->setCurrentItem(ListView1->topLevelItem(0));
        }
    }

    // Must be 0 before the box can be shown again: showEvent would otherwise start a second run
    // instead of showing the outcome.
    AutoRun = 0;
    // Refreshes SyoriResult, which setResultTexts and the tests below read.
    GetSyoriResult();
    setResultTexts();
    Animate1->SetActive(false);
    pnlProgress->hide();
    // The connection may no longer be open after the run; it has to be back before the account
    // information is read again.
    if (!d.IBDatabaseDAT.Connected())
        d.fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false);
    // The notice is built from AccInf(), so it goes out only after a successful run and a
    // successful fnGetAccInfo.
    if (SyoriResult > 0 && d.fnGetAccInfo())
        NotifyAccInfoChanged(fnDateToWareki(AccInf().KISHU, AccInf().KIMATU));
    btnOutput->setEnabled(ListView1->topLevelItemCount() > 0);
    btnCancel->setEnabled(true);
    m_runTag = 0;
    if (isVisible()) {
        btnCancel->setFocus();
    } else if (SyoriResult < 0) {
        // Set before the message is routed, because showEvent reads it when this dialog is shown
        // as that message. A hidden run that ends with 0 or more brings up nothing.
        ShownOnFailure = 1;
        TMessage message;
        message.type = TMsgDlgType::mtError;
        message.text = lblTitle1->text();
        message.results = {mrOk};
        message.dialog = this;
        RouteMessage(message);
    }
}

// Sets the result code only; unlike reject(), it does not call done().
void TCashBookLoaderBox::btnCancelClick()
{
    if (runInProgress()) {
        setResult(0);
        return;
    }
    setResult(btnCancel->CaptionA().Caption() == kClose ? QDialog::Accepted : QDialog::Rejected);
}

// Testing the button as well as the run tag also blocks Esc during the delay before the automatic
// run, when no run is in progress yet. With the caption kClose, Esc ends the dialog as Accepted.
void TCashBookLoaderBox::reject()
{
    if (runInProgress() || !btnCancel->isEnabled())
        return;
    done(btnCancel->CaptionA().Caption() == kClose ? QDialog::Accepted : QDialog::Rejected);
}

// Applies the same test as reject(), which the base class calls for a visible dialog; ignoring the
// event keeps the window open.
void TCashBookLoaderBox::closeEvent(QCloseEvent* event)
{
    if (runInProgress() || !btnCancel->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCashBookLoaderBox::ListView1SelectItem()
{
    RichEdit1->clear();
    // Gives -1 when there is no current item, for instance while the list is being cleared; the
    // range test then leaves the detail box empty.
    const int index = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (!m_syoriLog.empty() && index >= 0 && index < static_cast<int>(m_syoriLog.size()))
        RichEdit1->setPlainText(m_syoriLog[static_cast<size_t>(index)].Message);
}

void TCashBookLoaderBox::btnOutputClick()
{
    const SaveChoice choice = ChooseLogFile ? ChooseLogFile(this) : SaveChoice{};
    if (choice.path.isEmpty())
        return;
    // Any filter number other than 2 counts as CSV: comma separated with an apostrophe passed as
    // prefix. Filter 2 gives tabs and no prefix.
    const bool csv = choice.filterIndex != 2;
    QString path = choice.path;
    if (!fnCheckSavePath(path))
        return;
    // gate: the processing log, written whole to the file the operator named (never a set's own: fnCheckSavePath)
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(SyoriLogFileText(m_syoriLog, csv ? QLatin1Char(',') : QLatin1Char('\t'),
                                       csv ? QStringLiteral("'") : QString())) < 0
        || !file.commit())
        fnShowError(QStringLiteral("ファイルの書き込みに失敗しました。"), path);
}
