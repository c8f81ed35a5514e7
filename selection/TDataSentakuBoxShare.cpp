// Shared data sets in the data-selection list (connection mode 0): taking one out of its
// shared area into the working copy on this computer, storing it back, and giving a free
// row a shared data set chosen in the shared-server list.
#include "selection/TDataSentakuBox.h"

#include <QCheckBox>
#include <QPushButton>

#include <exception>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/ConfirmBox.h"
#include "selection/TServerSentakuBox.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

// Moves shared data sets between their shared area and the working copy on this computer, always
// as a whole set: a selected child row is first mapped to its parent row, whose index cell points
// into FDataList. The copying itself is left to m_listCtl; the code here asks, checks, shows
// progress and then brings grid marks, share status and row records into line with the result. A
// take-out or store-back counts as done only when the result is 1. The argument automatic
// separates button clicks (0, with questions) from calls made by other steps (1, without them).
TServerSentakuBox& TDataSentakuBox::ServerBox()
{
    if (!m_serverBox)
        m_serverBox = std::make_unique<TServerSentakuBox>(this);
    return *m_serverBox;
}

void TDataSentakuBox::connectShareControls()
{
    connect(btnKyoyuDataDown, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataDownClick);
    connect(btnKyoyuDataUp, &QPushButton::clicked, this, &TDataSentakuBox::btnKyoyuDataUpClick);
    // clicked fires for the operator's own click and not for setChecked, so setting the box from
    // code does not save the setting again.
    connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this, &TDataSentakuBox::cboxKyoyuDataAutoClick);
    // showLinesBox is not handed the lines, so FMessageLines must be filled before the call.
    m_listCtl->FStateBox = [this](const QString& caption, const QString& message, const QStringList& lines) {
        FMessageLines = lines;
        showLinesBox(1, caption, message, QString());
    };
}

void TDataSentakuBox::showShareProgress(TxAnimeProgressDialog& progress, bool receiving)
{
    progress.SetCaption(receiving ? QStringLiteral("共有データ受信中") : QStringLiteral("共有データ送信中"));
    progress.SetInfoLabel(receiving ? QStringLiteral("共有データから受信中…") : QStringLiteral("共有データへ送信中…"));
    progress.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(false);
    progress.Show(this);
    // m_progress points at a dialog that lives on the caller's stack. Each caller must set it back
    // to nullptr before that dialog goes out of scope, or the pointer dangles.
    m_progress = &progress;
}

// Marks a parent row and its child rows as taken out or stored. With parentRow 5 and a CHILDCOUNT
// of 3 the loop covers rows 5 to 8; an index cell that points outside FDataList leaves just the
// parent row.
void TDataSentakuBox::setShareMarks(int parentRow, bool taken)
{
    const QString index = PerfectGrid1->Cell(parentRow, colIndex);
    const int entry = index.toInt();
    const int last = parentRow + (entry >= 0 && entry < int(FDataList.size()) ? FDataList[size_t(entry)].CHILDCOUNT : 0);
    for (int r = parentRow; r <= last && r < PerfectGrid1->Rows(); ++r) {
        // Child rows carry the same index cell as their parent. Where fewer child rows are in the
        // grid than CHILDCOUNT says, this stops before the next data set is marked by mistake.
        if (PerfectGrid1->Cell(r, colIndex) != index)
            break;
        PerfectGrid1->SetCell(r, colShare, taken ? QStringLiteral("1") : QStringLiteral("0"));
        PerfectGrid1->SetCellPicture(r, colSharePicture, FPictures[taken ? 0 : 2]);
    }
}

void TDataSentakuBox::clickGridQuietly()
{
    // The row stays current and the grid takes the focus without the cell-click handler.
    PerfectGrid1->setFocus();
    RefreshKeyCaptions();
}

// True means the choice may go ahead. A take-out is tried only when the automatic setting is on
// and the row is shared (NETDRIVE 1) but not yet taken out (KYOYULOCK 0); if it then gives
// anything but 1, the choice is refused.
bool TDataSentakuBox::fetchBeforeChoice(int row)
{
    const TDataListRec* rec = GetRowRecord(row);
    if (SystemDef().KyoyuDataAuto != 1 || !rec || rec->NETDRIVE != 1 || rec->KYOYULOCK != 0)
        return true;
    return KyoyuDataGet(1) == 1;
}

