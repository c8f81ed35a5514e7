/*
 * Decides whether a transfer of accounting data through the relay server may start, asks the
 * operator, and then starts it or shows the form. Run is the entry, and SyoriType, normally set by
 * SetParams before it, picks the path. Values 1 and 2 pass an ID and password check and leave the
 * server contact to StartSyori; other values go through runChecks, which asks the server first.
 * CheckServer fills Relay, whose folder entries cashBookSend, masterSend and cashBookReceive then
 * compare with the open data set in AccInf(). The transfers are callbacks from
 * DataTusinTransfers(), and an open step or comparison window is a member that block-end objects
 * free on the way out.
 */
#include "exchange/datatusin/TfmDataTusin.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "core/AccReg.h"
#include "core/AppGlobals.h"
#include "core/DateText.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "core/TBackupRestoreThread.h"
#include "exchange/cloud/CloudDumpFolder.h"
#include "exchange/datatusin/DataTusinTransfers.h"
#include "exchange/datatusin/StepWindowCancel.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/datatusin/TfmHikakuMess2.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferPause.h"
#include "platform/archive/TArchiver.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitCursor.h"

namespace {

const QString msgNoId = QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ");
const QString msgNoPassword = QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ");
const QString msgOtherWindowsAtStart
    = QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。");
const QString msgSendAsk = QStringLiteral("  \r\n中継サーバーにデータを送信します。\r\n ");
const QString msgInUseReceive = QStringLiteral("　\r\nこのデータは他の人が利用中なので、データ受信は行えません。\r\n ");
const QString msgSendError = QStringLiteral("送信処理中にエラーになりました。\r\n");
const QString msgReceiveError = QStringLiteral("受信処理中にエラーになりました。\r\n");
const QString stepServerCheck = QStringLiteral("中継サーバー情報確認");

// Captions and help pages by mode: run modes 0 and 1, and run mode 3.
struct ModeRow
{
    const char* caption;
    const char* help;
    const char* caption3;
    const char* help3;
};
// Indexed directly by SyoriType, so row 0 is a filler and a new mode needs its row at its own
// number. A null leaves the title or help page as it was: mode 6 has texts for run mode 3 but
// changes nothing in run mode 0.
const ModeRow kModes[11] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"データ送信", "tsusin01.html", nullptr, nullptr},
    {"データ受信", "tsusin02.html", nullptr, nullptr},
    {"現金出納帳送信", "tsusin06.html", nullptr, nullptr},
    {"現金出納帳受信", "tsusin07.html", nullptr, nullptr},
    {"マスター送信", "tsusin10.html", nullptr, nullptr},
    {nullptr, nullptr, "自動受信", "tsusin07.html"},
    {nullptr, nullptr, "自動送信", "tsusin06.html"},
    {"サーバー確認", "tsusin09.html", "サーバー確認", "tsusin09.html"},
    {nullptr, nullptr, "現金出納帳送信", "tsusin06.html"},
    {nullptr, nullptr, "現金出納帳受信", "tsusin07.html"},
};

// The modes whose Run writes its own process-history rows, by run mode.
bool ownsHistory(int mode)
{
    // Mode 7, for example, gives true in run mode 3 and false in run mode 0, while mode 4 gives
    // the reverse. Run mode 2 gives false for every mode.
    if (RunMode == 3)
        return mode == 6 || mode == 7 || mode == 9 || mode == 10;
    return RunMode != 2 && (mode == 3 || mode == 4 || mode == 5);
}

bool isCombined()
{
    // Kinds 1 and 2 make runChecks refuse modes 3, 4 and 5; any other value, 0 included, lets them
    // go on.
    const int kind = AccInf().合算データ区分;
    return kind == 1 || kind == 2;
}

QString className(const std::exception& e)
{
    // The demangled name is allocated with malloc, so it is copied into the QString first and then
    // released with free, which also accepts the null of a failed call. In that case the raw type
    // name is used.
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(e).name());
    std::free(name);
    return text;
}

