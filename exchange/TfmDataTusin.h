#pragma once
// The data-communication module "QmDataTusin": sends and receives data sets, cash
// books and masters through the relay server's folders. Modes 1 (send), 2 (receive)
// and 8 (server check) show the form with the relay folder grid; the other modes do
// their whole work inside Run with message boxes, the step and comparison windows.
// Documented routines: SetParams, Run, StartSyori, PrepareModalShow, CheckDifference,
// SetFunctionKeyCaptions, SetupFolderGrid, LoadDataList, UpdateDataListRow,
// GetVersionText, DeleteServerData, DeleteCashBookFolder, ESCClick, F1Click, the
// grid's focus handlers, FormCloseQuery, FormClose.
// The transfers themselves come through DataTusinTransfers().

#include <QPixmap>
#include <QStringList>

#include <memory>

#include "core/IModuleForm.h"
#include "core/TDataListRec.h"
#include "exchange/TRelayFolderList.h"
#include "exchange/TRelaySettings.h"
#include "ui/dialogs/TBSDI.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TArchiver;
class TDataInfomation;
class TFtpClient;
class TMessageBox;
class TPerfectGrid;
class TfmHikakuMess2;
class TfmWaitMess;
class TxAnimeProgressDialog;

// Splits a distributed child's folder "<...>/NNNN/CC" or "<...>/NNNN/CCC" into the
// parent's catalogue number (its four-digit folder) and the child folder's name.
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
    QStringList ReportLines;          // the verification report of a received data set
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
    void buildControls();
    void setupGrid();
    void setCaptionByMode(bool runMode3Column);
    int runChecks(bool& leave);
    // Other open screens: the warning, and true.
    bool otherScreensRefused();
    // The data set is in use by another: run modes 2 and 3 refuse, the others ask; true stops.
    bool dataInUseRefused();
    void openServerStepWindow();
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

    QPixmap m_pictures[2];
    QPushButton* m_keys[kKeyCount];
    QLabel* Label1;
    QWidget* pnlClient;
    QWidget* pnlBottom;
    std::unique_ptr<TfmWaitMess> m_waitMess;
    std::unique_ptr<TfmHikakuMess2> m_hikakuMess;
    bool m_activated = false;
};
