/*
 * Builds the dialog that lists accounting data sets in a grid and turns the chosen row into shared
 * state: DataDir and SENTAKUDIR of the system definition, or the TARGETPATHS text for the target
 * types. SetParams fixes the processing type and search conditions first. Run then loads the list
 * through start and listStart before it enters the modal loop. RefreshKeyCaptions writes the
 * function key captions for the current row, and the key handlers read those captions back to
 * decide whether a key is active. A choice or a cancel ends in setModalResult, which asks
 * formCloseQuery, saves through formClose and only then closes the dialog.
 */
#include "selection/TDataSentakuBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TGassanDataCtl.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/FunctionKeyRow.h"
#include "selection/TDataListKensakuBox.h"
#include "selection/TDataPlaceBox.h"
#include "selection/TServerSentakuBox.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/TFileOperationBoxEx1.h"
#include "selection/WorkFolder.h"
#include "core/TDataSentakuListCtl.h"
#include "ui/dialogs/HtmlHelp.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TMessageBox2.h"

namespace {

const QString msgBadPath = QStringLiteral("データフォルダパスが不正です。\r処理を中止します。");
const QString msgInitFailed = QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。");

// Slots in m_keys and in the caption array, not key numbers. F9 to F11 have no slot, so F12
// follows F8 directly at 9 and the ten slots have no gap.
enum KeyIndex { kEsc = 0, kF1 = 1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF12 = 9 };

QString funcKeyCaption(int key)
{
    // The shared caption table is indexed by the real key number. Slot 9 must therefore be read at
    // 12, while for the other slots both numbers agree, such as 3 for F3.
    return FuncKeyCaptions[key == kF12 ? 12 : key];
}

// Value of a name=value line; found reports whether the name is present.
QString paramValue(const QStringList& params, const QString& name, bool* found = nullptr)
{
    // The equals sign belongs to the prefix, so a search for DataVer does not stop at a line
    // DataVerMajor=2. Case is ignored, and the first matching line wins.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : params) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            if (found)
                *found = true;
            return line.mid(prefix.size());
        }
    }
    // An absent name and a line such as "DataType=" both return an empty string; found is what
    // tells them apart.
    if (found)
        *found = false;
    return QString();
}

// Returns a plain 16 by 16 square for a mark. Kind 0, or a kind not tested here, stays
// transparent, so a cell without a mark can use the same array.
QPixmap picture(int kind)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    if (kind == 1)
        p.fill(QColor(0xC0, 0x90, 0x20)); // the lock mark
    else if (kind == 2)
        p.fill(QColor(0x20, 0x80, 0xC0)); // the share mark
    else if (kind == 3)
        p.fill(QColor(0xC0, 0x30, 0x30)); // the carry-out mark
    return p;
}

} // namespace

TDataSentakuBox::TDataSentakuBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    // A dialog border: no process history, form size, company reload or menu notice.
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("DataSentakuBox"));
    buildControls();
    for (int i = 0; i < 4; ++i)
        FPictures[i] = picture(i);

    const TSystemDef& sd = SystemDef();
    // Working copy of the data place. formClose writes it back in the server modes and stores 0 in
    // the stand-alone mode.
    FDataPlace = sd.サーバのデータの場所;
    FDataPlacePath = sd.SYSDIR;

    m_kensakuBox = std::make_unique<TDataListKensakuBox>(this);
    m_kensakuBox->Table().ListType = 0;
    FMessageBox = new TMessageBox(this);
    m_dbUpdateBox = std::make_unique<TDbUpdateBox>();
    m_listCtl = std::make_unique<TDataSentakuListCtl>();
    m_listCtl->FConnectMode = ConnectMode;
    m_dataInfo = std::make_unique<TDataInfomation>();
    m_dataInfo->Mode = ConnectMode;
    // What a killed restore or rebuild of an earlier run left in the temporary folder.
    WorkFolder::RemoveEnded();
    connectShareControls();
    HelpFile = QStringLiteral("file01.html");

    SetGridColors(PerfectGrid1, 0);
    if (ConnectMode == cmStandAlone) {
        setWindowTitle(QStringLiteral("データ選択"));
        PerfectGrid1->BackColor = BgrToColor(quint32(DefClientColor));
        PerfectGrid1->OddRowBackColor = BgrToColor(quint32(DefClientColor2));
        PerfectGrid1->FocusBorderColor = BgrToColor(quint32(DefActiveColor));
        pnlDataMan->hide();
    } else {
        setWindowTitle(ConnectMode == cmClientServer ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
        PerfectGrid1->BackColor = BgrToColor(quint32(DefClientColor));
        PerfectGrid1->OddRowBackColor = BgrToColor(0xFFF0E1);
        PerfectGrid1->FocusBorderColor = BgrToColor(0x804000);
        btnKyoyuDataDown->hide();
        btnKyoyuDataUp->hide();
        cboxKyoyuDataAuto->hide();
        pnlDataMan->show();
    }
    PerfectGrid1->ApplyColors();
    setupGridColumns();
    // Set as the last step, after the controls and the columns exist. Run and showEvent both
    // refuse to go on while it is false.
    Ready = true;
}

TDataSentakuBox::~TDataSentakuBox()
{
    // Before the members go: a child losing its focus while the form is destroyed
    // emits the signal into what is left of it.
    disconnect(m_focusConnection);
}

