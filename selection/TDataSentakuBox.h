#pragma once
// The data-selection module: the catalogue's data sets in a list from which the operator
// chooses the data set to work on. Registered as the module "QmDataSenkaku".
// Documented routines: Run, SetParams, the modal start and list start, the key captions,
// the path check, closing (FormCloseQuery, FormClose); the list load, filter and grid
// fill, ESCClick, F1Click, F12Click, the grid's clicks and keys, the incremental search;
// GetRowRecord, GetParentRow, GetRowDataPath, GetShareState, GetDispIndex, SetDataStatus,
// CheckDataFolder, CheckRowVersion, ReloadAndLocate, ClearChildren, NumberChildren, the
// damage checks; btnDataInfoClick, btnSearchClick, btnListUpdateClick, DataListRefresh,
// ScanChildFolders.
//
// F8 prints or previews the list as shown (DataListPrint); F5 deletes (DataDelete); F3 adds a
// distributed set (BunsanDataAdd), carries a data set out or back (CarryOutBringBack,
// SwitchDataConnection, SetCarryOutMark) or creates new data (NewDataCreate); F4 frees a
// shared row (KyoyuDataKaijo) or adds an area (DataAreaAdd).
// The share buttons take a shared data set out and store it back (KyoyuDataGet,
// KyoyuDataHokan, SetShareLock, PrepareSharedSave); the export wizard's road (processing
// type 3) keeps every key blank and offers the details and the refresh.

#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

#include "core/DataSetGate.h"
#include "core/IModuleForm.h"
#include "core/TDataInfomation.h"
#include "selection/TDataKensakuRec.h"
#include "core/TDataListRec.h"
#include "core/TSystemDef.h"
#include "ui/dialogs/TBSDI.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TDataListKensakuBox;
class TDataPlaceBox;
class TDataSyosaiInfoBox;
class TFileOperationBox;
class TGassanDataCtl;
class TInputDlgBox;
class TFileOperationBoxEx1;
class TxAnimeProgressDialog;
class TDataSentakuListCtl;
class TDbUpdateBox;
class TMessageBox;
class TBackupRestoreThread;
class TPerfectGrid;
class TServerSentakuBox;

// Processing types of the module (parameter SyoriType): what the list is for and what
// closing hands back.
enum TSyoriType : uint8_t {
    syoriSelect = 0,         // data selection
    syoriSelectOrEnd = 1,    // data selection whose leaving ends the application
    syoriTargetWithKeys = 2, // an empty row as the caller's target, the other keys available
    syoriSelectOnly = 3,     // selection only (the export wizard)
    syoriTarget = 4,         // an empty row as the caller's target
    syoriCarry = 5,          // carry-out and bring-back
};

class TDataSentakuBox : public TBSDI, public IModuleForm
{
    Q_OBJECT
public:
    // Hidden data columns of the grid.
    enum Column {
        colNo = 0, colCode = 1, colName = 2, colNendo = 3, colKikan = 4, colFolder = 5, colVersion = 6,
        colLockPicture = 7, colSharePicture = 8, colLock = 9, colShare = 10, colVersionText = 11,
        colUpdateLock = 12, colKind = 13, colIndex = 14, colChild = 15, colStatus = 16,
        colVersionMark = 17, // 1 when the row's data version needs an update
        colCount = 18
    };
    static constexpr int kNoRow = 32700; // the suite's "no current row"

    explicit TDataSentakuBox(QWidget* parent = nullptr);
    ~TDataSentakuBox() override;

    int Run(int mode) override;
    void SetParams(const QStringList& params) override;

    // ---- state (documented names) ----
    QStringList FParams;
    int FModal = 0;
    TSyoriType FSyoriType = syoriSelect;
    int FFormStyle = 0;
    bool FManualFree = false;
    int FKeyMode = 0;
    int FCopyMode = 0;
    QString FSelectPath;
    QString FSelectPasName;
    QString FCurrentPath;
    int FPreselect = 1;
    TDataInfomationRec FInfoRec;
    TDataKensakuRec FSavedJyoken, FJyoken, FGivenJyoken;
    int FSortDesc = 0;
    int FSortCol = -1;
    TDataSentakuRecArray FDataList;
    TDataListArray FChildList;
    TDataSentakuRecDispArray FDispList;
    QString FIncSearchText;
    int FCloseAsked = 0;
    int FDataPlace = 0;
    QString FDataPlacePath;
    int FOnlySASyori = 0;
    QString FOnlySABackupPath;

    // ---- list (load, filter, fill) ----
    int ListLoad();               // rows in FDataList
    void GridFill(int dispIndex); // -1 the whole grid
    void RefreshKeyCaptions();

