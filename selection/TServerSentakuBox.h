#pragma once
// The list of a shared server's areas, from which the operator picks the shared data set
// that a free row of the data-selection list is to receive; also where areas are added,
// deleted, copied into one another and rescanned.
// Documented routines: Setup, the drive list, the grid fill, the filter, the sort, the
// incremental search, the key captions, the choice (F12) and closing; LoadList, RefreshAll,
// CheckDataFolder, SetDataStatus, GetShareStatus, SetShareStatus, UpdateServerRow,
// CheckDataMatch, CopyPaste, AddArea, DeleteArea, PrintList, the details and the rescan.
//
// A shared server here is a shared root (core/TSharedRoots): a mounted network file system
// or a folder an operator added, holding ShareDir; its letter stands for the drive.

#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"
#include "selection/TDataKensakuRec.h"
#include "ui/dialogs/TBSDI.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class SharedAreaGate;
class TDataListKensakuBox;
class TDataSentakuListCtl;
class TDataSyosaiInfoBox;
class TInputDlgBox;
class TMessageBox;
class TPerfectGrid;

class TServerSentakuBox : public TBSDI
{
    Q_OBJECT
public:
    enum Column {
        colNo = 0, colCode = 1, colName = 2, colNendo = 3, colKikan = 4, colFolder = 5, colVersion = 6,
        colSharePicture = 7, colShare = 8, colVersionMark = 9, colUpdateLock = 10, colKind = 11, colIndex = 12,
        colChild = 13, colStatus = 14, colCount = 15
    };
    static constexpr int kMaxAreas = 2000;

    explicit TServerSentakuBox(QWidget* parent = nullptr);
    ~TServerSentakuBox() override;

    // ---- state (documented names) ----
    QString DriveLetter;   // in: the remembered drive; out: the chosen one
    QString ShareRoot;     // the ShareDir folder of the chosen root; empty without one
    QStringList DriveLetters;
    QString SelectedPath;
    QString SelectedName;
    TDataSentakuRecArray Rows;
    TDataListArray ChildRows;
    TDataSentakuRecDispArray DispIndex;
    int SortCol = -1;
    int SortDesc = 0;
    TDataKensakuRec Conditions;
    uint8_t CopyPending = 0;
    QString CopySource;
    uint8_t KeyState = 0;
    QString IncSearchText;

    void Setup(uint8_t mode);
    // 1 a row was chosen, 2 cancelled.
    int ShowModal();

    // ---- list ----
    void BuildDriveList();
    int LoadList(bool rescan);
    bool RefreshAll();
    void GridFill();
    void RefreshKeyCaptions();
    void SortByColumn(int column);
    void btnSearchClick(bool cancel);
    void btnListUpdateClick();
    void btnDataInfoClick();
    // An operator's folder as a new shared root (what 共有割当 asks for). False when it
    // was not added; the operator has been told why (a folder over the program's own
    // folders is refused).
    bool MountFolder(const QString& folder);

    // ---- area operations ----
    uint8_t CheckDataFolder(const QString& folder, bool reportMissing, bool reportStatus);
    void SetDataStatus(const QString& folder, int status);
    uint8_t GetShareStatus(const QString& folder);
    // A hold (mode 2) names this computer and the working copy in holderFolder as its holder.
    bool SetShareStatus(const QString& folder, int mode, const QString& holderFolder = {});
    void UpdateServerRow(TDataListRec& rec);
    bool CheckDataMatch(const QString& word, const QString& source, const QString& target);
    bool CopyPaste();
    bool AddArea();
    bool DeleteArea();
    bool PrintList();
    void CancelCopy();

    // ---- keys ----
    void ESCClick();
    void F12Click();

    // The record a grid row stands for (null for none, and for a row whose stored text could
    // not be read); its parent grid row.
    TDataListRec* GetRowRecord(int row);
    int GetParentRow(int row) const;
    int FocusedRow() const; // -1 none

protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void writeHeadings();
    void fillRow(int row, const TDataListRec& rec, int index, int child);
    // The focused row in the focus colour and the operator's screen font; others as the grid.
    void markFocusedRow(int row, bool focused);
    void cmbDriveChange();
    void btnMountClick();
    void closeDialog(int result);
    void gridKeyDown(QChar character);
    void incSearchTimer();
    void loadConditions();
    // The row builder of the areas: free, or from the information record m_info.DataInfo.
    void buildRow(TDataListRec& rec, bool free);
    void storeRow(TDataListRec& rec);
    int showLinesBox(int kind, const QString& caption, const QString& message, const QStringList& lines,
                     const QString& agree);
    void focusRowByFolder(const QString& folder);
    // Whether the shared catalogue lists the row's folder as an area directly in this
    // shared root, and the folder is no link and no other area's; a refusal is shown.
    // A distributed set's row: its area is judged so, and its folder must lie directly in it.
    // The shared root and the folders are judged by the shared folders' rule too.
    bool areaListed(const TDataListRec& rec);
    // Whether each folder passes the shared folders' rule (SharedAreaRefusal); else the
    // refusal is shown.
    bool sharedFoldersAllowed(const QStringList& folders);
    // Takes the hold on the area of the row's folder (a distributed set's: its area) and asks
    // again under it what the list said when it was read: the area is not taken out to a
    // computer, nor in another operation. The folder's status read under the hold (1, or 10
    // for a damaged set); 0 after the refusal is shown (act names what is refused), and gate
    // then holds nothing.
    uint8_t holdArea(SharedAreaGate& gate, const TDataListRec& rec, const QString& act);
    bool isFreeArea(const TDataListRec& rec) const;
    bool keyBlank(int key) const;
    void fKey(int key);

    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
    TDataInfomation m_info;
    std::unique_ptr<TDataListKensakuBox> m_kensakuBox;
    std::unique_ptr<TDataSyosaiInfoBox> m_syosaiBox;
    TMessageBox* m_messageBox;
    TInputDlgBox* m_input;
    QPixmap m_freeIcon, m_takenIcon;
    int m_copyParent = -1;     // the copy source's index in Rows
    QString m_copyName;        // the name a pasted copy gets
    TDataListRec m_copyRow;
    int m_modalResult = 0;
    uint8_t m_mode = 0;

    QComboBox* cmbDrive;
    QPushButton* btnMount;
    QPushButton* btnSearchCancel;
    QPushButton* btnSearch;
    QPushButton* btnDataInfo;
    QPushButton* btnListUpdate;
    QCheckBox* cboxDataListUpdate;
    TPerfectGrid* PerfectGrid1;
    QLabel* HintArea;
    QPushButton* m_keys[10]; // ESC, F1 .. F8, F12
    QLineEdit* txtIncSerch;
    QTimer* IncSerchTimer;
};
