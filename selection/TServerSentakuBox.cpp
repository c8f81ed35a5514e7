/*
 * Runs the modal dialog in which the operator picks a data area on a shared root. Setup finds the
 * roots and fills the list, so it comes before ShowModal; on result 1 SelectedPath and
 * SelectedName hold the choice. A change of root, sort column or search runs LoadList and then
 * GridFill, which writes Rows into the grid in DispIndex order, with hidden cells that lead from a
 * grid row back to its record. RefreshKeyCaptions derives the function-key captions from the
 * focused record, and fKey refuses a key whose caption is blank.
 */
#include "selection/TServerSentakuBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/ConfirmBox.h"
#include "selection/FunctionKeyRow.h"
#include "selection/GridCodeSearch.h"
#include "selection/RoutedDialog.h"
#include "selection/TDataListKensakuBox.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/TPathComboBox.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/HtmlHelp.h"

namespace {

// The values index m_keys, kKeyLabels and the captions in RefreshKeyCaptions, so the order of all
// of them has to agree.
enum Key { kEsc = 0, kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF12 };
// The bare labels double as the mark of a key without a function: keyBlank compares a button's
// text with them.
const char* const kKeyLabels[10] = {"ESC:", "F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};

const QString kDamagedShare = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                             "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");

// One heading per grid column, in column order; writeHeadings reads an entry for each column up to
// colCount, so a new column needs an entry here.
const QStringList kServerHeadings = {QStringLiteral("No"), QStringLiteral("コード"), QStringLiteral("データ名"),
                               QStringLiteral("会計年度"), QStringLiteral("会計期間"), QStringLiteral("データフォルダ"),
                               QStringLiteral("バージョン"), QStringLiteral("共有"), QStringLiteral("共有値"),
                               QStringLiteral("バージョン"), QStringLiteral("データ更新"), QString(), QString(),
                               QString(), QStringLiteral("データステータス")};

QPixmap shareIcon(bool taken)
{
    QPixmap p(16, 16);
    p.fill(taken ? QColor(0x20, 0x80, 0xC0) : QColor(Qt::transparent));
    return p;
}

} // namespace

TServerSentakuBox::TServerSentakuBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("ServerSentakuBox"));
    setWindowTitle(QStringLiteral("共有データの選択"));
    buildControls();
    m_listCtl = std::make_unique<TDataSentakuListCtl>();
    m_listCtl->FConnectMode = ConnectMode;
    m_listCtl->FServerList = 1;
    m_info.Mode = static_cast<quint8>(ConnectMode);
    // Held by a unique_ptr although it is given a parent: the members are destroyed before the
    // base class deletes its remaining children, so the box is not deleted twice.
    m_kensakuBox = std::make_unique<TDataListKensakuBox>(this);
    m_kensakuBox->Table().ListType = 1;
    m_syosaiBox = std::make_unique<TDataSyosaiInfoBox>(this);
    m_messageBox = new TMessageBox(this);
    m_input = new TInputDlgBox(this);
    m_freeIcon = shareIcon(false);
    m_takenIcon = shareIcon(true);
    HelpFile = QStringLiteral("kyoyudata.html");
    SetGridColors(PerfectGrid1, 0);
    PerfectGrid1->BackColor = BgrToColor(0xFFFFFF);
    PerfectGrid1->OddRowBackColor = BgrToColor(0xFFF0E1);
    PerfectGrid1->FocusBorderColor = BgrToColor(0x804000);
    PerfectGrid1->ApplyColors();
    writeHeadings();
    Ready = true;
}

TServerSentakuBox::~TServerSentakuBox() = default;