void TDataSentakuBox::btnKyoyuDataDownClick()
{
    const int row = gridRow();
    TDataListRec* rec = row == kNoRow ? nullptr : GetRowRecord(row);
    // The order of the cases matters: a shared row has a name as well, so testing the name first
    // would turn it away as already occupied.
    if (rec && rec->NETDRIVE == 1) {
        KyoyuDataGet(0);
    } else if (rec && !PerfectGrid1->Cell(row, colName).isEmpty()) {
        ShowYesBox(TMsgDlgType::mtInformation, QStringLiteral("選択したフォルダには既にデータが登録されています。\r"));
        return;
    } else if (rec) {
        // A free local row receives a shared data set chosen in the shared-server list.
        TSystemDef& sd = SystemDef();
        TServerSentakuBox& box = ServerBox();
        box.DriveLetter = fnAllTrim(sd.ZenkaiDrive);
        box.Setup(1);
        // The list stays open under the shared list: hiding a modal dialog would end it.
        if (box.ShowModal() == 1) {
            TxAnimeProgressDialog progress;
            showShareProgress(progress, true);
            // The drive is remembered only after the shared list was confirmed; cancelling leaves
            // the stored one as it was.
            sd.ZenkaiDrive = box.DriveLetter;
            dm().fnPutSysDef();
            const int index = PerfectGrid1->Cell(row, colIndex).toInt();
            TDataSentakuRec& entry = FDataList[size_t(index)];
            entry.NETDRIVE = 1;
            entry.PASNAME = box.SelectedPath;
            entry.ENTTEXT = entry.DISPNAME = box.SelectedName;
            // The path is built from the record, so NETDRIVE, PASNAME and the names must be filled
            // in first. The take-out below and the re-read by DATAPATH both depend on it.
            MakeDataPath(entry);
            // A data set another operator holds keeps its mark: only a take-out that
            // copied nothing gives the area back.
            if (m_listCtl->KyoyuDataGetCheck(entry, 0) == 0)
                m_dataInfo->WriteShareStatus(entry.PASNAME, 1);
            TDataSentakuRec reread;
            if (m_listCtl->GetDataListRecordByPath(entry.DATAPATH, reread)) {
                // The assignment below replaces the whole record, so the children are carried over
                // first or they would be lost. If the re-read fails, the entry keeps the values
                // filled in above.
                reread.CHILDREN = entry.CHILDREN;
                reread.CHILDCOUNT = entry.CHILDCOUNT;
                entry = reread;
            }
            GridFill(GetDispIndex(row));
            PerfectGrid1->SetCurrentCell(row, colNo);
            m_progress = nullptr;
            progress.Close();
        }
        FPreselect = 0;
        clickGridQuietly();
    }
    raise();
    RefreshKeyCaptions();
}

void TDataSentakuBox::btnKyoyuDataUpClick()
{
    KyoyuDataHokan(0);
    raise();
    RefreshKeyCaptions();
}

// Returns 0 when the operator declines, no usable row is selected or the working copy is in use;
// otherwise it passes on the result of KyoyuDataGetCheck. Only 1 changes the marks in the grid.
int TDataSentakuBox::KyoyuDataGet(int automatic)
{
    if (automatic == 0
        && AskMessageBox(QStringLiteral("共有データの取得を行います。よろしいですか？"), TMsgDlgType::mtConfirmation,
                         TMsgButtons::YesNo)
               != TMsgResult::Yes)
        return 0;
    const int row = gridRow();
    if (row == kNoRow)
        return 0;
    const int parentRow = GetParentRow(row);
    const int index = PerfectGrid1->Cell(parentRow, colIndex).toInt();
    if (index < 0 || index >= int(FDataList.size()))
        return 0;
    // Read before the take-out runs, so the failure branch names the folder the row had at the
    // start.
    const QString folder = GetRowDataPath(parentRow);
    if (!workingCopyUnused(FDataList[size_t(index)],
                           QStringLiteral("このデータは他のオペレータが使用中のため共有データの取得は行えません。")))
        return 0;
    TxAnimeProgressDialog progress;
    showShareProgress(progress, true);
    const int result = m_listCtl->KyoyuDataGetCheck(FDataList[size_t(index)], automatic);
    if (result == 1) {
        setShareMarks(parentRow, true);
        DataListRefresh(parentRow);
        PerfectGrid1->SetCurrentCell(parentRow, colNo);
    } else {
        // Any result other than 1 puts the share status back to 1, the value SetShareLock writes
        // for a set that is not taken out.
        m_dataInfo->WriteShareStatus(folder, 1);
    }
    activateWindow();
    m_progress = nullptr;
    progress.Close();
    clickGridQuietly();
    return result;
}