    // ---- row access and state checks ----
    // The row's record; none for a row whose stored text could not be read (UNREADABLE),
    // so that no operation reads or writes a data set through it.
    TDataListRec* GetRowRecord(int row);
    int GetParentRow(int row) const;
    QString GetRowDataPath(int row);
    int GetShareState(int mode, int index);
    int GetDispIndex(int row) const;
    void SetDataStatus(const QString& folder, int status);
    int CheckDataFolder(const QString& folder, bool reportMissing, bool explain);
    // The lock column's click (client-server catalogue): takes or releases the operator's
    // own lock on the row's data set; another operator's lock or a busy state is explained.
    void ToggleRowLock(int row);
    bool CheckRowVersion(int row, bool recheck);
    void ReloadAndLocate(int topRow, const TDataListRec& record);
    // Statuses an operation accepts without explanation in the connection mode.
    static bool IsToleratedStatus(int status);
    // Data verification of the row's data set; false when it was found damaged (the row is
    // then marked and refreshed).
    bool CheckRowDamage(int row);
    // False, after the box with the operation's first line, when a consolidating entry of
    // FDataList has a damaged child.
    bool CheckGassanDamage(int index, const QString& firstLine);
    // Drops the row's distributed sets from the list; all: also removes them, their rows and
    // folders, which the caller's gate holds (F5, F7 of another company's backup).
    void ClearChildren(int row, bool all);
    void NumberChildren(int row);
    // The row filled from FInfoRec; with clear a free row that keeps its number and path.
    void RowRecordFromInfo(TDataListRec& rec, bool clear);
    // Writes the row to the catalogue; an empty path throws the bad-path message.
    bool RowUpdate(const TDataListRec& rec);

    // ---- copy and paste (F2) ----
    QString FCopySrcPath;
    TDataListRec FCopySrcRec;       // the source's row with the pasted name
    bool DataCopyPaste();           // the step FCopyMode selects; false when a copy failed
    bool CheckGassanPattern(const QString& word, const TDataInfomationRec& source, const QString& targetFolder);
    bool CheckDataMatch(const QString& word, const TDataInfomationRec& source, const TDataInfomationRec& target);
    void CopyChildren(int row);
    void AdjustGassanKind(int row);

    // ---- save (F6) and restore (F7) ----
    // 0 nothing started, 1 done, -1 refused by the comparison or failed; an empty folder
    // asks the operator. A data folder the server's file routines cannot reach ends them
    // where it is met, told (EServerFileReach), as do F2 and F3.
    int DataHozon(const QString& folder);
    int DataFukugen(const QString& folder);

    // ---- shared data (connection mode 0) ----
    void btnKyoyuDataDownClick();
    void btnKyoyuDataUpClick();
    int KyoyuDataGet(int automatic);   // 1 taken out
    int KyoyuDataHokan(int automatic); // 1 stored back
    // Marks the list entry and its children taken out (state 1) or not (0), in the catalogue,
    // the information file and the shared catalogue.
    void SetShareLock(int state, TDataSentakuRec& rec);
    // Before a save: a shared data set not taken out gets a fresh working copy first.
    bool PrepareSharedSave();
    void cboxKyoyuDataAutoClick();
    TServerSentakuBox& ServerBox();

    // ---- data places (connection modes 1 and 2) ----
    void cmbDataManChange();
    void cmbDataManExit();
    void btnDataManClick();

    // ---- details, search and refresh ----
    void btnDataInfoClick();
    void btnSearchClick(bool cancel);
    void btnListUpdateClick();
    void DataListRefresh(int row); // -1 every row
    void ScanChildFolders(int row);
    // 1 usable, 0 no database, -1 refused, -2 empty path (type 3), -3 damaged.
    int CheckPath(const QString& path);

    // ---- key handlers ----
    void ESCClick();
    void F1Click(QPushButton* key);
    void F12Click();
    void DataListPrint();