void TServerSentakuBox::buildControls()
{
    resize(1000, 560);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("共有ドライブ:"), this));
    cmbDrive = new TPathComboBox(this);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setMinimumWidth(260);
    tools->addWidget(cmbDrive);
    auto button = [this, tools](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        tools->addWidget(b);
        return b;
    };
    btnMount = button("btnMount", QStringLiteral("共有割当"));
    tools->addStretch();
    btnSearchCancel = button("btnSearchCancel", QStringLiteral("検索解除"));
    btnSearch = button("btnSearch", QStringLiteral("検索"));
    btnDataInfo = button("btnDataInfo", QStringLiteral("情報"));
    btnListUpdate = button("btnListUpdate", QStringLiteral("更新"));
    btnSearchCancel->setEnabled(false);
    layout->addLayout(tools);

    PerfectGrid1 = new TPerfectGrid(this);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->verticalHeader()->hide();
    PerfectGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PerfectGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    PerfectGrid1->SetCols(colCount);
    // A width of 0 hides the column. The hidden ones carry what the other methods read back from a
    // row: the share value, the record's kind, its index in Rows, its child number and its status.
    const struct { int width; int align; } cols[colCount] = {
        {40, 1}, {70, 0}, {248, 0}, {80, 2}, {180, 2}, {200, 0}, {90, 2}, {32, 2},
        {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int c = 0; c < colCount; ++c) {
        PerfectGrid1->SetColAlign(c, cols[c].align);
        PerfectGrid1->SetHeadingAlign(c, 2);
        PerfectGrid1->SetColWidth(c, cols[c].width);
        PerfectGrid1->setColumnHidden(c, cols[c].width == 0);
    }
    PerfectGrid1->SetPathColumn(colFolder);
    PerfectGrid1->installEventFilter(this);
    layout->addWidget(PerfectGrid1, 1);

    cboxDataListUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), this);
    cboxDataListUpdate->setObjectName(QStringLiteral("cboxDataListUpdate"));
    layout->addWidget(cboxDataListUpdate);
    HintArea = AddHintAndFunctionKeys(this, layout, m_keys);
    StatusLabel = HintArea;
    for (int i = 0; i < 10; ++i)
        connect(m_keys[i], &QPushButton::clicked, this, [this, i] { fKey(i); });

    txtIncSerch = new QLineEdit(this);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    // The search box is a display: it takes neither focus nor input, and its text comes from the
    // keys that eventFilter catches on the grid.
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    QFont bold = txtIncSerch->font();
    bold.setBold(true);
    txtIncSerch->setFont(bold);
    txtIncSerch->setStyleSheet(QStringLiteral("color: white; background: palette(highlight);"));
    txtIncSerch->hide();
    IncSerchTimer = new QTimer(this);
    IncSerchTimer->setObjectName(QStringLiteral("IncSerchTimer"));
    // Starts at 0 because gridKeyDown adds 500 to the current interval to get the next waiting
    // time.
    IncSerchTimer->setInterval(0);
    connect(IncSerchTimer, &QTimer::timeout, this, &TServerSentakuBox::incSearchTimer);

    connect(cmbDrive, &QComboBox::currentIndexChanged, this, &TServerSentakuBox::cmbDriveChange);
    connect(btnMount, &QPushButton::clicked, this, &TServerSentakuBox::btnMountClick);
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(false); });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] { btnSearchClick(true); });
    connect(btnDataInfo, &QPushButton::clicked, this, &TServerSentakuBox::btnDataInfoClick);
    connect(btnListUpdate, &QPushButton::clicked, this, &TServerSentakuBox::btnListUpdateClick);
    // clicked, unlike toggled, is not emitted by setChecked, so Setup can show the setting without
    // writing it back.
    connect(cboxDataListUpdate, &QCheckBox::clicked, this,
            [](bool checked) { SystemDef().DataListUpdate = checked ? 1 : 0; });
    connect(PerfectGrid1, &TPerfectGrid::CellClick, this, [this](int row, int col) {
        // A click on a heading arrives with a negative row; it sorts only when the grid has a
        // current row.
        if (row < 0 && PerfectGrid1->CurrentRow() >= 0)
            SortByColumn(col);
    });
    connect(PerfectGrid1, &TPerfectGrid::DblClick, this, &TServerSentakuBox::F12Click);
    // Moves the highlight from the old row to the new one and derives the keys afresh, as they
    // depend on the focused record. Either row may be -1, which markFocusedRow ignores.
    connect(PerfectGrid1, &TPerfectGrid::currentCellChanged, this, [this](int row, int, int previous, int) {
        markFocusedRow(previous, false);
        markFocusedRow(row, true);
        RefreshKeyCaptions();
    });
}

int TServerSentakuBox::ShowModal()
{
    m_modalResult = 2;
    const int result = RunRoutedDialog(*this);
    // Whatever ends the dialog with another result than 1 counts as cancelled.
    return result == 1 ? 1 : 2;
}