// The checks run in a fixed order: the selected data, then the rest of a consolidated set, then
// the question, then whether another operator is using it. The operator is therefore not asked to
// confirm a store-back that damage already rules out.
int TDataSentakuBox::KyoyuDataHokan(int automatic)
{
    const int row = gridRow();
    if (row == kNoRow)
        return 0;
    TDataListRec* rec = GetRowRecord(row);
    const int parentRow = GetParentRow(row);
    const int index = PerfectGrid1->Cell(parentRow, colIndex).toInt();
    if (!rec || index < 0 || index >= int(FDataList.size()))
        return 0;
    const QString host = SystemDef().HOSTNAME;
    if (fnCallExternalCheck(host, GetRowDataPath(row), automatic, 0) == 0) {
        // A failed check is remembered in the record and shown in the row, and nothing is stored.
        rec->DATA_STATUS = 1;
        DataListRefresh(row);
        RefreshKeyCaptions();
        return 0;
    }
    TDataSentakuRec& entry = FDataList[size_t(index)];
    if (IsConsolidatingKind(entry.GASSAN)) {
        bool damaged = entry.DATA_STATUS == 1;
        // These checks pass 1 whatever the caller passed; the message for the set as a whole comes
        // from the single box further down.
        if (!damaged && fnCallExternalCheck(host, entry.DATAPATH, 1, 0) == 0) {
            entry.DATA_STATUS = 1;
            DataListRefresh(parentRow);
            damaged = true;
        }
        for (size_t c = 0; !damaged && c < entry.CHILDREN.size(); ++c) {
            TDataListRec& child = entry.CHILDREN[c];
            damaged = child.DATA_STATUS == 1;
            if (!damaged && fnCallExternalCheck(host, child.DATAPATH, 1, 0) == 0) {
                child.DATA_STATUS = 1;
                // Child rows follow their parent directly: with the parent in row 4, child index 2
                // is row 7. The loop ends at the first damaged child, so later ones are not
                // checked in this run.
                DataListRefresh(parentRow + 1 + int(c));
                damaged = true;
            }
        }
        // A damaged distributed set is never stored over the shared copy, asked or not:
        // the store-back would replace sound shared data by damaged data.
        if (damaged) {
            if (automatic == 0)
                showGassanDamageBox(QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。"));
            RefreshKeyCaptions();
            return 0;
        }
    }
    if (automatic == 0
        && AskMessageBox(QStringLiteral("共有データの保管を行います。よろしいですか？"), TMsgDlgType::mtConfirmation,
                         TMsgButtons::YesNo)
               != TMsgResult::Yes)
        return 0;
    if (!workingCopyUnused(entry, QStringLiteral("このデータは他のオペレータが使用中のため共有データの保管は行えません。")))
        return 0;
    hideProgress();
    TxAnimeProgressDialog progress;
    showShareProgress(progress, false);
    const int result = m_listCtl->KyoyuDataHokanCheck(entry, automatic);
    // On any other result the marks stay, and the set still counts as taken out.
    if (result == 1)
        setShareMarks(parentRow, false);
    activateWindow();
    m_progress = nullptr;
    progress.Close();
    clickGridQuietly();
    return result;
}

bool TDataSentakuBox::workingCopyUnused(const TDataSentakuRec& entry, const QString& refusal)
{
    return TDataSentakuListCtl::WorkingCopyUnused(entry, ConnectMode, refusal);
}

// Sets the lock for a data set and, if it consolidates others, for each child. State 1 (taken out)
// is written as share status 2, any other state as 1. The status goes to two places, the data's
// own information by DATAPATH and the shared list by PASNAME, and both must agree.
void TDataSentakuBox::SetShareLock(int state, TDataSentakuRec& rec)
{
    const int status = state == 1 ? 2 : 1;
    const auto mark = [&](TDataListRec& row) {
        row.KYOYULOCK = state;
        RowUpdate(row);
        m_dataInfo->WriteShareStatus(row.DATAPATH, status, row.DATAPATH);
        ServerBox().SetShareStatus(row.PASNAME, status, row.DATAPATH);
    };
    mark(rec);
    if (IsConsolidatingKind(rec.GASSAN))
        for (TDataListRec& child : rec.CHILDREN)
            mark(child);
}

// Only rows that are shared and currently taken out are passed on to the shared list.
void TDataSentakuBox::updateServerRowOf(int row)
{
    TDataListRec* rec = GetRowRecord(row);
    if (rec && rec->NETDRIVE == 1 && rec->KYOYULOCK == 1)
        writeServerRow(*rec);
}

void TDataSentakuBox::writeServerRow(const TDataListRec& rec)
{
    try {
        // The update works on a copy, so the caller's record stays as it is.
        TDataListRec shared = rec;
        ServerBox().UpdateServerRow(shared);
    } catch (const std::exception&) {
        // the shared catalogue catches up at the next rescan of the shared list
    }
}

// Tells whether a save may go ahead. Server mode, local rows and sets already taken out need no
// preparation. For a shared set not yet taken out, the take-out must succeed before the store-back
// is tried, since && stops at the first failure; both run without questions.
bool TDataSentakuBox::PrepareSharedSave()
{
    if (IsServerConnectMode())
        return true;
    const int row = gridRow();
    const TDataListRec* rec = row == kNoRow ? nullptr : GetRowRecord(row);
    if (!rec)
        return false;
    if (rec->NETDRIVE != 1 || rec->KYOYULOCK != 0)
        return true;
    return KyoyuDataGet(1) >= 1 && KyoyuDataHokan(1) >= 1;
}

void TDataSentakuBox::cboxKyoyuDataAutoClick()
{
    // Saved at once, and fetchBeforeChoice reads it at the next choice of a row.
    SystemDef().KyoyuDataAuto = cboxKyoyuDataAuto->isChecked() ? 1 : 0;
    dm().fnPutSysDef();
    PerfectGrid1->setFocus();
    RefreshKeyCaptions();
}