QString paramValue(const QStringList& params, const QString& name, bool* found)
{
    // The "=" belongs to the prefix so that a name cannot match a longer one that starts the same
    // way. Case is ignored and the first matching line wins. found tells an empty value ("X=")
    // from a missing line, as both return an empty string.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : params)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            *found = true;
            return line.mid(prefix.size());
        }
    *found = false;
    return {};
}

bool holdsData(const TRelayFolderRec& f)
{
    // A folder entry counts as empty when its data name is blank, whatever its other fields hold.
    return !f.DataName.trimmed().isEmpty();
}

} // namespace

// The relay settings are read before the archiver is loaded, because their MaxDataBytes() is
// passed to it. A missing archiver does not stop construction: the operator is told, LhaLoaded
// stays false, and Ready is still true, so Run can show the form.
TfmDataTusin::TfmDataTusin(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    // Process history on; the other options off.
    ProcessHistory = true;
    CheckOtherWindows = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("fmDataTusin"));
    setWindowTitle(QStringLiteral("データ通信"));
    m_pictures[0] = QPixmap(16, 16);
    m_pictures[1] = QPixmap(16, 16);
    MsgBox = new TMessageBox(this);
    DataInfo = std::make_unique<TDataInfomation>();
    DataInfo->Mode = ConnectMode;
    xAnimeProgressDialog1 = new TxAnimeProgressDialog(this);
    RelaySettings = ReadRelaySettings();
    buildControls();
    setupGrid();
    Ready = true;
    BackupFileName = DataBackupFileName;
    Archiver = LoadArchiver(BackupFileName, RelaySettings.MaxDataBytes());
    LhaLoaded = Archiver != nullptr;
    if (!LhaLoaded)
        ShowMessageBox(QStringLiteral("圧縮用DLLがロード出来ません。"), TMsgDlgType::mtInformation);
    DataRestored = false;
    // The company's data that a killed cloud send left in the temp folder go now.
    CloudDumpFolder::RemoveLeftovers();
    // The signal covers the whole application, so focus moves in other windows are filtered out
    // here; now is null when no widget of the program has the focus.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this)
            SetFunctionKeyCaptions();
    });
}

TfmDataTusin::~TfmDataTusin()
{
    // Before the members go: a child losing its focus while the form is destroyed
    // emits the signal into what is left of it.
    disconnect(m_focusConnection);
}