// Creates the widgets in code, with parents that own them. It has to run before the rest of the
// constructor, which uses the grid, the share controls and the data place panel without testing
// the pointers.
void TDataSentakuBox::buildControls()
{
    resize(1000, 560);
    auto* layout = new QVBoxLayout(this);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient);
    auto* tools = new QHBoxLayout;
    // Speed buttons: a click never takes the focus off the grid, so the focus change that
    // renews the buttons' states cannot disable a button between its press and its release.
    auto button = [this, tools](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, pnlClient);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        tools->addWidget(b);
        return b;
    };
    btnKyoyuDataUp = button("btnKyoyuDataUp", QStringLiteral("共有保管"));
    btnKyoyuDataDown = button("btnKyoyuDataDown", QStringLiteral("共有取得"));
    tools->addStretch();
    btnSearchCancel = button("btnSearchCancel", QStringLiteral("検索解除"));
    btnSearch = button("btnSearch", QStringLiteral("検索"));
    btnDataInfo = button("btnDataInfo", QStringLiteral("情報"));
    btnListUpdate = button("btnListUpdate", QStringLiteral("更新"));
    // These three start disabled. RefreshKeyCaptions decides the two share buttons from the
    // current row, and listStart enables the cancel button when a search condition is in use.
    btnKyoyuDataUp->setEnabled(false);
    btnKyoyuDataDown->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    client->addLayout(tools);

    PerfectGrid1 = new TPerfectGrid(pnlClient);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->installEventFilter(this);
    client->addWidget(PerfectGrid1, 1);

    auto* bottomOfClient = new QHBoxLayout;
    pnlDataMan = new QWidget(pnlClient);
    pnlDataMan->setObjectName(QStringLiteral("pnlDataMan"));
    auto* dataMan = new QHBoxLayout(pnlDataMan);
    dataMan->addWidget(new QLabel(QStringLiteral("データの場所:"), pnlDataMan));
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setObjectName(QStringLiteral("cmbDataMan"));
    dataMan->addWidget(cmbDataMan);
    btnDataMan = new QPushButton(QStringLiteral("設定"), pnlDataMan);
    btnDataMan->setObjectName(QStringLiteral("btnDataMan"));
    dataMan->addWidget(btnDataMan);
    bottomOfClient->addWidget(pnlDataMan);
    bottomOfClient->addStretch();
    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), pnlClient);
    cboxKyoyuDataAuto->setObjectName(QStringLiteral("cboxKyoyuDataAuto"));
    bottomOfClient->addWidget(cboxKyoyuDataAuto);
    client->addLayout(bottomOfClient);
    layout->addWidget(pnlClient, 1);

    // Fills m_keys, so it must come before the loop that connects the ten buttons.
    HintArea = AddHintAndFunctionKeys(this, layout, m_keys);
    StatusLabel = HintArea;
    for (int i = 0; i < 10; ++i) {
        QPushButton* key = m_keys[i];
        // ESC and F12 have handlers of their own. F1 to F8 share F1Click, which works out the key
        // from the button pointer it is given.
        if (i == kEsc)
            connect(key, &QPushButton::clicked, this, &TDataSentakuBox::ESCClick);
        else if (i == kF12)
            connect(key, &QPushButton::clicked, this, &TDataSentakuBox::F12Click);
        else
            connect(key, &QPushButton::clicked, this, [this, key] { F1Click(key); });
    }

    // Hidden, read-only and without a focus policy, so the keyboard focus stays on the grid and
    // the text can change only from code. It holds at most 8 characters.
    txtIncSerch = new QLineEdit(this);
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    txtIncSerch->setReadOnly(true);
    txtIncSerch->setMaxLength(8);
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    txtIncSerch->hide();
    IncSerchTimer = new QTimer(this);
    IncSerchTimer->setObjectName(QStringLiteral("IncSerchTimer"));
    // With an interval of 0 the timer fires on every pass of the event loop once it is started,
    // until it is stopped. It is not started here.
    IncSerchTimer->setInterval(0);
    connect(IncSerchTimer, &QTimer::timeout, this, &TDataSentakuBox::incSearchTimer);

    // The activated signal comes from a choice by the user, not from filling the box or setting
    // its index in code, so loading the places does not trigger a change of place.
    connect(cmbDataMan, &QComboBox::activated, this, &TDataSentakuBox::cmbDataManChange);
    cmbDataMan->installEventFilter(this);
    connect(btnDataMan, &QPushButton::clicked, this, &TDataSentakuBox::btnDataManClick);
    connect(btnDataInfo, &QPushButton::clicked, this, &TDataSentakuBox::btnDataInfoClick);
    connect(btnListUpdate, &QPushButton::clicked, this, &TDataSentakuBox::btnListUpdateClick);
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(false); });
    connect(btnSearchCancel, &QPushButton::clicked, this, [this] { btnSearchClick(true); });
    connect(PerfectGrid1, &TPerfectGrid::CellClick, this, &TDataSentakuBox::cellClick);
    connect(PerfectGrid1, &TPerfectGrid::DblClick, this, [this] {
        if (PerfectGrid1->Rows() > 0 && gridRow() != kNoRow)
            F12Click();
    });
    connect(PerfectGrid1, &TPerfectGrid::currentCellChanged, this,
            [this](int row, int, int previous, int) { currentRowChanged(row, previous); });
    // The signal covers the whole application, and now is null when the focus leaves it. Focus
    // changes in other windows are filtered out. The connection is kept so that the destructor can
    // cut it.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this)
            RefreshKeyCaptions();
    });
}