void TServerSentakuBox::Setup(uint8_t mode)
{
    m_mode = mode;
    QString driveHint = QStringLiteral(
        "ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。|ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。\r\n"
        "ﾏｲｺﾝﾋﾟｭｰﾀに表示されるﾄﾞﾗｲﾌﾞの中からﾄﾞﾗｲﾌﾞ直下に“ambrelzaimu”ﾌｫﾙﾀﾞのあるﾄﾞﾗｲﾌﾞのみを表示しています。");
    if (IsFederationEdition())
        driveHint.replace(QStringLiteral("riveruzuvaz"), ShareDirName);
    cmbDrive->setToolTip(driveHint);
    btnMount->setToolTip(QStringLiteral("ネットワーク上の共有フォルダをドライブに割り当てます。|"));
    btnSearchCancel->setToolTip(QStringLiteral("検索状態を解除します。|"));
    btnSearch->setToolTip(QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    btnDataInfo->setToolTip(QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。選択ﾃﾞｰﾀの基本情報を表示します。ﾃﾞｰﾀの表示名を変更できます。|"));
    btnListUpdate->setToolTip(QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。ﾌﾟﾛｸﾞﾗﾑの機能を使わずに移行したﾃﾞｰﾀを表示できます。|"));

    // The dialog object can be used again, so the last choice and a copy left pending must not
    // reach into the new run.
    SelectedPath.clear();
    SelectedName.clear();
    CopyPending = 0;
    CopySource.clear();
    loadConditions();
    BuildDriveList();
    cboxDataListUpdate->setChecked(SystemDef().DataListUpdate == 1);
    PerfectGrid1->SetRows(0);
    // Without a shared root there is nothing to load; the grid stays empty and the hint tells the
    // operator to assign a folder.
    if (DriveLetter.isEmpty()) {
        RefreshKeyCaptions();
        return;
    }
    LoadList(false);
    GridFill();
    // The list is filled first; the refresh follows when automatic updating is on or when the list
    // came up empty.
    if (SystemDef().DataListUpdate == 1 || PerfectGrid1->Rows() == 0)
        RefreshAll();
    RefreshKeyCaptions();
}

// Reads the search conditions into Conditions. Conditions that are not in use are reset, but their
// sort fields are carried over, since the sort order applies without a search as well.
void TServerSentakuBox::loadConditions()
{
    m_kensakuBox->Table().SelectRecord(Conditions);
    if (Conditions.JYOKENUSE != 1) {
        const int sortCol = Conditions.SORTCOL, sortType = Conditions.SORTTYPE;
        m_kensakuBox->Table().ResetRecord(Conditions);
        Conditions.SORTCOL = sortCol;
        Conditions.SORTTYPE = sortType;
    }
    btnSearchCancel->setEnabled(Conditions.JYOKENUSE == 1);
    // The sort is taken over only while none is set, so a second Setup keeps the operator's order.
    // A stored column 3 with type 1 sorts the fiscal year in descending order; a stored column 0
    // gives column 5, the data folder, ascending.
    if (SortCol < 0) {
        SortCol = Conditions.SORTCOL > 0 ? Conditions.SORTCOL : 5;
        SortDesc = Conditions.SORTCOL > 0 ? Conditions.SORTTYPE : 0;
    }
}

void TServerSentakuBox::BuildDriveList()
{
    // Clearing and refilling the box would emit currentIndexChanged and run cmbDriveChange on a
    // half-built list.
    const QSignalBlocker block(cmbDrive);
    cmbDrive->clear();
    DriveLetters.clear();
    int chosen = 0;
    for (const TSharedRoot& root : ScanSharedRoots()) {
        // The root chosen before stays chosen if it is still found; otherwise the first one is
        // taken.
        if (root.Letter == DriveLetter)
            chosen = cmbDrive->count();
        cmbDrive->addItem(root.Caption());
        DriveLetters << root.Letter;
    }
    if (DriveLetters.isEmpty()) {
        cmbDrive->addItem(QStringLiteral("[%1]が見つかりません").arg(ShareDirName));
        // The placeholder entry gets an empty letter so that DriveLetters keeps the same indexes
        // as the box. An empty DriveLetter is what the other methods test for "no shared root".
        DriveLetters << QString();
        cmbDrive->setCurrentIndex(0);
        DriveLetter.clear();
        ShareRoot.clear();
        return;
    }
    cmbDrive->setCurrentIndex(chosen);
    DriveLetter = DriveLetters[chosen];
    ShareRoot = JoinPath(SharedRootFolder(DriveLetter), ShareDirName);
}

void TServerSentakuBox::cmbDriveChange()
{
    const int index = cmbDrive->currentIndex();
    // Choosing the current root again loads nothing. When the root does change, DriveLetter and
    // ShareRoot are set together before the load.
    if (index >= 0 && index < DriveLetters.size() && DriveLetters[index] != DriveLetter) {
        DriveLetter = DriveLetters[index];
        ShareRoot = DriveLetter.isEmpty() ? QString() : JoinPath(SharedRootFolder(DriveLetter), ShareDirName);
        LoadList(false);
        GridFill();
        if (SystemDef().DataListUpdate == 1 || PerfectGrid1->Rows() == 0)
            RefreshAll();
    }
    RefreshKeyCaptions();
}

// Makes a folder a shared root and switches the dialog to it. False, after a box, when the folder
// overlaps the program's own folders or could not be added; the current root and list then stay as
// they are.
bool TServerSentakuBox::MountFolder(const QString& folder)
{
    if (SharedRootOverlapsOwnFolders(folder)) {
        ShowYesBox(TMsgDlgType::mtInformation,
                   QStringLiteral("このフォルダはプログラムのデータフォルダ又はプログラムのフォルダと重なるため、"
                                  "共有フォルダとして割り当てることは出来ません。\r\"%1\"")
                       .arg(folder));
        return false;
    }
    QString letter;
    if (!AddSharedRoot(folder, letter)) {
        ShowYesBox(TMsgDlgType::mtInformation, QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\r"
                                                              "OSの機能からネットワークドライブの割り当てを行って下さい。"));
        return false;
    }
    // Set before the rebuild so that BuildDriveList selects the new root. It empties DriveLetter
    // when the scan finds no root at all, hence the test before the refresh.
    DriveLetter = letter;
    BuildDriveList();
    if (!DriveLetter.isEmpty())
        RefreshAll();
    RefreshKeyCaptions();
    return true;
}

void TServerSentakuBox::btnMountClick()
{
    // Mapping a network drive is the operator's choice of a folder that holds ShareDir
    // (a mounted share, or any folder standing for one).
    const QString folder = QFileDialog::getExistingDirectory(this, btnMount->text(), QDir::homePath());
    if (!folder.isEmpty())
        MountFolder(folder);
    activateWindow();
}

void TServerSentakuBox::writeHeadings()
{
    for (int c = 0; c < colCount; ++c) {
        QString heading = kServerHeadings[c];
        // The arrow follows SortCol and SortDesc, which is why GridFill writes the headings again
        // after a change of sort.
        if (c == SortCol)
            heading += SortDesc != 0 ? QStringLiteral("▼") : QStringLiteral("▲");
        PerfectGrid1->SetHeading(c, heading);
    }
}

bool TServerSentakuBox::isFreeArea(const TDataListRec& rec) const
{
    return rec.ENTTEXT.isEmpty() || IsFreeAreaName(rec.ENTTEXT);
}

// Writes one record into a grid row. index is the place in Rows of the record or, for a child, of
// its parent; child is the place among the parent's children. A parent's row also carries child 0,
// so the kind cell is needed to tell it from the first child.
void TServerSentakuBox::fillRow(int row, const TDataListRec& rec, int index, int child)
{
    TPerfectGrid* g = PerfectGrid1;
    const bool free = isFreeArea(rec);
    g->SetCell(row, colCode, rec.DATACODE);
    g->SetCell(row, colName, rec.DISPNAME);
    g->SetCell(row, colNendo, free ? QString() : QStringLiteral("%1 期").arg(rec.NENDO));
    g->SetCell(row, colKikan, free ? QStringLiteral("～") : rec.KIKANTEXT);
    g->SetCell(row, colFolder, rec.PASNAME);
    g->SetCell(row, colVersion, rec.VER_TEXT);
    // The share state is read once, while the row is filled. RefreshKeyCaptions works from this
    // cell, whereas F12Click asks for the state again.
    const bool taken = GetShareStatus(rec.PASNAME) == 2;
    g->SetCellPicture(row, colSharePicture, taken ? m_takenIcon : m_freeIcon);
    g->SetCell(row, colShare, taken ? QStringLiteral("1") : QStringLiteral("0"));
    g->SetCell(row, colVersionMark, QString());
    g->SetCell(row, colUpdateLock, QString::number(rec.UPDATE_LOCK));
    g->SetCell(row, colKind, QString::number(rec.GASSAN));
    g->SetCell(row, colIndex, QString::number(index));
    g->SetCell(row, colChild, QString::number(child));
    g->SetCell(row, colStatus, QString::number(rec.DATA_STATUS));
    // BgrToColor takes red in the lowest byte, so 255 is pure red: the background of a damaged
    // record.
    g->SetRowBackColor(row, rec.DATA_STATUS == 1 ? BgrToColor(255) : QColor());
}

// Rebuilds the grid from Rows and DispIndex. A parent with three children followed by another
// parent gives five rows, numbered 1, blank, blank, blank and 2; the four rows of the first parent
// share its index in colIndex.
void TServerSentakuBox::GridFill()
{
    // Blocks currentCellChanged while rows come and go, and also for the final SetCurrentCell. The
    // key captions are therefore not updated here; the callers do it after the fill.
    const QSignalBlocker block(PerfectGrid1);
    PerfectGrid1->SetRows(0);
    writeHeadings();
    int row = 0;
    for (size_t n = 0; n < DispIndex.size(); ++n) {
        // The index has to be valid for Rows; it is used without a test.
        const int index = DispIndex[n];
        TDataSentakuRec& rec = Rows[size_t(index)];
        PerfectGrid1->InsertRows(row, 1);
        PerfectGrid1->SetCell(row, colNo, QString::number(n + 1));
        fillRow(row, rec, index, 0);
        ++row;
        TDataSentakuListCtl::NumberChildren(rec);
        for (size_t c = 0; c < rec.CHILDREN.size(); ++c) {
            PerfectGrid1->InsertRows(row, 1);
            PerfectGrid1->SetCell(row, colNo, QString());
            fillRow(row, rec.CHILDREN[c], index, int(c));
            ++row;
        }
    }
    if (PerfectGrid1->Rows() > 0)
        PerfectGrid1->SetCurrentCell(0, colNo);
}

void TServerSentakuBox::markFocusedRow(int row, bool focused)
{
    // The row may be -1, or one that no longer exists after a refill.
    if (row < 0 || row >= PerfectGrid1->Rows())
        return;
    // A damaged row keeps the grid's text colour.
    const bool damaged = PerfectGrid1->Cell(row, colStatus) == QLatin1String("1");
    PerfectGrid1->SetRowTextColor(row, focused && !damaged ? BgrToColor(0x804000) : QColor());
    PerfectGrid1->SetRowFont(row, focused ? SystemDef().SCREENFONT : QFont());
}

// Returns the record behind a grid row, or null for a row out of range, a stale index or an
// unreadable record. The pointer leads into Rows and must not be kept across a reload of the list.
TDataListRec* TServerSentakuBox::GetRowRecord(int row)
{
    if (row < 0 || row >= PerfectGrid1->Rows())
        return nullptr;
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (index < 0 || index >= int(Rows.size()))
        return nullptr;
    TDataSentakuRec& parent = Rows[size_t(index)];
    const int child = PerfectGrid1->Cell(row, colChild).toInt();
    // The kind decides before the child number, because 0 stands in colChild both for a parent and
    // for its first child.
    TDataListRec* rec = IsParentKind(PerfectGrid1->Cell(row, colKind).toInt()) ? &parent
                        : child >= 0 && child < int(parent.CHILDREN.size()) ? &parent.CHILDREN[size_t(child)]
                                                                             : nullptr;
    // A row whose stored text could not be read is shown and offers nothing.
    return rec && rec->UNREADABLE.isEmpty() ? rec : nullptr;
}

// Finds the parent's row by the index that a parent and its children share; a parent's row yields
// itself. -1 when the grid holds no such row.
int TServerSentakuBox::GetParentRow(int row) const
{
    const QString index = PerfectGrid1->Cell(row, colIndex);
    for (int r = 0; r < PerfectGrid1->Rows(); ++r)
        if (IsParentKind(PerfectGrid1->Cell(r, colKind).toInt()) && PerfectGrid1->Cell(r, colIndex) == index
            && PerfectGrid1->Cell(r, colChild) == QLatin1String("0"))
            return r;
    return -1;
}

int TServerSentakuBox::FocusedRow() const
{
    const int row = PerfectGrid1->CurrentRow();
    return row >= 0 && row < PerfectGrid1->Rows() ? row : -1;
}

void TServerSentakuBox::SortByColumn(int column)
{
    // The code up to the version can be sorted by; the running number and the share picture
    // cannot.
    if (column < 1 || column > 6)
        return;
    // A new column starts ascending and a further click on it turns the order: clicking a column
    // not yet sorted by gives 0, then 1, then 0 again.
    SortDesc = column == SortCol && SortDesc == 0 ? 1 : 0;
    SortCol = column;
    // GridFill does not sort, it follows DispIndex, so the list has to be loaded again for the new
    // order to show.
    LoadList(false);
    GridFill();
    RefreshKeyCaptions();
}

void TServerSentakuBox::btnSearchClick(bool cancel)
{
    if (cancel) {
        // Only the search is cancelled: the sort fields are saved around the reset.
        const int sortCol = Conditions.SORTCOL, sortType = Conditions.SORTTYPE;
        m_kensakuBox->Table().ResetRecord(Conditions);
        Conditions.SORTCOL = sortCol;
        Conditions.SORTTYPE = sortType;
        LoadList(false);
        GridFill();
        btnSearchCancel->setEnabled(false);
    } else {
        // The search box works on a copy, so leaving it with another result than 1 keeps the
        // conditions in force.
        m_kensakuBox->Rec = Conditions;
        m_kensakuBox->Setup(1);
        if (RunRoutedDialog(*m_kensakuBox) == 1) {
            // The sort fields of the box's copy are replaced by the present ones: a search must
            // not change the stored order.
            m_kensakuBox->Rec.SORTCOL = Conditions.SORTCOL;
            m_kensakuBox->Rec.SORTTYPE = Conditions.SORTTYPE;
            Conditions = m_kensakuBox->Rec;
            m_kensakuBox->Table().UpdateRecord(Conditions);
            LoadList(false);
            GridFill();
            btnSearchCancel->setEnabled(true);
        }
    }
    RefreshKeyCaptions();
}

bool TServerSentakuBox::keyBlank(int key) const
{
    return m_keys[key]->text() == QLatin1String(kKeyLabels[key]);
}

// Starts from the full set of captions and takes away what the focused record does not allow. As
// fKey goes by the caption, blanking a key here also disables it.
void TServerSentakuBox::RefreshKeyCaptions()
{
    QString cap[10] = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"),
                       QStringLiteral("F3:"), QStringLiteral("F4:領域追加"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
                       QStringLiteral("F6:"), QStringLiteral("F7:"), QStringLiteral("F8:印刷"), QStringLiteral("F12:選択")};
    auto blank = [&cap](std::initializer_list<int> keys) {
        for (int k : keys)
            cap[k] = QLatin1String(kKeyLabels[k]);
    };
    // Enabled anew on each call, because a child row disables the button and the next row may not
    // be a child.
    m_keys[kF12]->setEnabled(true);
    const int row = FocusedRow();
    QString hint = QStringLiteral(
        "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
        "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
        "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
        "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");
    if (DriveLetter.isEmpty())
        hint = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
    else if (PerfectGrid1->Rows() == 0)
        hint = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
    const TDataListRec* rec = row >= 0 ? GetRowRecord(row) : nullptr;
    if (rec) {
        // KeyState is 0 without a usable record, 1 normally and 2 while a copy waits for its
        // target, when F2 means paste.
        KeyState = CopyPending != 0 ? 2 : 1;
        if (KeyState == 2) {
            cap[kF2] = QStringLiteral("F2:貼り付け");
            hint = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\n"
                                  "ｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
        }
        // A child belongs to its parent's data: it cannot be copied, deleted or chosen alone.
        if (rec->GASSAN == kGassanChild) {
            blank({kF2, kF5, kF12});
            m_keys[kF12]->setEnabled(false);
        }
        // An empty area offers nothing to copy, but it remains a possible target for a paste.
        if (isFreeArea(*rec) && KeyState == 1)
            blank({kF2});
        // An area in use may not be pasted over or deleted; copying from it stays possible.
        if (PerfectGrid1->Cell(row, colShare) == QLatin1String("1")) {
            if (KeyState == 2)
                blank({kF2});
            blank({kF5});
        }
        // A record with a status other than 0 can be neither copied from nor chosen, yet F2
        // remains while a copy is pending, so it can be pasted over.
        if (rec->DATA_STATUS != 0) {
            if (KeyState == 1)
                blank({kF2});
            blank({kF12});
        }
    } else {
        KeyState = 0;
        blank({kF2, kF3, kF4, kF5, kF6, kF7});
    }
    // Comes after the blanking above because F4 depends on the shared root alone: the first area
    // must be creatable while the list is still empty.
    if (!ShareRoot.isEmpty())
        cap[kF4] = QStringLiteral("F4:領域追加");
    else
        blank({kF4});
    PerfectGrid1->setToolTip(hint);
    // The hint area is rewritten at once when the grid has the focus, since its hint has just
    // changed under the operator.
    if (QApplication::focusWidget() == PerfectGrid1)
        ShowControlHint(PerfectGrid1, HintArea);
    for (int i = 0; i < 10; ++i)
        m_keys[i]->setText(cap[i]);
}

// Runs the function of a key, for the button as well as for the keyboard. The captions are derived
// again afterwards because the action may have changed the list or the pending copy.
void TServerSentakuBox::fKey(int key)
{
    if (keyBlank(key))
        return;
    switch (key) {
    case kEsc:
        ESCClick();
        break;
    case kF1:
        ShowHtmlHelp(HelpFile);
        break;
    case kF2:
        CopyPaste();
        PerfectGrid1->setFocus();
        break;
    case kF4:
        AddArea();
        PerfectGrid1->setFocus();
        break;
    case kF5:
        DeleteArea();
        break;
    case kF8:
        PrintList();
        break;
    case kF12:
        F12Click();
        break;
    default:
        break;
    }
    RefreshKeyCaptions();
}

void TServerSentakuBox::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    int index = -1;
    if (key == Qt::Key_Escape)
        index = kEsc;
    else if (key == Qt::Key_F12)
        index = kF12;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F8)
        index = kF1 + (key - Qt::Key_F1);
    if (index >= 0) {
        event->accept();
        fKey(index);
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

bool TServerSentakuBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PerfectGrid1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            F12Click();
            return true;
        }
        // Swallowed so that the press does not close the dialog through reject; on release
        // ESCClick first cancels a pending copy.
        if (key->key() == Qt::Key_Escape)
            return true; // handled on release, as the function keys are
        const QString text = key->text();
        // Starts the code search for a single visible ASCII character without a modifier. Space
        // lies outside the range, and other keys go on to the grid.
        if (PerfectGrid1->Rows() > 0 && key->modifiers() == Qt::NoModifier && text.size() == 1
            && text[0].unicode() >= 0x21 && text[0].unicode() <= 0x7E) {
            gridKeyDown(text[0]);
            return true;
        }
    }
    return TBSDI::eventFilter(watched, event);
}

