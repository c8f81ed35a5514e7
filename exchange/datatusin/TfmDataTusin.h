#pragma once
// The data-communication module "QmDataTusin": sends and receives data sets, cash
// books and masters through the relay server's folders. Modes 1 (send), 2 (receive)
// and 8 (server check) show the form with the relay folder grid; the other modes do
// their whole work inside Run with message boxes, the step and comparison windows.
// Documented routines: SetParams, Run, StartSyori, PrepareModalShow, CheckDifference,
// SetFunctionKeyCaptions, SetupFolderGrid, LoadDataList, UpdateDataListRow,
// GetVersionText, DeleteServerData, DeleteCashBookFolder, ESCClick, F1Click, the
// grid's focus handlers, FormCloseQuery, FormClose.
// Data send and receive (SendData, ReceiveData), the cash-book transfers
// (SendCashBook, ReceiveCashBook) and their saving, restoring and checks
// (SaveSendData, RestoreReceivedData, VerifyDataInfo, VerifyRestoredCopy,
// VerifyZoneInfo, Read/WriteCombinedDataSettings) are the module's own; F12 and Run
// reach the transfers through DataTusinTransfers(). Each send or receive keeps every file it
// writes and reads back in a work folder of its own (WorkFolder), made when it starts, handed
// to each step and removed on every way out, so two runs, of this program or another, never
// meet at a shared name.

#include <QPixmap>
#include <QStringList>

#include <memory>

#include "core/IModuleForm.h"
#include "core/TDataListRec.h"
#include "exchange/relay/TRelayFolderList.h"
#include "exchange/relay/TRelaySettings.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbTransaction.h"
#include "ui/dialogs/TBSDI.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TArchiver;
class TBackupRestoreThread;
class TDataInfomation;
class TFtpClient;
class TMessageBox;
class TPerfectGrid;
class TRelayClient;
class TfmHikakuMess2;
class TfmWaitMess;
class TxAnimeProgressDialog;
class WorkFolder;
struct TDataInfomationRec;

// Splits a distributed child's folder "<...>/NNNN/CC" or "<...>/NNNN/CCC" ("/" or "\\"
// between the names) into the parent's catalogue number (its four-digit folder, or above
// row 9,999 its whole number without leading zeros) and the child folder's name.
// False for any other form.
bool SplitChildDataPath(const QString& path, int& rec, QString& child);

class TfmDataTusin : public TBSDI, public IModuleForm
{
    Q_OBJECT
public:
    // The window kinds of FormStyle; this program has no MDI, so the first two are
    // plain top-level windows.
    enum TFormStyle { fsMDIChild, fsMDIForm, fsNormal, fsStayOnTop };
    enum Key { kEsc, kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF12, kKeyCount };

    explicit TfmDataTusin(QWidget* parent = nullptr);
    ~TfmDataTusin() override;

    void SetParams(const QStringList& params) override;
    int Run(int mode) override;

    // ---- state (documented names) ----
    int SyoriType = 0;
    TFormStyle FormStyle = fsMDIChild;
    QStringList ParamList;
    QString GamenName;
    int CloudKubun = 0;
    QString BackupFileName;
    bool FirstActivate = false;
    bool MasterReceive = false;
    int RecvFolderNo = 0;
    bool RecvErrorShown = false;
    bool DataRestored = false;
    bool LhaLoaded = false;
    std::unique_ptr<TArchiver> Archiver; // the LHA archiver; null when it could not be loaded
    TMessageBox* MsgBox;
    std::unique_ptr<TDataInfomation> DataInfo;
    TRelaySettings RelaySettings;     // from the settings ini at creation
    TRelayFolderList Relay;           // the ten relay folders, FTP host and password
    std::unique_ptr<TFtpClient> IdFTP1;
    TDataSentakuRecArray DataList;    // the catalogue copy of the operator's group
    QString GassanKubunText;          // the data set's combined-data kind as read before a receive
    QString GassanCountText;          // and its combined-data count
    QStringList ReportLines;          // the verification report of a received data set
    QString fYobi;                    // the version text of the last send-completed request
    bool DisconnectAtClose = false;
    // Result of the last modal show; -1 until Run ends.
    int RunResult = -1;

    // ---- routines ----
    int StartSyori();
    void PrepareModalShow();
    // -1 declined, 1 agreed to overwrite, 2 nothing differs.
    int CheckDifference(int entry);
    void SetFunctionKeyCaptions();
    void SetupFolderGrid();
    int LoadDataList();
    // Throws on failure (a database error after the error handler has logged it).
    void UpdateDataListRow(const TDataSentakuRec& rec);
    static QString GetVersionText(int major, int minor);
    bool DeleteServerData();
    bool DeleteCashBookFolder(int index);
    void WriteDataStatus(const QString& folder, int status);

    // F12 of modes 1 and 2: true keeps the form open (declined or stopped), false closes it.
    bool SendData();
    bool ReceiveData();
    // Cash-book and master send to the folder of the mode (01, 02 or 03): false when
    // it did not complete (its message has been shown).
    bool SendCashBook();
    // Cash-book receive of folder entry 0, 1 or 2 into the open data set through the
    // import window: true when the data were taken in.
    bool ReceiveCashBook(int index);
    // Backs the open data set up into the send's work folder with the zone block; the backup
    // was written.
    bool SaveSendData(bool ShowFailMessage, const WorkFolder& work);
    // Restores the backup in the receive's work folder over the open data set after its
    // checks; true when received data were restored. A cash-book receive restores into a
    // database in the work folder instead, which the import takes over.
    bool RestoreReceivedData(bool ShowFailMessage, const WorkFolder& work);
    // The comparison report; true when nothing differs or the operator agreed.
    bool VerifyDataInfo(const QString& caption, const TDataInfomationRec& source, const TDataInfomationRec& target);
    bool VerifyRestoredCopy(const QString& caption, const QString& server, const QString& source,
                            const QString& target);
    bool VerifyZoneInfo(const QString& caption, const TDataInfomationRec& source, const QString& target);
    // The open data set's combined-data kind and count texts, through the form's own
    // connection; always true (a failure has been reported).
    bool ReadCombinedDataSettings();
    bool WriteCombinedDataSettings();
    // The form's own connection to the open data set and its transaction.
    FbDatabase IBDatabaseDAT;
    FbTransaction IBTransaction1{IBDatabaseDAT, FbTransaction::ReadCommitted};