    // ---- delete (F5), distributed sets, carry-out and new data (F3), unassignment and areas (F4) ----
    bool DataDelete(bool reportFailure);
    void BunsanDataAdd();
    bool CarryOutBringBack();
    // "backup" keeps the connection values, "local" switches to this computer's catalogue,
    // "server" puts the kept values back; any other word does nothing.
    void SwitchDataConnection(const QString& word);
    // carry: what the mark names (the carry's identity and the journals the data set had).
    void SetCarryOutMark(int mark, const QString& carry = QString());
    bool NewDataCreate();
    bool KyoyuDataKaijo();
    bool DataAreaAdd();

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override; // the close box
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMetaObject::Connection m_focusConnection; // cut in the destructor
    void buildControls();
    void setupGridColumns();
    void start();
    void listStart();
    void preselect();
    void loadHints();
    QString gridHint() const;
    void writeRowCells(int row, const TDataListRec& rec, int index, int child);
    void colourRow(int row, bool current);
    void cellClick(int row, int col);
    void showStateBox(const QString& caption, const QString& message, const QString& folder);
    void currentRowChanged(int row, int previous);
    void gridKeyDown(int key);
    void incSearchTimer();
    void setModalResult(int result);
    bool formCloseQuery();
    void formClose();
    void clearChoice();
    bool keyBlank(const QPushButton* key, int captionIndex) const;
    TGassanDataCtl& gassanCtl();
    // FMessageLines: the row's name and period, then folderHeading with the row's folder.
    void setRowLines(int row, const QString& folderHeading);
    bool deleteAllowed(int row, int index, const TDataListRec& rec, const QString& folder);
    // Whether a paste, restore or delete may replace or remove the row's folder; a refusal
    // is shown and nothing else happens.
    bool rowFolderAllowed(int row);
    // Whether a copy, paste, save or restore may write in the data-set folder on this computer:
    // it and the folder it lies in must be this account's alone. A refusal is shown.
    bool dataFolderWritable(const QString& folder);
    // F12 of processing type 5: the carried data set restored into, or saved from, the row.
    bool storeAfterCarryOut(); // false when the automatic store-back after a carry-out save failed
    void carryChoice(int result);
    // Closes the system-database connection and opens it again on the environment's host.
    bool reconnectSystemDatabase();
    // Starts this module again for the local side of a carry-out; its result.
    int startLocalInstance(const QString& syori, const QString& folder);
    // The restore of a bring-back into the carried-out row, which keeps its carry-out mark
    // until the restore has succeeded; 1 when the work is home.
    int bringBackInto(int row, const QString& folder);
    // The lock cell's picture for the row's record: the carry-out mark told from a hand lock.
    int lockPicture(const TDataListRec& rec) const;
    // The 鍵 click on a carried-out row: the mark goes only after a confirmation that names
    // who carried the data set out and what is lost.
    void releaseCarryOutMark(int row, TDataListRec& rec);
    // Whether the bring-back may replace the server's data set: the brought copy must be the
    // one carried out, and the server's copy as it was then; else the operator is asked,
    // with what would be lost.
    bool bringBackMatches(int row, const QString& folder, const QString& carry);
    // Whether a copy brought onto a row without a carry-out mark may replace its data set: a copy
    // that was carried out (its carry went home already, or belongs to another row) is asked
    // about, with the journals on each side; any other copy is restored as it is.
    bool unmarkedBringBackAgreed(int row, const QString& folder);
    // The operator told that a bring-back did not finish and the data set is still out.
    void tellStillCarriedOut();
    // F3 on a free row whose folder holds a data set: the refusal, naming that data set.
    // A free row's folder that holds a data set nobody listed: the act (新規作成, 貼り付け,
    // 復元) is refused with a box naming the set found there.
    void refuseOverUnlistedSet(const QString& folder, const QString& act);
    // Takes the gate for the act (its word: 削除, 貼り付け, …); false after telling why not. A
    // distributed set in use is named as such: folder is the row's own.
    bool passGate(DataSetGate& gate, const QString& act, const QString& folder = {},
                  DataSetGate::Target target = DataSetGate::Target::RowsSet);
    // The same for a gate already asked: true for None, else false after telling why.
    bool gateRefusalTold(DataSetGate::Refusal refusal, const DataSetGate& gate, const QString& act,
                         const QString& folder);
    // The row's data folder and, for a consolidated set, its distributed sets' folders: those
    // the catalogue lists and every sub-folder, listed or not.
    QStringList setFolders(const TDataListRec& record, const QString& folder);
    // Whether the distributed sets' folders of a consolidated set are this account's alone, as
    // F3 asks of the folder it makes them in; false after telling why not.
    bool childFoldersWritable(const TDataListRec& record, const QString& folder);
    int gridRow() const; // current row or kNoRow
    TDataListRec* listRecord(int row); // the row's record, read or not
    // True, after saying why, when the row's stored text could not be read.
    bool refuseUnreadableRow(int row);
    void refreshWholeList();
    // DataListRefresh of one row; a folder the server's file routines cannot reach is raised
    // (EServerFileReach) before anything of the row changes.
    void refreshRow(int row);
    bool copyStep();
    bool pasteStep();
    int saveRow(const QString& folder);    // DataHozon's road
    int restoreRow(const QString& folder); // DataFukugen's road
    bool createNewData();                  // NewDataCreate's road
    bool pasteHere(int row, const QString& target);
    // The copy of pasteHere, made while it holds the target (kind: the target row's).
    bool copyHeld(int row, const QString& target, int kind);
    bool pasteOnServer(int row, const QString& target);
    // Frees the rows a cut server paste or restore left locked, with what it left on the
    // server, and tells the operator: true when any was. A cut bring-back's row stays carried
    // out, and the operator is told so.
    bool clearEndedRowRuns();
    void finishPaste(int row, const QString& target, bool copied);
    // Resets the held copy source (Esc or closing while a source is held).
    void dropCopySource();
    // FMessageBox with FMessageLines: kind, caption, message in red, agree caption; its result.
    int showLinesBox(int kind, const QString& caption, const QString& message, const QString& agree);
    void hideProgress();
    // A pasted or restored data set's own values into its row and the grid.
    void takeDataSetInfo(int row, TDataListRec& rec, const TDataInfomationRec& info);
    // The place list of the combo from the places dialog, FDataPlace's entry chosen (place 0
    // when it is gone), FDataPlace and FDataPlacePath from the chosen entry.
    void fillDataPlaces();
    bool runWorker(TBackupRestoreThread& worker); // runs it to its end; a failure is shown
    QString chooseSaveFolder();
    bool runSave(const QString& dataFolder, const QString& backupFile);
    bool restoreStateAllows(const QString& dataFolder, bool damaged, bool firstCheck, bool heldHere);
    int chooseRestoreSource(const QString& dataFolder, QString& sourceFolder, int& sourceMode);
    int restoreInto(int row, const QString& dataFolder, const QString& sourceFolder, int sourceMode, bool damaged);
    bool readZone(const QString& backup, TDataInfomationRec& source);
    bool runRestore(const QString& databaseFile, const QString& backup, bool localSource, bool trial,
                    const QString& serverWork, const TDataInfomationRec& source);
    void showProgressAgain();