void TServerSentakuBox::gridKeyDown(QChar character)
{
    IncSearchText += character;
    // Beyond the box's eight characters the display stands still, while the search text goes on
    // growing.
    if (IncSearchText.size() <= txtIncSerch->maxLength()) {
        const QRect g = PerfectGrid1->geometry();
        txtIncSerch->move(qRound(g.left() + g.width() * 0.1) + 4, g.top() - 12);
        txtIncSerch->setText(IncSearchText);
        txtIncSerch->show();
        txtIncSerch->raise();
    }
    // start also stores the interval, so the wait is 500 ms after the first key and 1000 ms from
    // the second on, counted anew from each key.
    IncSerchTimer->start(std::min(IncSerchTimer->interval() + 500, 1000));
}

// Runs once the typing has paused: moves to the row found for the typed code prefix, or stays when
// there is none, and clears the search for the next entry.
void TServerSentakuBox::incSearchTimer()
{
    const int found = FindRowByCodePrefix(*PerfectGrid1, colCode, IncSearchText, FocusedRow());
    if (found >= 0)
        PerfectGrid1->SetCurrentCell(found, colNo);
    // The timer would repeat, so it is stopped; the interval goes back to 0 so that the next
    // search waits 500 ms again.
    IncSerchTimer->stop();
    IncSerchTimer->setInterval(0);
    IncSearchText.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
}