QString TfmDataTusin::DateText10(const QDate& date)
{
    // Month and day are padded to two digits (month 4 becomes "04"), which gives ten characters to
    // compare with the left(10) of a folder's period texts. An invalid date gives an empty string.
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

void TfmDataTusin::SetParams(const QStringList& params)
{
    ParamList = params;
    bool found = false;
    bool ok = false;
    // A missing, non-numeric or negative value leaves SyoriType as it was. There is no upper limit
    // here; setCaptionByMode checks the range itself before it indexes its table.
    const int type = paramValue(params, QStringLiteral("SyoriType"), &found).toInt(&ok);
    if (found && ok && type >= 0)
        SyoriType = type;
    // A missing value means the same as "0", but any text other than "0", "1" and "2", an empty
    // one included, selects fsStayOnTop.
    const QString style = paramValue(params, QStringLiteral("FormStyle"), &found);
    if (!found || style == QLatin1String("0"))
        FormStyle = fsMDIChild;
    else if (style == QLatin1String("1"))
        FormStyle = fsMDIForm;
    else if (style == QLatin1String("2"))
        FormStyle = fsNormal;
    else
        FormStyle = fsStayOnTop;
    // Qt hides a visible window when its flags change, so parameters belong before the form is
    // shown.
    setWindowFlag(Qt::WindowStaysOnTopHint, FormStyle == fsStayOnTop);
}

void TfmDataTusin::setCaptionByMode(bool runMode3Column)
{
    // Guards the table index; outside 1 to 10 both the title and the help page keep their values.
    if (SyoriType < 1 || SyoriType > 10)
        return;
    const ModeRow& row = kModes[SyoriType];
    const char* caption = runMode3Column ? row.caption3 : row.caption;
    const char* help = runMode3Column ? row.help3 : row.help;
    if (caption)
        setWindowTitle(QString::fromUtf8(caption));
    if (help)
        HelpFile = QString::fromUtf8(help);
}

bool TfmDataTusin::otherScreensRefused()
{
    // Without an installed hook no other screen can be counted, and the check lets the caller go
    // on.
    if (!OpenSyoriCountHook || OpenSyoriCountHook(10, 0) <= 0)
        return false;
    ShowWarning(QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、") + GamenName
                + QStringLiteral("処理は行えません。") + QStringLiteral("\r\n "));
    return true;
}

bool TfmDataTusin::dataInUseRefused()
{
    const TSystemDef& sd = SystemDef();
    // The answer false means the data set is free. Otherwise the outcome depends on the run mode:
    // 2 and 3 stop without a choice, the others go on after an explicit Yes. The question quotes
    // the window title, so callers set the caption by mode first.
    if (!dm().AccDatInConnection(1, sd.HOSTNAME, sd.DataDir, false))
        return false;
    if (RunMode == 2 || RunMode == 3) {
        ShowWarning(msgInUseReceive);
        return true;
    }
    return AskMessageBox(QStringLiteral("　\r\nこのデータは他の人が利用中です。") + windowTitle()
                             + QStringLiteral("を開始しますか？") + QStringLiteral("\r\n "),
                         TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
        != TMsgResult::Yes;
}

int TfmDataTusin::checkServer()
{
    // The client is declared before the cancel link because locals are destroyed in reverse order:
    // the link, whose lambda refers to the client, has to go first. Both callers take the answer 0
    // as "no folder list" and stop.
    TRelayClient client(RelaySettings);
    const StepWindowCancel cancel(m_waitMess.get(), [&client] { client.Cancel(); });
    return Relay.CheckServer(client, SyoriType, EditionKind, AccInf());
}

void TfmDataTusin::openServerStepWindow()
{
    // Step 3 is the single step shown and starts as pending. The callers set it running after the
    // in-use question, right before the server is contacted.
    WaitMessParent = this;
    m_waitMess = std::make_unique<TfmWaitMess>(this);
    m_waitMess->SetDesignSize(194, 435, logicalDpiY());
    m_waitMess->show();
    m_waitMess->ShowOnly({3});
    m_waitMess->SetPending(3, stepServerCheck);
    TransferPause();
}

int TfmDataTusin::Run(int mode)
{
    // -1 is the answer of a refused run, and it stays unless a later step replaces it.
    int result = -1;
    const TACCINF& acc = AccInf();
    // 1. Settings of the run.
    CloudKubun = 0;
    // Without an open data set there is no setting to read; the ID check below refuses.
    if (RunMode != 2 && dm().IBDatabaseDAT.Connected())
        CloudKubun = GetAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"),
                               QStringLiteral("0"))
                         .toInt();
    BackupFileName = DataBackupFileName;
    FirstActivate = true;
    GamenName = IsFederationEdition() ? QStringLiteral("データ送受信") : QStringLiteral("データ通信");
    // Done before the branch below, so run mode 2 takes the data path whatever SetParams stored.
    if (RunMode == 2)
        SyoriType = 2;

    if (SyoriType == 1 || SyoriType == 2) {
        // 2. The data modes check their ID and password; the rest runs from the form.
        if (acc.WEB_HOLDER.trimmed().isEmpty()) {
            // The ID is trimmed here, so one made of blanks counts as missing. The cash-book ID
            // further down is compared untrimmed, and a single blank passes there.
            ShowWarning(msgNoId);
            return result;
        }
        if (acc.PASWORD.trimmed().isEmpty()) {
            ShowWarning(msgNoPassword);
            return result;
        }
    } else {
        // 3. Other open screens.
        if (SyoriType != 7 && otherScreensRefused())
            return result;
        // 4.
        if (SyoriType == 8)
            PerfectGrid1->SetDefHeight(40);
        // 5. The cash-book ID and password, untrimmed.
        if (acc.TUSIN_HOLDER[1].isEmpty()) {
            ShowWarning(msgNoId);
            // Mode 6 answers 0 where the other modes answer -1, just as it does in cashBookReceive
            // when there is nothing to receive.
            return SyoriType == 6 ? 0 : result;
        }
        if (acc.TUSIN_PASWORD[1].isEmpty()) {
            ShowWarning(msgNoPassword);
            return SyoriType == 6 ? 0 : result;
        }
        // 6. and 7.
        bool leave = false;
        // leave comes back true when the answer is final. It comes back false for a mode without a
        // transfer of its own, such as 8, which goes on to the form.
        result = runChecks(leave);
        if (leave)
            return result;
    }

    // 8. The start of the form.
    if (mode != 1) {
        // Shown without waiting: 0 says that the form is up, not how the work ended.
        show();
        return 0;
    }
    // Modes 1 and 2 skipped the check above, so this is their first one.
    if (OpenSyoriCountHook && OpenSyoriCountHook(10, 0) > 0) {
        ShowWarning(msgOtherWindowsAtStart);
        return result;
    }
    if (!Ready) {
        ShowError(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()));
        return result;
    }
    // The preparation has to come before exec(), which returns when the form is closed; the grid
    // of mode 8 would otherwise be filled too late.
    SetFormPosition(0, 0, 0, 0, 3);
    PrepareModalShow();
    if (SyoriType == 1 || SyoriType == 2 || SyoriType == 8) {
        setCaptionByMode(false);
        exec();
        // For modes 1 and 2 the answer is taken after the form closes: 1 when data were restored,
        // else 0. Mode 8 keeps the -1 that runChecks handed back.
        if (SyoriType == 1 || SyoriType == 2)
            result = DataRestored ? 1 : 0;
    }
    return result;
}