    void ESCClick();
    void F1Click(QPushButton* key);
    void PerfectGrid1CellGotFocus(int row, int col);
    void PerfectGrid1CellLostFocus(int row, int col);
    // Never refuses: reconnects the data set a receive left disconnected.
    bool FormCloseQuery();
    void FormClose();

    // Controls (documented names as objectName).
    TPerfectGrid* PerfectGrid1;
    QPlainTextEdit* HintArea;
    QPushButton* KeyButton(Key key) const { return m_keys[key]; }
    TxAnimeProgressDialog* xAnimeProgressDialog1;
    TfmWaitMess* WaitMess() const { return m_waitMess.get(); }

    // "yyyy/mm/dd" of a date, as the period comparisons write it.
    static QString DateText10(const QDate& date);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QMetaObject::Connection m_focusConnection; // cut in the destructor
    void buildControls();
    void setupGrid();
    void setCaptionByMode(bool runMode3Column);
    int runChecks(bool& leave);
    // Other open screens: the warning, and true.
    bool otherScreensRefused();
    // The data set is in use by another: run modes 2 and 3 refuse, the others ask; true stops.
    bool dataInUseRefused();
    void openServerStepWindow();
    // The folder list asked with the step window's cancel tied to it: CheckServer's answer.
    int checkServer();
    int cashBookSend(int entry);
    int masterSend();
    int cashBookReceive();
    bool refuseReceive(int entry, bool nameDiffers, bool periodDiffers);
    void fillComparisonNames(TfmHikakuMess2& w, int entry, bool ownWareki);
    void reportTransferError(const char* head, const std::exception& e);
    void formActivate();
    bool deleteFolder(const QString& id, const QString& folderNo, int row, bool clearRow);
    void clearRow(int row);
    bool keyBlank(Key key) const;
    bool checkBeforeRestore(TBackupRestoreThread& worker, bool zone, const WorkFolder& work);
    // The target's information for a comparison, its file refreshed from its database
    // first; false when there is nothing to compare: a folder that was missing (made
    // now) or one without a database.
    bool readTargetInfo(const QString& target, TDataInfomationRec& info);
    void notTopmost();
    // Whether a send or receive may write in the open data set's folder (its save beside the
    // database, its status, its restore): on this computer it and the folder it lies in must be
    // this account's alone. A refusal is shown.
    bool dataFolderWritable();
    // Whether the operator asked the step window to stop the transfer, its pending input
    // handled first (the steps between the waits handle none).
    bool transferCancelled();
    // The box of a transfer the operator stopped before anything was replaced: the relay
    // folder's file (a send) or the open data set (a receive).
    void showTransferCancelled(bool receive);
    // Both: true when the transfer was cancelled and the box has been shown.
    bool cancelShown(bool receive);
    // Every end of a transfer: the form enabled, the step window and the FTP client gone.
    // The run's work folder goes with its object, after this.
    void endTransfer();
    // The step window of a send, its first step running; the form disabled.
    void openSendStepWindow(bool cloud);
    // Saves the open data set into the send's work folder, packs it and enciphers it with
    // the key of `password`: the enciphered file, or empty after a stop whose message was
    // shown.
    QString packSendFile(const WorkFolder& work, const QString& password, bool cashBook);
    bool uploadSendFile(const QString& local, int folderNumber, const QString& user);
    // The send's completion request on relay folder entry folderIndex; false after its
    // message when no status came.
    bool requestSendCompleted(TRelayClient& client, int folderIndex);
    void showServerError(const TRelayClient& client);
    // Full (false) or link (true) stamping of the cash journal; false after its messages.
    bool stampCashJournal(bool link);
    bool reportSend(int row, QString& sentText);
    bool reportReceive(int row);
    // The step window of a receive, its first step running; the form disabled.
    void openReceiveStepWindow();
    // The relay folder's file into `local`; false after a stop whose message was shown
    // (a failed retrieval reported only when asked).
    bool downloadReceiveFile(const QString& local, int folderNumber, const QString& user, bool reportFetchFailure);
    // Deciphers the downloaded file in `work` with the key of `password` and extracts
    // the backup; false after a stop (its message, if any, shown).
    bool unpackReceivedFile(const QString& work, const QString& password);
    // Hands the work database restored in the receive's work folder to the cash-book import
    // window.
    bool importReceivedData(int index, const WorkFolder& work);
    // Opens the form's connection to the open data set; false when it failed (reported).
    bool openOwnConnection();
    // The texts through the form's connection: read (false) or write (true).
    void combinedDataSettings(bool write);

    QPixmap m_pictures[2];
    QPushButton* m_keys[kKeyCount];
    QLabel* Label1;
    QWidget* pnlClient;
    QWidget* pnlBottom;
    std::unique_ptr<TfmWaitMess> m_waitMess;
    // The last download came without a size (the relay refuses SIZE): only its decipher can
    // tell whether it is whole.
    bool m_receivedWithoutSize = false;
    std::unique_ptr<TfmHikakuMess2> m_hikakuMess;
    std::unique_ptr<TBackupRestoreThread> m_worker; // exists only while a job runs
    bool m_activated = false;
};