    std::unique_ptr<TDataListKensakuBox> m_kensakuBox;
    std::unique_ptr<TDbUpdateBox> m_dbUpdateBox;
    // The version text CheckRowVersion last asked the version-up steps about, and their answer.
    QString m_checkedVersion;
    bool m_checkedPending = false;
    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
    std::unique_ptr<TDataInfomation> m_dataInfo;
    std::unique_ptr<TDataSyosaiInfoBox> m_syosaiBox;
    std::unique_ptr<TDataPlaceBox> m_dataPlaceBox;
    std::unique_ptr<TServerSentakuBox> m_serverBox; // made on first use
    void connectShareControls();
    void showShareProgress(TxAnimeProgressDialog& progress, bool receiving);
    void showGassanDamageBox(const QString& firstLine);
    void setShareMarks(int parentRow, bool taken);
    // Whether no other program has the working copy of a shared row (or of one of its
    // distributed sets) open; else the operator is told refusal and nothing is copied.
    bool workingCopyUnused(const TDataSentakuRec& entry, const QString& refusal);
    void clickGridQuietly();
    // With the automation on, a shared row not yet taken out is fetched before it is
    // chosen; false when that fails.
    bool fetchBeforeChoice(int row);
    // The shared catalogue row of a shared data set this operator holds, written after the
    // row was read again.
    void updateServerRowOf(int row);
    // The row written to the shared catalogue (UpdateServerRow); a failure waits for the
    // next rescan of the shared list.
    void writeServerRow(const TDataListRec& rec);
    bool m_placeChanging = false; // another place picked, not yet taken
    std::unique_ptr<TGassanDataCtl> FGassanCtl;
    TInputDlgBox* FInputBox = nullptr;
    struct SavedConnection {
        TConnectMode mode = cmStandAlone;
        QString hostName, sysDir, dataDir;
        int32_t adminForAll = 0;
    } m_savedConnection;
    std::unique_ptr<TFileOperationBox> m_saveFileBox;
    std::unique_ptr<TFileOperationBoxEx1> m_restoreFileBox;
    QString m_placeReachChecked; // the data place whose reach from the server's file routines was checked
    TxAnimeProgressDialog* m_progress = nullptr; // the progress window of a running operation
    QStringList FChildFolders;
    int m_copySrcIndex = -1; // the copy source's index in FDataList
    TMessageBox* FMessageBox; // the form's message box with detail lines, kept for every use
    QStringList FMessageLines;
    QPixmap FPictures[4]; // none, lock, share, carried out
    // The rows marked carried out (server catalogues) with the log-in code of each mark, as
    // the last list read found them.
    std::map<int32_t, int32_t> m_carriedOut;
    int m_modalResult = 0;

    QWidget* pnlClient;
    QPushButton* btnKyoyuDataUp;
    QPushButton* btnKyoyuDataDown;
    QPushButton* btnSearchCancel;
    QPushButton* btnSearch;
    QPushButton* btnDataInfo;
    QPushButton* btnListUpdate;
    TPerfectGrid* PerfectGrid1;
    QWidget* pnlDataMan;
    QComboBox* cmbDataMan;
    QPushButton* btnDataMan;
    QCheckBox* cboxKyoyuDataAuto;
    QLabel* HintArea;
    QPushButton* m_keys[10]; // ESC, F1 .. F8, F12
    QLineEdit* txtIncSerch;
    QTimer* IncSerchTimer;
};