// Sets headings, widths and alignment for the current connect mode. The lock column (7) and the
// share column (8) swap their 32 pixels: the server modes show the first, stand-alone the second.
// The visible widths therefore add up to 940 in either case, which fits the initial dialog width
// of 1000.
void TDataSentakuBox::setupGridColumns()
{
    TPerfectGrid* g = PerfectGrid1;
    g->verticalHeader()->hide();
    g->SetCols(colCount);
    struct Col { const char* heading; int width; int align; };
    const bool server = IsServerConnectMode();
    // "No" holds a row number of five or six digits (rows above 9,999); the folder column,
    // which shortens a long path in its middle, gives up the width so the list keeps its own.
    const Col cols[colCount] = {
        {"No", 56, 1}, {"コード", 70, 0}, {"データ名  ", 248, 0}, {"会計年度", 80, 2}, {"会計期間", 180, 2},
        {"データフォルダ", 184, 0}, {"バージョン", 90, 2}, {server ? "鍵" : "", server ? 32 : 0, 2},
        {server ? "" : "共有", server ? 0 : 32, 2}, {"鍵", 0, 1}, {"共有", 0, 1}, {"バージョン", 0, 0},
        {"データ更新", 0, 0}, {"合算区分", 0, 0}, {"", 0, 0}, {"", 0, 0}, {"データステータス", 0, 0}, {"", 0, 0},
    };
    for (int c = 0; c < colCount; ++c) {
        g->SetHeading(c, QString::fromUtf8(cols[c].heading));
        g->SetColAlign(c, cols[c].align);
        if (c <= 8 || c == 11 || c == 12)
            g->SetHeadingAlign(c, 2);
        g->SetColWidth(c, cols[c].width);
        // A column of width 0 stays in the grid but out of sight, so its cells can still hold
        // values per row and be read or written by column number.
        g->setColumnHidden(c, cols[c].width == 0);
    }
    g->SetPathColumn(colFolder);
}

// Reads the name=value lines of the caller. Call it before Run, since the type and the conditions
// set here steer the loading of the list, the captions and the closing rules.
void TDataSentakuBox::SetParams(const QStringList& params)
{
    FParams = params;
    FOnlySASyori = 0;
    FOnlySABackupPath.clear();
    bool found = false;
    const QString type = paramValue(params, QStringLiteral("SyoriType"), &found);
    if (found) {
        bool ok = false;
        // SyoriType=5 is accepted and SyoriType=6 throws. A negative number or text that is no
        // number leaves the type as it was.
        const int value = type.toInt(&ok);
        if (ok && value >= 6)
            throw std::runtime_error("処理タイプに範囲外の値が設定されました。");
        if (ok && value >= 0)
            FSyoriType = static_cast<TSyoriType>(value);
    }
    const QString style = paramValue(params, QStringLiteral("FormStyle"), &found);
    FFormStyle = found ? style.toInt() : 0;
    // Styles 0 to 2 give an ordinary window; a value above 2 or below 0 keeps it on top. Missing
    // or non-numeric text counts as 0. Changing a window flag hides a visible widget in Qt, so
    // this belongs before the dialog is shown.
    setWindowFlag(Qt::WindowStaysOnTopHint, FFormStyle > 2 || FFormStyle < 0);

    // Start from a reset record, so that conditions of an earlier call do not mix with the new
    // ones.
    m_kensakuBox->Table().ResetRecord(FGivenJyoken);
    // Only the presence of the JyokenSet line matters; its value is dropped. Without that line the
    // type and version lines are not read.
    paramValue(params, QStringLiteral("JyokenSet"), &found);
    if (found) {
        FGivenJyoken.JYOKENUSE = 1;
        FGivenJyoken.DATATYPE = paramValue(params, QStringLiteral("DataType")).toInt();
        FGivenJyoken.CODETYPE = paramValue(params, QStringLiteral("CodeType")).toInt();
        // The last of the three version names present wins.
        const struct { const char* name; int mode; } versions[] = {{"DataVer", 0}, {"DataVerMajor", 1}, {"DataVerMore", 2}};
        for (const auto& v : versions) {
            const QString text = paramValue(params, QLatin1String(v.name), &found);
            if (!found)
                continue;
            // With DataVer=1 and DataVerMore=3 both given, the loop ends with DATAVER "3" and
            // VERMODE 2. DATAVER2 is emptied each time, so no second version is left beside the
            // new one.
            FGivenJyoken.DATAVER = text;
            FGivenJyoken.DATAVER2.clear();
            FGivenJyoken.VERMODE = v.mode;
        }
        FManualFree = paramValue(params, QStringLiteral("ManualFree")) == QLatin1String("1");
    }
    if (FSyoriType == syoriCarry) {
        FOnlySASyori = paramValue(params, QStringLiteral("OnlySA_Syori")) == QLatin1String("Restore") ? 1 : 0;
        FOnlySABackupPath = paramValue(params, QStringLiteral("OnlySA_BackupPath"));
    }
}