// Steps 6 and 7 of Run: everything between the step window of the server check and the
// mode's work. leave: Run ends here with the answer.
int TfmDataTusin::runChecks(bool& leave)
{
    int result = -1;
    // Set at the start so that every early return ends Run; the line after the block is the one
    // place that clears it.
    leave = true;
    {
        const WaitCursor wait;
        struct BlockEnd
        {
            TfmDataTusin& form;
            ~BlockEnd()
            {
                // Runs on each way out of the block, an exception included, and before the wait
                // cursor ends, because it is declared after it. It reads SyoriType at that moment,
                // so the title and the history row follow the mode as it stands on leaving.
                form.m_waitMess.reset();
                form.m_hikakuMess.reset();
                if (RunMode == 3) {
                    form.setCaptionByMode(true);
                    if (ownsHistory(form.SyoriType))
                        form.PutProcRirekiInfo(1);
                } else if (RunMode != 2) {
                    form.setCaptionByMode(false);
                    if (ownsHistory(form.SyoriType))
                        form.PutProcRirekiInfo(1);
                }
            }
        } blockEnd{*this};

        // 6.1, 6.2
        if ((SyoriType == 3 || SyoriType == 5) && isCombined()) {
            ShowWarning(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n "));
            return result;
        }
        if (SyoriType == 3 || SyoriType == 5 || SyoriType == 7 || SyoriType == 9) {
            // An unset callback is skipped; one that answers true ends the run with -1 before the
            // operator is asked anything or the server is contacted.
            const auto& versionUp = DataTusinTransfers().CashBookVersionUpOpen;
            if (versionUp && versionUp())
                return result;
            if (AskMessageBox(msgSendAsk, TMsgDlgType::mtConfirmation, TMsgButtons::YesNo) != TMsgResult::Yes)
                return result;
        }
        if (SyoriType == 4 && isCombined()) {
            ShowWarning(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n "));
            return result;
        }
        // 6.3
        openServerStepWindow();
        // 6.4
        if (RunMode == 2) {
            SyoriType = 2;
            setCaptionByMode(false);
        } else {
            // The title has to be right before dataInUseRefused, which builds its question from
            // it.
            setCaptionByMode(RunMode == 3);
            if (ownsHistory(SyoriType))
                PutProcRirekiInfo(0);
            if (RunMode != 3 && SyoriType == 8) {
                // Outside run mode 3 the server check drops column 5, and the grid, the hint area,
                // F12 and the window are brought to matching widths. Heights stay, and the fixed
                // size keeps the operator from resizing the form.
                PerfectGrid1->SetColWidth(5, 0);
                PerfectGrid1->setColumnHidden(5, true);
                PerfectGrid1->resize(822, PerfectGrid1->height());
                HintArea->resize(822, HintArea->height());
                KeyButton(kF12)->move(749, KeyButton(kF12)->y());
                setFixedSize(863, height());
            }
        }
        if (dataInUseRefused())
            return result;
        // 6.5
        m_waitMess->SetRunning(3, stepServerCheck);
        TransferPause();
        // Only chooses which cancel box is shown, the one for a send or the one for a receive.
        const bool receive = SyoriType == 4 || SyoriType == 6 || SyoriType == 10;
        // Without a folder list the run ends either way: -1 when the operator cancelled and has
        // seen the box, 0 otherwise.
        if (checkServer() == 0)
            return cancelShown(receive) ? result : 0;
        // A cancel can also arrive when the list is already in, so it is tested again, and before
        // the step window that holds it is destroyed.
        if (cancelShown(receive))
            return result;
        m_waitMess.reset();
        MasterReceive = false;
        // 6.6
        switch (SyoriType) {
        // The argument is the folder entry looked at for data still waiting there. Mode 3 looks at
        // entry 1, which modes 6 and 10 receive from; modes 7 and 9 look at entry 0, which mode 4
        // receives from. Swapping the numbers would compare with the wrong direction's data.
        case 3: return cashBookSend(1);
        case 7:
        case 9: return cashBookSend(0);
        case 5: return masterSend();
        case 4:
        case 6:
        case 10: return cashBookReceive();
        default: break;
        }
    }
    // Reached through the default case alone. The step window is already gone and the caption set,
    // because the block has ended.
    leave = false;
    return result;
}

void TfmDataTusin::reportTransferError(const char* head, const std::exception& e)
{
    ShowError(QString::fromUtf8(head) + className(e) + QStringLiteral(" error , with message : ")
              + QString::fromUtf8(e.what()));
    // The client of the failed transfer is dropped, so a later one does not find its connection;
    // the reset does nothing when there is none.
    IdFTP1.reset();
}

namespace {
bool callSend(TfmDataTusin& form)
{
    // Throwing keeps an unset callback apart from a send that ran and answered false, after which
    // the callers show nothing more.
    const auto& send = DataTusinTransfers().SendCashBook;
    if (!send)
        throw ETransferNotBuilt();
    return send(form);
}
} // namespace

int TfmDataTusin::cashBookSend(int entry)
{
    const TACCINF& acc = AccInf();
    const TRelayFolderRec& masters = Relay.Folders[2];
    // Masters waiting for the same period block the send outright. Masters of another period do
    // not, and the send goes on to the comparison.
    if (holdsData(masters) && DateText10(acc.KISHU) == masters.PeriodStart.left(10)) {
        ShowWarning(QStringLiteral("　\r\n中継サーバーに未受信の全データが存在しますので送信できません。\r\n "));
        return -1;
    }
    // An empty folder counts as 2, "nothing differs", since there is nothing to overwrite. Both 1
    // and 2 go on; -1 is the operator's No.
    const int difference = holdsData(Relay.Folders[size_t(entry)]) ? CheckDifference(entry) : 2;
    if (difference == -1)
        return -1;
    try {
        // Mode 7 ends without the closing message. After false nothing is added either, and the
        // method still answers 1: the send was started, whatever its outcome.
        if (callSend(*this) && SyoriType != 7)
            ShowInfo(QStringLiteral("　\r\n送信処理が終了しました。\r\n　"));
    } catch (const std::exception& e) {
        reportTransferError("送信処理中にエラーになりました。\r\n", e);
    }
    return 1;
}

int TfmDataTusin::masterSend()
{
    const TACCINF& acc = AccInf();
    // Unreceived data in entry 0 must be taken in first; this refusal offers no choice.
    if (holdsData(Relay.Folders[0])) {
        ShowWarning(QStringLiteral("　\r\n受信処理を行ってから、マスター送信して下さい。\r\n "));
        return -1;
    }
    const TRelayFolderRec& masters = Relay.Folders[2];
    // Masters of the same period are replaced without a question. For another period
    // CheckDifference finds at least that difference, so its answer is 1 or -1, and anything but 1
    // is a No.
    if (holdsData(masters) && DateText10(acc.KISHU) != masters.PeriodStart.left(10) && CheckDifference(2) != 1)
        return -1;
    if (holdsData(Relay.Folders[1])) {
        if (AskMessageBox(QStringLiteral("中継サーバーに現金出納帳データが存在します。\r\n"
                                         "このままマスター送信をすると、削除されます。続行しますか？"),
                          TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
            != TMsgResult::Yes)
            return -1;
        // Deleted after the last question, so a No at any point before leaves the server's folders
        // untouched.
        DeleteCashBookFolder(1);
    }
    try {
        if (callSend(*this))
            ShowInfo(QStringLiteral("　\r\n送信処理が終了しました。\r\n "));
    } catch (const std::exception& e) {
        reportTransferError("送信処理中にエラーになりました。\r\n", e);
    }
    return 1;
}

// Fills the labels for both name and period whichever differs; the caller's Arrange call then
// lists the ones it wants. With ownWareki and the display setting on, both periods change form
// together, so the two lines stay comparable by eye. The receive windows pass false and keep the
// ten-character dates.
void TfmDataTusin::fillComparisonNames(TfmHikakuMess2& w, int entry, bool ownWareki)
{
    const TACCINF& acc = AccInf();
    const TRelayFolderRec& f = Relay.Folders[size_t(entry)];
    w.Label(5)->setText(QStringLiteral("現在利用中の商号　：　") + acc.SHOUGOU);
    w.Label(6)->setText(QStringLiteral("中継サーバーの商号：　") + f.DataName);
    QString ownStart = DateText10(acc.KISHU), ownEnd = DateText10(acc.KIMATU);
    QString start = f.PeriodStart.left(10), end = f.PeriodEnd.left(10);
    if (ownWareki && SystemDef().WarekiDisplay != 0) {
        ownStart = fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, acc.KISHU);
        ownEnd = fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, acc.KIMATU);
        start = f.PeriodStartText;
        end = f.PeriodEndText;
    }
    w.Label(8)->setText(QStringLiteral("現在利用中の会計期間　：　") + ownStart + QStringLiteral(" ～ ") + ownEnd);
    w.Label(9)->setText(QStringLiteral("中継サーバーの会計期間：　") + start + QStringLiteral(" ～ ") + end);
}

int TfmDataTusin::CheckDifference(int entry)
{
    const TACCINF& acc = AccInf();
    const TRelayFolderRec& f = Relay.Folders[size_t(entry)];
    // The three flags are true when something differs. The period is judged by its start alone:
    // two periods with the same start and different ends count as equal.
    const bool password = !SameDataPassword(f.DataPassword, acc.TUSIN_PASWORD[1]);
    const bool name = acc.SHOUGOU != f.DataName;
    const bool period = DateText10(acc.KISHU) != f.PeriodStart.left(10);
    if (!password && !name && !period)
        return 2;
    if (password && !name && !period)
        return AskMessageBox(QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"
                                            "このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。"),
                             TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
                == TMsgResult::Yes
            ? 1
            : -1;
    // Freed on every way out, an error included.
    TfmHikakuMess2 w(this);
    w.Label(1)->setText(QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"));
    w.Label(2)->setText(QStringLiteral("このまま送信して上書きしてもいいですか？"));
    fillComparisonNames(w, entry, true);
    // The label numbers go by subject: 3 for the password, 4 to 6 for the name, 7 to 9 for the
    // period, with 1 and 2 as the heading. If password and period differ but the name is the same,
    // the list is 1, 2, 3, 7, 8, 9. In this first branch an equal name implies a different period,
    // since "nothing differs" has already returned.
    if (!password) {
        if (!name)
            w.Arrange({{1, 16}, {2, 35}, {7, 69}, {8, 90}, {9, 106}}, 150, 230);
        else if (!period)
            w.Arrange({{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}}, 150, 230);
        else
            w.Arrange({{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}, {7, 133}, {8, 154}, {9, 170}}, 220, 300);
    } else if (!name) {
        w.Arrange({{1, 16}, {2, 35}, {3, 63}, {7, 89}, {8, 110}, {9, 126}}, 170, 250);
    } else if (!period) {
        w.Arrange({{1, 16}, {2, 35}, {3, 63}, {4, 89}, {5, 110}, {6, 126}}, 170, 250);
    } else {
        w.Arrange({{1, 16}, {2, 35}, {3, 63}, {4, 87}, {5, 108}, {6, 124}, {7, 151}, {8, 172}, {9, 188}}, 226, 302);
    }
    return w.Ask() ? 1 : -1;
}

// A receive refusal in the comparison window; the receive stops whatever the answer.
bool TfmDataTusin::refuseReceive(int entry, bool nameDiffers, bool periodDiffers)
{
    // Kept in the member rather than in a local, so the block end in runChecks frees it after the
    // receive has stopped.
    m_hikakuMess = std::make_unique<TfmHikakuMess2>(this);
    TfmHikakuMess2& w = *m_hikakuMess;
    w.MakeRefusal();
    w.Label(1)->setText(QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。"));
    w.Label(2)->setText(QStringLiteral("データを切り換えて実行して下さい。"));
    fillComparisonNames(w, entry, false);
    // Decides whether label 2, the advice to switch data, is among the arranged labels. Mode 6 and
    // the masters in entry 2 get it; mode 4 with entry 0 and mode 10 with entry 1 do not, although
    // its text is set.
    const bool second = SyoriType == 6 || entry == 2;
    if (nameDiffers && periodDiffers) {
        if (second)
            w.Arrange({{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}, {7, 133}, {8, 154}, {9, 170}}, 220, 300);
        else
            w.Arrange({{1, 16}, {4, 39}, {5, 60}, {6, 76}, {7, 103}, {8, 124}, {9, 140}}, 190, 270);
    } else if (nameDiffers) {
        if (second)
            w.Arrange({{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}}, 150, 230);
        else
            w.Arrange({{1, 16}, {4, 49}, {5, 70}, {6, 86}}, 130, 210);
    } else {
        // Neither name flag is set here, so the period is taken as the one difference.
        if (second)
            w.Arrange({{1, 16}, {2, 35}, {7, 69}, {8, 90}, {9, 106}}, 150, 230);
        else
            w.Arrange({{1, 16}, {7, 49}, {8, 70}, {9, 86}}, 130, 210);
    }
    w.Ask();
    return true;
}

int TfmDataTusin::cashBookReceive()
{
    const TACCINF& acc = AccInf();
    int result = -1;
    // 1. The folder to take.
    int entry = -1;
    // Masters come before a cash book: when entries 2 and 1 both hold data, 2 is taken and 1 stays
    // for another run. Mode 4 looks at entry 0 alone.
    if (SyoriType == 6 || SyoriType == 10)
        entry = holdsData(Relay.Folders[2]) ? 2 : holdsData(Relay.Folders[1]) ? 1 : -1;
    else
        entry = holdsData(Relay.Folders[0]) ? 0 : -1;
    if (entry < 0) {
        // Mode 6 finds nothing without a message. An empty server is no failure, hence 0 and not
        // -1.
        if (SyoriType != 6)
            ShowWarning(QStringLiteral("　\r\n受信データがありません。\r\n "));
        return 0;
    }
    RecvFolderNo = entry;
    const TRelayFolderRec& f = Relay.Folders[size_t(entry)];
    const bool nameDiffers = acc.SHOUGOU != f.DataName;
    const bool periodDiffers = DateText10(acc.KISHU) != f.PeriodStart.left(10);
    // The password is tested before the name and period windows, so a mismatch ends the receive
    // without showing the names and periods side by side.
    if (!SameDataPassword(f.DataPassword, acc.TUSIN_PASWORD[1])) {
        ShowWarning(QStringLiteral("　\r\nパスワードが違います。\r\n "));
        return result;
    }
    if (entry == 2) {
        // 2. The masters.
        MasterReceive = true;
        // A different period rules masters out, while a different name may be accepted below. The
        // window is told of the period alone, even when the name differs too.
        if (periodDiffers) {
            refuseReceive(entry, false, true);
            return result;
        }
        if (nameDiffers) {
            m_hikakuMess = std::make_unique<TfmHikakuMess2>(this);
            TfmHikakuMess2& w = *m_hikakuMess;
            w.Label(1)->setText(QStringLiteral("商号が違いますが、受信を続行しますか？"));
            fillComparisonNames(w, entry, false);
            w.Arrange({{1, 16}, {4, 49}, {5, 70}, {6, 86}}, 130, 210);
            if (!w.Ask())
                return result;
            result = 1;
        }
    } else {
        // 3. A cash book.
        MasterReceive = false;
        // A cash book is stricter than the masters: a different name alone already stops it, with
        // no way to continue.
        if (nameDiffers || periodDiffers) {
            refuseReceive(entry, nameDiffers, periodDiffers);
            return result;
        }
    }
    // 4. The import replaces the data set's file, as a data receive does: the same folder rule.
    if (!dataFolderWritable())
        return -1;
    // Mode 6 starts without this question. A No in the other modes gives 0, and nothing has been
    // received or deleted by then.
    if (SyoriType != 6
        && AskMessageBox(QStringLiteral("　\r\nこれよりデータを受信します。\r\n "), TMsgDlgType::mtConfirmation,
                         TMsgButtons::YesNo)
               != TMsgResult::Yes)
        return 0;
    // 5.
    RecvErrorShown = false;
    try {
        const auto& receive = DataTusinTransfers().ReceiveCashBook;
        if (!receive)
            throw ETransferNotBuilt();
        if (receive(*this, entry)) {
            // The server's copy is deleted once the receive has answered true, so a failed one can
            // be repeated. The answer tells the caller what came in: 2 for masters, 1 for a cash
            // book.
            DeleteCashBookFolder(entry);
            return entry == 2 ? 2 : 1;
        }
        // The flag was cleared before the receive started, so this general message appears unless
        // an error has been marked as shown in the meantime.
        if (!RecvErrorShown)
            ShowError(QStringLiteral("　\r\n受信処理が正常に終了していません。\r\n "));
        if (SyoriType == 6)
            result = 0;
    } catch (const std::exception& e) {
        reportTransferError("受信処理中にエラーになりました。\r\n", e);
    }
    return result;
}

int TfmDataTusin::StartSyori()
{
    // The answer is -1 after a completed check as well as after a refusal; 0 stands for a server
    // check that brought no folder list.
    int result = -1;
    FirstActivate = false;
    if (SyoriType != 1 && SyoriType != 2)
        return result;
    BackupFileName = DataBackupFileName;
    if (RunMode == 2)
        SyoriType = 2;
    if (otherScreensRefused())
        return result;
    {
        const WaitCursor wait;
        struct BlockEnd
        {
            TfmDataTusin& form;
            ~BlockEnd()
            {
                // The step window closes first and the grid is set up after it, on every way out
                // from here, a cancel or a refusal included.
                form.m_waitMess.reset();
                form.SetupFolderGrid();
            }
        } blockEnd{*this};
        openServerStepWindow();
        // Run mode 3 skips both the caption and the in-use question and goes straight to the
        // server.
        if (RunMode != 3) {
            setCaptionByMode(false);
            if (dataInUseRefused()) {
                if (RunMode != 2) { // the answer No leaves the form without its transfer keys
                    KeyButton(kF5)->setEnabled(false);
                    KeyButton(kF12)->setEnabled(false);
                }
                return result;
            }
        }
        m_waitMess->SetRunning(3, stepServerCheck);
        TransferPause();
        if (checkServer() == 0) { // a cancel needs no word: the form shows what it had
            // Without a folder list F5 and F12 are switched off, while the form itself stays open.
            KeyButton(kF5)->setEnabled(false);
            KeyButton(kF12)->setEnabled(false);
            return 0;
        }
    }
    return result;
}

void TfmDataTusin::PrepareModalShow()
{
    if (SyoriType == 2)
        SystemDef().MenuHandOverText.clear();
    // Modes 1 and 2 leave the grid to StartSyori, which fills it after asking the server. The
    // others asked the server in runChecks, so their list is ready now.
    if (SyoriType != 1 && SyoriType != 2)
        SetupFolderGrid();
    FirstLayoutPending = false;
}