void TServerSentakuBox::ESCClick()
{
    // While a copy is pending Esc gives up the copy alone; a second Esc leaves the dialog.
    if (CopyPending != 0) {
        CancelCopy();
        RefreshKeyCaptions();
        return;
    }
    closeDialog(2);
}

void TServerSentakuBox::F12Click()
{
    const int row = FocusedRow();
    const TDataListRec* rec = row >= 0 ? GetRowRecord(row) : nullptr;
    // Children are not chosen by themselves, they come with their parent.
    if (!rec || rec->GASSAN == kGassanChild)
        return;
    // Set before the tests below, so after a refusal they name the refused area; they count as the
    // choice only when the dialog ends with 1.
    SelectedPath = rec->PASNAME;
    SelectedName = rec->ENTTEXT;
    // An empty area that is in use may be one where another operator is just creating data.
    if (GetShareStatus(SelectedPath) == 2 && isFreeArea(*rec)) {
        ShowInfo(QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"));
        return;
    }
    // Taken out from here: the shared root and the area pass the shared folders' rule.
    if (!sharedFoldersAllowed({ShareRoot, SelectedPath}))
        return;
    // The list may be older than the share's present state, so the folder itself is tested before
    // it is handed out.
    if (!QFileInfo(SelectedPath).isDir()) {
        ShowInfo(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                                "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"));
        return;
    }
    // One damaged child is enough to refuse the whole consolidated set. The status is the one held
    // in Rows since the list was loaded.
    if (IsConsolidatingKind(rec->GASSAN)) {
        const TDataSentakuRec& parent = Rows[size_t(PerfectGrid1->Cell(row, colIndex).toInt())];
        for (const TDataListRec& child : parent.CHILDREN) {
            if (child.DATA_STATUS == 1) {
                showLinesBox(1, QStringLiteral("選択データの状態"), kDamagedShare,
                             {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + child.PASNAME, QString(),
                              QStringLiteral("【オペレータ】"), QString(), QStringLiteral("【オペレータ名】"), QString()},
                             QString());
                return;
            }
        }
    }
    closeDialog(1);
}