// Mode 1 runs the dialog modally and returns its result, or -1 when it refuses to open. Any other
// mode just shows the window and returns 1 at once, without calling start.
int TDataSentakuBox::Run(int mode)
{
    unsetCursor();
    if (mode != 1) {
        show();
        return 1;
    }
    // The hook is optional. When it is set and reports open work, the dialog does not open.
    if (OpenSyoriCountHook && OpenSyoriCountHook(0, 0) > 0) {
        ShowMessageBox(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
                       TMsgDlgType::mtWarning);
        return -1;
    }
    if (!Ready) {
        ShowMessageBox(msgInitFailed.arg(windowTitle()), TMsgDlgType::mtError);
        return -1;
    }
    SetFormPosition(0, 0, 0, 0, 3);
    // The list must be loaded before exec, because showing the dialog runs preselect, which
    // searches the grid rows for the current data folder.
    start();
    return exec();
}

void TDataSentakuBox::start()
{
    FModal = 1;
    if (FSyoriType == syoriTargetWithKeys || FSyoriType == syoriCarry) {
        CheckOtherWindows = false;
        // F12Click fills TARGETPATHS when a target is chosen. Emptying it first means that
        // cancelling does not leave the paths of an earlier run for the caller.
        SystemDef().TARGETPATHS.clear();
    }
    listStart();
    FirstLayoutPending = false;
}

// Settles which search condition and sort order apply, then loads and fills the grid. Conditions
// from SetParams come before the saved ones.
void TDataSentakuBox::listStart()
{
    loadHints();
    if (IsServerConnectMode())
        fillDataPlaces();
    m_kensakuBox->Table().SelectRecord(FSavedJyoken);
    FJyoken = FSavedJyoken;
    if (FSavedJyoken.JYOKENUSE == 0) {
        // A saved condition that is switched off still carries the last sort order, so both sort
        // fields are kept across the reset.
        const int sortCol = FJyoken.SORTCOL, sortType = FJyoken.SORTTYPE;
        m_kensakuBox->Table().ResetRecord(FJyoken);
        FJyoken.SORTCOL = sortCol;
        FJyoken.SORTTYPE = sortType;
    }
    if (FGivenJyoken.JYOKENUSE != 0) {
        // The caller's conditions replace the saved ones for this opening, but the rows keep the
        // order the user last chose.
        FGivenJyoken.SORTCOL = FSavedJyoken.SORTCOL;
        FGivenJyoken.SORTTYPE = FSavedJyoken.SORTTYPE;
        FJyoken = FGivenJyoken;
    }
    btnSearchCancel->setEnabled(FJyoken.JYOKENUSE != 0);
    FSortCol = FJyoken.SORTCOL;
    // Any non-zero sort type becomes 1, and formClose saves that value.
    FSortDesc = FJyoken.SORTTYPE != 0 ? 1 : 0;
    if (ListLoad() > 0) {
        GridFill(-1);
        // Without the blocker, setting the box from the stored value would send its change signals
        // as if the user had clicked it.
        const QSignalBlocker block(cboxKyoyuDataAuto);
        cboxKyoyuDataAuto->setChecked(SystemDef().KyoyuDataAuto == 1);
        // Remembers the data set that is current on opening. formCloseQuery falls back to it when
        // the dialog is cancelled.
        FCurrentPath = SystemDef().DataDir;
        FCloseAsked = 0;
    }
}

void TDataSentakuBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!Ready) {
        ShowMessageBox(msgInitFailed.arg(windowTitle()), TMsgDlgType::mtError);
        // Closing is put off to the next pass of the event loop, so that Qt can finish showing the
        // window first.
        QTimer::singleShot(0, this, [this] { done(2); });
        return;
    }
    preselect();
    // The grid needs the focus before the captions are renewed: RefreshKeyCaptions ignores the
    // current row when another control has the focus.
    PerfectGrid1->setFocus();
    RefreshKeyCaptions();
}

void TDataSentakuBox::preselect()
{
    // Any value of FPreselect other than 1 skips the search for this one showing, since it is set
    // back to 1 below.
    if (FPreselect == 1) {
        FCurrentPath = SystemDef().DataDir;
        for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
            if (GetRowDataPath(r).compare(FCurrentPath, Qt::CaseInsensitive) != 0)
                continue;
            PerfectGrid1->SetCurrentCell(r, colNo);
            // Leaves six rows of context above the selected one. Row 10 scrolls row 4 to the top;
            // rows 0 to 5 need no scrolling.
            if (r >= 6)
                PerfectGrid1->ScrollToCell(r - 6, colNo, QAbstractItemView::PositionAtTop);
            break;
        }
    }
    FPreselect = 1;
}

// The caption doubles as the enabled state: a key that shows the plain caption from the table is
// off. Writing any other text to the button switches the key on.
bool TDataSentakuBox::keyBlank(const QPushButton* key, int captionIndex) const
{
    return key->text() == funcKeyCaption(captionIndex);
}

