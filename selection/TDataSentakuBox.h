#pragma once
// The data-selection module: the catalogue's data sets in a list from which the operator
// chooses the data set to work on. Registered as the module "QmDataSenkaku".
// Documented routines: Run, SetParams, the modal start and list start, the key captions,
// the path check, closing (FormCloseQuery, FormClose); the list load, filter and grid
// fill, ESCClick, F1Click, F12Click, the grid's clicks and keys, the incremental search;
// GetRowRecord, GetParentRow, GetRowDataPath, GetShareState, GetDispIndex, SetDataStatus,
// CheckDataFolder, CheckRowVersion, ReloadAndLocate.
//
// F8 prints or previews the list as shown (DataListPrint).
// Operations behind F2 and F4 to F7 and the share, search, details, refresh and
// data-place buttons belong to the catalogue operations and are not carried here; their
// keys stay blank on the export wizard's road (processing type 3).

#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "core/IModuleForm.h"
#include "core/TDataInfomation.h"
#include "selection/TDataKensakuRec.h"
#include "core/TDataListRec.h"
#include "ui/dialogs/TBSDI.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TDataListKensakuBox;
class TDataSentakuListCtl;
class TDbUpdateBox;
class TMessageBox;
class TPerfectGrid;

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
    // 1 usable, 0 no database, -1 refused, -2 empty path (type 3), -3 damaged.
    int CheckPath(const QString& path);

    // ---- key handlers ----
    void ESCClick();
    void F1Click(QPushButton* key);
    void F12Click();
    void DataListPrint();

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override; // the close box
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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
    void newDataCreate();
    int gridRow() const; // current row or kNoRow

    std::unique_ptr<TDataListKensakuBox> m_kensakuBox;
    std::unique_ptr<TDbUpdateBox> m_dbUpdateBox;
    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
    std::unique_ptr<TDataInfomation> m_dataInfo;
    TMessageBox* FMessageBox; // the form's message box with detail lines, kept for every use
    QStringList FMessageLines;
    QPixmap FPictures[3];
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