// The common way out for a choice, Esc and reject. It drops a pending copy and stores the sort
// column and direction, after a cancel too, before the dialog ends.
void TServerSentakuBox::closeDialog(int result)
{
    if (CopyPending != 0)
        CancelCopy();
    Conditions.SORTCOL = SortCol;
    Conditions.SORTTYPE = SortDesc;
    m_kensakuBox->Table().UpdateRecordSortField(Conditions);
    m_modalResult = result;
    done(result);
}

// Routed through closeDialog so that leaving this way stores the sort order as well.
void TServerSentakuBox::reject()
{
    closeDialog(2);
}

void TServerSentakuBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    // Enter and the code search are caught on the grid alone, so it takes the focus as soon as the
    // dialog is shown.
    PerfectGrid1->setFocus();
    RefreshKeyCaptions();
}

// Shows the shared message box with memo lines and returns its result. The box is reused, so the
// caption, text, lines and agreement text are all set on each call, before SetupControls.
int TServerSentakuBox::showLinesBox(int kind, const QString& caption, const QString& message, const QStringList& lines,
                                    const QString& agree)
{
    m_messageBox->Kind = kind;
    m_messageBox->CaptionText = caption;
    m_messageBox->Message = message;
    m_messageBox->MessageColor = BgrToColor(255);
    m_messageBox->SetMemoLines(lines);
    m_messageBox->AgreeCaption = agree;
    m_messageBox->SetupControls(true);
    return m_messageBox->ShowModal();
}