// Works out the captions in layers: defaults, then the row, damage, a disabled grid and last the
// processing type. A later layer overrides an earlier one, so the order of the blocks is part of
// the rules. The handlers see the result only through the button texts set at the end.
void TDataSentakuBox::RefreshKeyCaptions()
{
    QString cap[10] = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"),
                       QStringLiteral("F3:新規作成"), QStringLiteral("F4:割当解除"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
                       QStringLiteral("F6:保存"), QStringLiteral("F7:復元"), QStringLiteral("F8:印刷"),
                       QStringLiteral("F12:選択")};
    auto blank = [&cap](std::initializer_list<int> keys) {
        for (int k : keys)
            cap[k] = funcKeyCaption(k);
    };
    const bool server = IsServerConnectMode();
    if (server)
        cap[kF4] = QStringLiteral("F4:領域追加");
    if (FSyoriType == syoriTargetWithKeys || FSyoriType == syoriTarget)
        blank({kF3});

    // 0 means no usable row, 1 an ordinary row and 2 a row while a copy waits to be pasted.
    // F1Click uses the value to tell copy from paste.
    FKeyMode = 0;
    const int row = gridRow();
    TDataListRec* rec = nullptr;
    // The dialog's own focused control, whether or not the dialog is the active window yet (a
    // box over it may just have closed).
    if (focusWidget() == PerfectGrid1) {
        loadHints();
        if (row != kNoRow)
            rec = GetRowRecord(row);
    }
    if (rec) {
        FKeyMode = FCopyMode == 1 ? 2 : 1;
        cap[kF2] = FCopyMode == 1 ? QStringLiteral("F2:貼り付け") : QStringLiteral("F2:コピー");
        const TDataListRec* parent = GetRowRecord(GetParentRow(row));
        const bool named = !rec->ENTTEXT.isEmpty();
        bool freeRow = false;
        // Shared rows in the stand-alone mode. With KYOYULOCK 0 the keys that change the data are
        // cut down, and F12 goes too while the automatic box is visible and switched off. With
        // KYOYULOCK 1 keys are blanked first and then given back case by case.
        if (ConnectMode == cmStandAlone && rec->NETDRIVE != 0) {
            if (rec->KYOYULOCK == 0) {
                blank({kF2, kF3, kF5, kF7});
                if (rec->GASSAN == kGassanChild)
                    blank({kF4});
                if (cboxKyoyuDataAuto->isVisible() && SystemDef().KyoyuDataAuto != 1)
                    blank({kF12});
            } else if (rec->KYOYULOCK == 1) {
                blank({kF3, kF4, kF5});
                if ((IsParentKind(rec->GASSAN) && rec->ENTTEXT == kFreeAreaText) || rec->ENTTEXT == kNewAreaText) {
                    cap[kF3] = QStringLiteral("F3:新規作成");
                    cap[kF4] = QStringLiteral("F4:割当解除");
                }
                // Comes after the free and new area test on purpose: a GASSAN 1 row named as a new
                // area ends with the caption for adding a distributed set, not the one for
                // creating data.
                if (rec->GASSAN == 1)
                    cap[kF3] = QStringLiteral("F3:分散追加");
                else if (parent && parent->GASSAN == 1 && rec->GASSAN == kGassanChild)
                    cap[kF5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
            }
        } else if (ConnectMode == cmStandAlone) {
            blank({kF4});
            // A local row without a name is free. A named one loses F3, except that GASSAN 1 gets
            // it back as an add key. A child below a GASSAN 2 parent cannot be deleted on its own,
            // so F5 goes.
            freeRow = !named;
            if (named) {
                blank({kF3});
                if (rec->GASSAN == 1)
                    cap[kF3] = QStringLiteral("F3:分散追加");
                else if (parent && parent->GASSAN == 2 && rec->GASSAN == kGassanChild)
                    blank({kF5});
            }
        } else {
            freeRow = !named;
            // In the client-server mode F3 on a named row stands for carrying data out; the other
            // server mode has no such key and shows it blank. F1Click sends named rows of the
            // server modes to CarryOutBringBack.
            if (named)
                cap[kF3] = ConnectMode == cmClientServer ? QStringLiteral("F3:持ち出し") : funcKeyCaption(kF3);
        }
        // A free row has nothing to copy, delete or save. F2 survives only while a copy is
        // pending, because the row can then take the paste.
        if (freeRow) {
            if (FCopyMode != 1)
                blank({kF2});
            blank({kF5, kF6});
        }
        ShowControlHint(PerfectGrid1, HintArea);
    }
    // Share buttons.
    bool down = false, up = false;
    // Needs an ordinary row with no paste pending and the automatic box unchecked. A free local
    // row offers fetching; a named shared row offers fetching at KYOYULOCK 0 and storing at 1, so
    // the two buttons are not enabled together.
    if (FKeyMode == 1 && rec && !cboxKyoyuDataAuto->isChecked()) {
        if (rec->NETDRIVE == 0) {
            down = rec->ENTTEXT.isEmpty();
        } else if (rec->NETDRIVE == 1 && !rec->ENTTEXT.isEmpty() && !IsFreeAreaName(rec->ENTTEXT)) {
            down = rec->KYOYULOCK == 0;
            up = rec->KYOYULOCK == 1;
        }
    }
    // A row with a non-zero status can no longer be chosen, copied or saved, but this block leaves
    // F5 and F7 alone so that it can still be deleted or restored.
    if (rec && rec->DATA_STATUS != 0) {
        blank({kF2, kF3, kF4, kF6, kF12});
        up = false;
    }
    btnKyoyuDataDown->setEnabled(down);
    btnKyoyuDataUp->setEnabled(up);
    if (!PerfectGrid1->isEnabled()) {
        FKeyMode = 0;
        blank({kF8, kF12});
    }
    if (FKeyMode == 0)
        blank({kF2, kF3, kF4, kF5, kF6, kF7});
    // Applied last, so that no rule for a row can bring back a key the processing type forbids.
    // Select-only and carry leave just ESC and F12, subject to the blanks set above; select-only
    // also switches off both search buttons.
    if (FSyoriType == syoriSelectOnly) {
        blank({kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8});
        btnSearchCancel->setEnabled(false);
        btnSearch->setEnabled(false);
    } else if (FSyoriType == syoriTarget) {
        blank({kF1, kF2, kF3, kF6, kF7, kF8});
    } else if (FSyoriType == syoriCarry) {
        blank({kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8});
    }
    for (int i = 0; i < 10; ++i)
        m_keys[i]->setText(cap[i]);
}

void TDataSentakuBox::loadHints()
{
    cboxKyoyuDataAuto->setToolTip(QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合やLANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    btnKyoyuDataUp->setToolTip(QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    btnKyoyuDataDown->setToolTip(QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    btnSearchCancel->setToolTip(QStringLiteral("検索状態を解除します。|"));
    btnSearch->setToolTip(QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    btnDataInfo->setToolTip(QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    btnListUpdate->setToolTip(QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\nﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    cmbDataMan->setToolTip(QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。選択された場所のデータリストが表示されます。"));
    btnDataMan->setToolTip(QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    // The carry type keeps whatever hint its grid already has.
    if (FSyoriType != syoriCarry)
        PerfectGrid1->setToolTip(gridHint());
}

// The head stops in the middle of a sentence, and each branch supplies the ending for its
// processing type and connect mode. The two types with their own wording are answered before the
// mode is looked at.
QString TDataSentakuBox::gridHint() const
{
    static const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で");
    const QString emptyRow = QStringLiteral("空いている行を選択します。\r\n");
    if (FSyoriType == syoriTarget)
        return head + emptyRow;
    const QString namedRowsOnly = QStringLiteral("選択します。\r\n空白行は選択できません。");
    const QString shareButtons = QStringLiteral("\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
    // The export wizard's selection offers none of the function keys, so its hint names none:
    // the list's hint without the sentences on F3, F5, F6 and F7.
    if (FSyoriType == syoriSelectOnly)
        return head + namedRowsOnly + (ConnectMode == cmStandAlone ? shareButtons : QString());
    const bool target = FSyoriType == syoriTargetWithKeys;
    switch (ConnectMode) {
    case cmStandAlone:
        return head + (target
            ? QStringLiteral("選択します。\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。")
            : QStringLiteral("選択します。\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。"));
    case cmClientServer:
        return head + (target ? QStringLiteral("選択します。\r\n") : QStringLiteral("選択します。\r\n空白行は選択できません。"));
    default:
        return head + (target
            ? QStringLiteral("選択します。\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。")
            : QStringLiteral("選択します。\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。"));
    }
}

// Checks a folder for the current type and mode. The result is 1 when the data file exists, 0 when
// the folder passes but holds no file, -1 when it is refused, -2 for an empty path in the
// select-only type and -3 when it is refused with HASON at 1. An empty path throws in the other
// types, so callers need a catch.
int TDataSentakuBox::CheckPath(const QString& path)
{
    const QString folder = fnAllTrim(path);
    if (folder.isEmpty()) {
        if (FSyoriType != syoriSelectOnly)
            throw std::runtime_error(msgBadPath.toStdString());
        return -2;
    }
    const QString dataFile = folder + QLatin1Char('/') + AppInfo().DataFile;
    const bool listType = FSyoriType == syoriSelect || FSyoriType == syoriSelectOrEnd || FSyoriType == syoriSelectOnly;
    int state = 1;
    // The carry type skips the folder check here: state stays 1 and only the existence of the data
    // file decides. In the server modes the same type is refused outright.
    if (ConnectMode == cmStandAlone) {
        if (listType)
            state = CheckDataFolder(folder, true, true);
        else if (FSyoriType != syoriCarry)
            state = CheckDataFolder(folder, false, false);
        if (state == 1)
            return QFileInfo::exists(dataFile) ? 1 : 0;
        return SystemDef().HASON == 1 ? -3 : -1;
    }
    if (FSyoriType == syoriCarry)
        return -1;
    const bool exists = QFileInfo::exists(dataFile); // the server's file operation stands on this host
    if (!listType)
        return exists ? 1 : 0;
    state = CheckDataFolder(folder, true, true);
    // The server modes accept state 2 as well as 1. A missing file gives -1 here, not 0, so
    // F12Click does not go on to offer new data.
    if (state == 1 || state == 2) {
        if (exists)
            return 1;
        ShowMessageBox(QStringLiteral("このフォルダには財務データがありません。\r"), TMsgDlgType::mtWarning);
        return -1;
    }
    return SystemDef().HASON == 1 ? -3 : -1;
}

// The common way out for a choice and a cancel. A result of 0 is only stored. A veto by
// formCloseQuery clears both the result and FCloseAsked, so the dialog stays open as if nothing
// had been asked.
void TDataSentakuBox::setModalResult(int result)
{
    m_modalResult = result;
    if (result == 0)
        return;
    if (!formCloseQuery()) {
        FCloseAsked = 0;
        m_modalResult = 0;
        return;
    }
    formClose();
    // Passes the member and not the argument, because formCloseQuery may have changed it, for
    // example from 2 to 3.
    QDialog::done(m_modalResult);
}

// Replaces the immediate close of QDialog, so that dismissing the window takes the same checks and
// saving steps as the ESC button.
void TDataSentakuBox::reject()
{
    setModalResult(2);
}

bool TDataSentakuBox::formCloseQuery()
{
    TSystemDef& sd = SystemDef();
    // Dismissed by a request to end: closed as cancelled, no folder checked or set attached
    // (another program may hold it, and the close must answer within seconds).
    if (m_modalResult != 1 && EndRequested())
        return true;
    if ((FSyoriType == syoriSelectOrEnd || FSyoriType == syoriSelectOnly) && m_modalResult != 1) {
        // ESCClick sets FCloseAsked to 1, so its cancel skips this question and returns to the
        // previous data set. A dismissal through reject arrives with 0 and asks whether to end the
        // application; a yes closes with result 3.
        if (FSyoriType == syoriSelectOrEnd && m_modalResult == 2 && FCloseAsked == 0) {
            m_modalResult = 3;
            TMessageBox2Rec rec;
            InitMessageBox2Rec(3, rec);
            rec.Lines[0].Text = sd.APPTITLE + QStringLiteral("を終了します。よろしいですか？");
            if (ShowMessageBox2(rec) == 1)
                return true;
            m_modalResult = 0;
            return false;
        }
        // A cancel keeps the data set that was current on opening, provided it still passes the
        // check. Trailing slashes go first, so "D:/data//" is tested and stored as "D:/data".
        FSelectPath = FCurrentPath;
        while (FSelectPath.endsWith(QLatin1Char('/')))
            FSelectPath.chop(1);
        FSelectPasName.clear();
        int result = -1;
        try {
            result = CheckPath(FSelectPath);
        } catch (const std::exception& e) {
            fnShowError(ExceptionText(e), QString());
            return false;
        }
        if (result == 1) {
            sd.DataDir = FSelectPath;
            sd.SENTAKUDIR = FSelectPasName;
            return true;
        }
        if (result == 0)
            ShowMessageBox(QStringLiteral("前回、選択したデータは削除されています。\r"), TMsgDlgType::mtInformation);
        FSelectPath.clear();
        // Without a valid previous data set the select-or-end type stays open, as its result
        // becomes 0. The select-only type keeps its result and closes with no path selected.
        if (FSyoriType == syoriSelectOrEnd)
            m_modalResult = 0;
        return m_modalResult != 0;
    }
    // The target types leave DataDir unchanged, so if the database was detached while the dialog
    // was open, the current data set is attached again before closing.
    if (FSyoriType == syoriTargetWithKeys && !dm().IBDatabaseDAT.Connected())
        dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, true);
    return true;
}

void TDataSentakuBox::formClose()
{
    // A copy that was started but not pasted has set a source path; it is released before the
    // dialog goes.
    if (FCopyMode == 1)
        dropCopySource();
    FJyoken.SORTCOL = FSortCol;
    FJyoken.SORTTYPE = FSortDesc;
    m_kensakuBox->Table().ListType = 0;
    m_kensakuBox->Table().UpdateRecordSortField(FJyoken);
    // The sort order is saved for every type, but a carry run leaves the system definition alone.
    // For the target type with keys, the data place changes in memory and is not written out here.
    if (FSyoriType == syoriCarry)
        return;
    TSystemDef& sd = SystemDef();
    sd.サーバのデータの場所 = IsServerConnectMode() ? FDataPlace : 0;
    if (FSyoriType != syoriTargetWithKeys)
        dm().fnPutSysDef();
}

// Function keys act on release. F1 to F8 map by distance: F3 is two after F1 and so gives slot 3.
// F9 to F11 go to the base class.
void TDataSentakuBox::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        ESCClick();
        return;
    }
    if (key == Qt::Key_F12) {
        event->accept();
        F12Click();
        return;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
        event->accept();
        F1Click(m_keys[kF1 + (key - Qt::Key_F1)]);
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

void TDataSentakuBox::dropCopySource()
{
    FCopyMode = 0;
    // Needs the source path, so it must run before the path is cleared.
    SetDataStatus(FCopySrcPath, 1);
    FCopySrcPath.clear();
}

void TDataSentakuBox::ESCClick()
{
    if (keyBlank(m_keys[kEsc], kEsc))
        return;
    // While a copy is pending, the first ESC only drops it; another one closes the dialog.
    if (FCopyMode == 1) {
        dropCopySource();
        RefreshKeyCaptions();
        return;
    }
    FCloseAsked = 1;
    setModalResult(2);
}

void TDataSentakuBox::F1Click(QPushButton* key)
{
    const int index = int(std::find(m_keys, m_keys + 10, key) - m_keys);
    // A button that is not in the array gives index 10 and is turned away here, along with ESC and
    // F12. A blank caption means the key is off for this row, which also covers presses on the
    // keyboard.
    if (index <= kEsc || index >= kF12 || keyBlank(key, index))
        return;
    if (index == kF1)
        ShowHtmlHelp(HelpFile);
    if (index == kF2) {
        if (FKeyMode == 1) {
            // FCopyMode is set before each call, 1 for taking the source and 0 for pasting. The
            // source path is cleared only after the paste has run.
            FCopyMode = 1;
            DataCopyPaste();
        } else if (FKeyMode == 2) {
            FCopyMode = 0;
            DataCopyPaste();
            FCopySrcPath.clear();
            PerfectGrid1->setFocus();
        }
    }
    if (index == kF6 || index == kF7) {
        if (index == kF6)
            DataHozon(QString());
        else
            DataFukugen(QString());
        // Operations may open windows that take the focus. It goes back to the grid first, because
        // the closing RefreshKeyCaptions would otherwise blank the row keys.
        PerfectGrid1->setFocus();
    }
    if (index == kF3) {
        const TDataListRec* rec = GetRowRecord(gridRow());
        // The order decides: a GASSAN 1 row adds a distributed set in the stand-alone mode, a
        // named row in a server mode is carried out or brought back, and any other row with a
        // record creates new data.
        if (rec && ConnectMode == cmStandAlone && rec->GASSAN == 1)
            BunsanDataAdd();
        else if (rec && ConnectMode != cmStandAlone && !rec->ENTTEXT.isEmpty())
            CarryOutBringBack();
        else if (rec)
            NewDataCreate();
        PerfectGrid1->setFocus();
    }
    if (index == kF4) {
        if (ConnectMode == cmStandAlone)
            KyoyuDataKaijo();
        else
            DataAreaAdd();
    }
    if (index == kF5) {
        DataDelete(true);
        PerfectGrid1->setFocus();
    }
    if (index == kF8)
        DataListPrint();
    RefreshKeyCaptions();
}

void TDataSentakuBox::clearChoice()
{
    FSelectPath.clear();
    FSelectPasName.clear();
    m_modalResult = 0;
}

// Checks the current row step by step and closes the dialog only when every test for the
// processing type passes. Target types want a folder without data; the selection types want one
// that has it.
void TDataSentakuBox::F12Click()
{
    m_modalResult = 0;
    TSystemDef& sd = SystemDef();
    // CheckPath returns -3 when this flag is 1 after a refusal, so a value from an earlier row
    // must not remain.
    sd.HASON = 0;
    const int row = gridRow();
    // Comes before the test for a blank key, so it is also reached for a row on which F12 is
    // switched off.
    if (row != kNoRow && refuseUnreadableRow(row))
        return;
    if (keyBlank(m_keys[kF12], kF12) || row == kNoRow)
        return;
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    FSelectPath = GetRowDataPath(row);
    FSelectPasName = rec->PASNAME;
    if (FSyoriType == syoriTargetWithKeys || FSyoriType == syoriTarget) {
        if (FSelectPath == sd.DataDir) {
            ShowMessageBox(QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"),
                           TMsgDlgType::mtInformation);
            clearChoice();
            return;
        }
        int result = -1;
        try {
            result = CheckPath(FSelectPath);
        } catch (const std::exception&) {
        }
        if (result == 1)
            ShowMessageBox(QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"),
                           TMsgDlgType::mtInformation);
        // Only 0, a usable folder with no data file, is a valid target. An exception leaves the
        // result at -1 and ends here as well.
        if (result != 0) {
            clearChoice();
            return;
        }
        // Both values are put in by a single arg call, so a percent sign followed by a digit in
        // the folder path is not taken for a placeholder.
        sd.TARGETPATHS = QStringLiteral("PATH1=%1\rPATH2=%2").arg(FSelectPath, FSelectPasName);
        setModalResult(1);
        return;
    }
    if (rec->NETDRIVE == 1 && rec->KYOYULOCK == 0 && sd.KyoyuDataAuto == 0) {
        ShowMessageBox(QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"),
                       TMsgDlgType::mtInformation);
        return;
    }
    if (!fetchBeforeChoice(row)) {
        clearChoice();
        return;
    }
    // The choice attaches the data set and marks it in use in its folder: asked before either.
    if (!dataFolderWritable(FSelectPath)) {
        clearChoice();
        return;
    }
    int result = -1;
    try {
        result = CheckPath(FSelectPath);
    } catch (const std::exception&) {
        // A path that cannot be checked is verified: a data set that fails is marked damaged.
        result = fnCallExternalCheck(sd.HOSTNAME, FSelectPath, 0, 0) == 0 ? -3 : -1;
    }
    if (result < 0) {
        clearChoice();
        // Marks the record, its grid cell and the row colour together, so that list and memory
        // agree. The next caption refresh then blanks F12 for this row.
        if (result == -3) {
            rec->DATA_STATUS = 1;
            PerfectGrid1->SetCell(row, colStatus, QStringLiteral("1"));
            colourRow(row, true);
        }
        return;
    }
    if (FSyoriType == syoriCarry) {
        carryChoice(result);
        return;
    }
    // Reached only in the stand-alone mode, since CheckPath gives the selection types 1 or a
    // negative result in the server modes.
    if (result == 0) {
        QDir().mkpath(FSelectPath);
        TMessageBox2Rec ask;
        InitMessageBox2Rec(3, ask);
        ask.Buttons = mb2Yes | mb2No;
        ask.Lines[0].Text = QStringLiteral("選択したパスにはデータが存在しません。");
        ask.Lines[1].Text = QStringLiteral("新規にデータを作成しますか？");
        if (ShowMessageBox2(ask) != MessageBox2ButtonResult(0)) {
            clearChoice();
            return;
        }
        NewDataCreate();
        sd.DataDir = FSelectPath;
        sd.SENTAKUDIR = FSelectPasName;
        setModalResult(1);
        return;
    }
    // The hidden update column blocks a row for the two ordinary selection types. The select-only
    // type is let through.
    if ((FSyoriType == syoriSelect || FSyoriType == syoriSelectOrEnd) && PerfectGrid1->Cell(row, colUpdateLock).toInt() != 0) {
        TMessageBox2Rec refusal;
        refusal.MsgNo = 4113;
        FillMessageBox2FromCatalogue(refusal);
        ShowMessageBox2(refusal);
        clearChoice();
        return;
    }
    // Both values must be in place before setModalResult, which closes at once and lets formClose
    // store the system definition.
    sd.DataDir = FSelectPath;
    sd.SENTAKUDIR = FSelectPasName;
    setModalResult(1);
}
