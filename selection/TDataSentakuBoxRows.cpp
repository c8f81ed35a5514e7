// Row access of the data-selection list and the state checks every operation runs first.
#include "selection/TDataSentakuBox.h"

#include "core/AdminOperator.h"
#include "core/TDataSentakuListCtl.h"

#include <QFileInfo>
#include <QPushButton>

#include <algorithm>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/dialogs/TMessageBox.h"

// Ties the rows of the grid to the records of FDataList and runs the state checks on a row's data
// set. Cells in each row carry the position of its record, so lookups go from row to cell to
// record, and a row outside the grid gives kNoRow or null. CheckDataFolder reads a data set's
// state into the shared FInfoRec, which the message boxes and the lock handling then use, so it
// has to run before them for the same folder. Lock changes are written to the grid, the record and
// the stored list together.
int TDataSentakuBox::gridRow() const
{
    const int row = PerfectGrid1->CurrentRow();
    return row < 0 || row >= PerfectGrid1->Rows() ? kNoRow : row;
}

// The index cell gives the position in FDataList and, for a child row, the child cell gives the
// position in CHILDREN. The result points into those containers, so it must not be kept across a
// reload of the list.
TDataListRec* TDataSentakuBox::listRecord(int row)
{
    if (row < 0 || row == kNoRow || row >= PerfectGrid1->Rows())
        return nullptr;
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (index < 0 || index >= int(FDataList.size()))
        return nullptr;
    TDataSentakuRec& parent = FDataList[index];
    if (IsParentKind(PerfectGrid1->Cell(row, colKind).toInt()))
        return &parent;
    const int child = PerfectGrid1->Cell(row, colChild).toInt();
    return child >= 0 && child < int(parent.CHILDREN.size()) ? &parent.CHILDREN[child] : nullptr;
}

// An unreadable record is returned as null, so callers treat its row as having no data set.
// refuseUnreadableRow goes through listRecord instead, because it needs the record to tell the
// operator the reason.
TDataListRec* TDataSentakuBox::GetRowRecord(int row)
{
    TDataListRec* rec = listRecord(row);
    return rec && rec->UNREADABLE.isEmpty() ? rec : nullptr;
}

bool TDataSentakuBox::refuseUnreadableRow(int row)
{
    const TDataListRec* rec = listRecord(row);
    if (!rec || rec->UNREADABLE.isEmpty())
        return false;
    ShowInfo(QStringLiteral("このデータは読み取れない文字を含むため選択できません。\r%1").arg(rec->UNREADABLE));
    return true;
}

// Looks for the parent-kind row with the same index cell and child cell 0. If the grid does not
// show that row, the given row itself comes back, so the result is not proof of a parent.
int TDataSentakuBox::GetParentRow(int row) const
{
    if (IsParentKind(PerfectGrid1->Cell(row, colKind).toInt()))
        return row;
    const QString index = PerfectGrid1->Cell(row, colIndex);
    for (int r = 0; r < PerfectGrid1->Rows(); ++r)
        if (IsParentKind(PerfectGrid1->Cell(r, colKind).toInt()) && PerfectGrid1->Cell(r, colIndex) == index
            && PerfectGrid1->Cell(r, colChild).toInt() == 0)
            return r;
    return row;
}

QString TDataSentakuBox::GetRowDataPath(int row)
{
    const TDataListRec* rec = GetRowRecord(row);
    return rec ? DataPathOf(*rec) : QString();
}

bool TDataSentakuBox::rowFolderAllowed(int row)
{
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return false;
    const bool child = !IsParentKind(PerfectGrid1->Cell(row, colKind).toInt());
    // A parent row's folder is checked against the current data place, or SYSDIR if no place path
    // is set; a child's is checked against its parent's folder.
    QStringList parents = {FDataPlacePath.isEmpty() ? SystemDef().SYSDIR : FDataPlacePath};
    if (child)
        parents = {GetRowDataPath(GetParentRow(row))};
    // Every other row's folder; a consolidated row's own distributed sets lie inside it.
    QStringList others;
    for (const TDataSentakuRec& entry : FDataList) {
        // Records are compared by address, as rec points into FDataList itself. For a child with
        // two siblings, the others are the parent's folder and both siblings' folders; for a
        // parent row its own children are left out.
        const bool family = &entry == rec;
        if (&entry != rec)
            others << DataPathOf(entry);
        for (const TDataListRec& sub : entry.CHILDREN) {
            if (family || &sub == rec)
                continue;
            others << DataPathOf(sub);
        }
    }
    const QString folder = GetRowDataPath(row);
    const DataSetFolderFault fault = CheckDataSetFolder(folder, parents, others, ConnectMode == cmStandAlone);
    if (fault == DataSetFolderFault::None)
        return true;
    ShowInfo(DataSetFolderRefusal(fault, folder));
    return false;
}

bool TDataSentakuBox::dataFolderWritable(const QString& folder)
{
    // On the database server the server's account owns the data sets.
    if (ConnectMode != cmStandAlone)
        return true;
    const QString refusal = DataFolderWriteRefusal(folder);
    if (!refusal.isEmpty())
        ShowInfo(refusal);
    return refusal.isEmpty();
}

// In mode 0 index is a grid row, in mode 1 a position in FDataList. The result is 0 for no share
// or no record, 1 for a share whose KYOYULOCK is 0, and 2 for any other value of it.
int TDataSentakuBox::GetShareState(int mode, int index)
{
    const TDataListRec* rec = nullptr;
    if (mode == 0)
        rec = GetRowRecord(index);
    else if (mode == 1 && index >= 0 && index < int(FDataList.size()))
        rec = &FDataList[index];
    if (!rec || rec->NETDRIVE != 1)
        return 0;
    return rec->KYOYULOCK == 0 ? 1 : 2;
}

int TDataSentakuBox::GetDispIndex(int row) const
{
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (!btnSearchCancel->isEnabled() && FSyoriType != syoriSelectOnly)
        return index;
    // With a filter on, the position among the displayed entries counts: if FDispList holds 2, 5,
    // 9, index 5 gives 1. An index that is not displayed gives 0, the same as the first entry.
    const auto it = std::find(FDispList.begin(), FDispList.end(), index);
    return it == FDispList.end() ? 0 : int(it - FDispList.begin());
}

void TDataSentakuBox::SetDataStatus(const QString& folder, int status)
{
    m_dataInfo->WriteDataStatus(folder, status);
}

// Returns the status of the data set, or 0 if it cannot be used. With reportMissing off, a folder
// without a database gives 1, which lets a restore go into an empty row.
int TDataSentakuBox::CheckDataFolder(const QString& folder, bool reportMissing, bool explain)
{
    if (!QFileInfo::exists(folder + QLatin1Char('/') + DataDbFileName)) {
        if (!reportMissing)
            return 1;
        ShowMessageBox(QStringLiteral("このフォルダには財務データがありません。\r"), TMsgDlgType::mtWarning);
        return 0;
    }
    m_dataInfo->ReadDataInfo(folder, FInfoRec);
    // The connection lost while the state was read: what the read gave says nothing of the data
    // set, the operator has been told, and the program goes to its end.
    if (ConnectionLost)
        return 0;
    const int status = FInfoRec.STATUS;
    // The status is returned with or without a box; explain only decides whether the operator is
    // told.
    if (status == 0 || status == 10 || !explain || IsToleratedStatus(status))
        return status;

    QString statusText;
    fnGetDataStatusText(status, statusText);
    QString message = QStringLiteral("このデータは%1のため処理が行えません。").arg(statusText);
    if (status == 2)
        message += QStringLiteral("\r前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    showStateBox(QStringLiteral("選択データの状態"), message, folder);
    return status;
}

// The operator shown comes from FInfoRec, so the state of this same folder must have been read
// just before.
void TDataSentakuBox::showStateBox(const QString& caption, const QString& message, const QString& folder)
{
    const TSystemDef& sd = SystemDef();
    const int loginCode = LoginCodeOfOpNo(FInfoRec.OPCODE, sd.GROUPID);
    FMessageLines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
                     QStringLiteral("【オペレータ】"), QStringLiteral("　%1").arg(loginCode), QString(),
                     QStringLiteral("【オペレータ名】"), QStringLiteral("　") + FInfoRec.OPERATOR};
    showLinesBox(1, caption, message, QString());
}

int TDataSentakuBox::lockPicture(const TDataListRec& rec) const
{
    if (rec.DATALOCK == 0)
        return 0;
    // The carry-out picture needs the recorded mark to equal the present lock. With a mark of 7,
    // lock 7 gives picture 3, while lock 9 is an ordinary lock and gives 1.
    const auto mark = m_carriedOut.find(rec.REC);
    return mark != m_carriedOut.end() && mark->second == rec.DATALOCK ? 3 : 1;
}

void TDataSentakuBox::releaseCarryOutMark(int row, TDataListRec& rec)
{
    FMessageLines = {QStringLiteral("【持ち出したオペレータ】"), QStringLiteral("　") + FInfoRec.OPERATOR, QString(),
                     QStringLiteral("【データ名】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colName), QString(),
                     QStringLiteral("【データフォルダ】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colFolder), QString(),
                     QStringLiteral("持ち出し先のコンピュータで行った作業は、このデータへ持ち帰れなくなります。"),
                     QStringLiteral("持ち出し中のデータを別の場所で更新すると、どちらかの作業が失われます。")};
    // The mark is released only after the operator has agreed, and the row changes only if that
    // release succeeds; otherwise record and grid keep the lock.
    if (showLinesBox(2, QStringLiteral("持ち出しの解除"), QStringLiteral("このデータは持ち出し中です。持ち出しを解除します。"),
                     QStringLiteral("持ち出しの解除に同意します"))
            != mrOk
        || !m_listCtl->ReleaseCarryOutMark(rec.REC))
        return;
    m_carriedOut.erase(rec.REC);
    rec.DATALOCK = 0;
    PerfectGrid1->SetCellPicture(row, colLockPicture, FPictures[0]);
    PerfectGrid1->SetCell(row, colLock, QStringLiteral("0"));
}

void TDataSentakuBox::ToggleRowLock(int row)
{
    const QString folder = GetRowDataPath(row);
    // Called without explanation, because status 3, a hand lock, must get through to be released
    // here. Statuses from 4 up are refused below.
    const int state = CheckDataFolder(folder, true, false);
    if (state == 0)
        return;
    if (state >= 4) {
        QString statusText;
        fnGetDataStatusText(FInfoRec.STATUS, statusText);
        showStateBox(QStringLiteral("選択データの状態"),
                     QStringLiteral("このデータは%1のため処理が行えません。").arg(statusText), folder);
        return;
    }
    const TSystemDef& sd = SystemDef();
    int lock = PerfectGrid1->Cell(row, colLock).toInt();
    const auto refuseOthersLock = [&] {
        showStateBox(QStringLiteral("ロックデータの状態"),
                     QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。"), folder);
    };
    // The carry-out mark is no hand lock: it protects work on another computer. As a status in
    // 情報, it is taken off by the administrator or the operator who carried the data set out.
    TDataListRec* marked = GetRowRecord(row);
    CarryOutMark mark;
    if (lock != 0 && marked && IsParentKind(PerfectGrid1->Cell(row, colKind).toInt())
        && m_listCtl->CarryOutMarkOf(marked->REC, mark)) {
        // Both ways out of this branch return, so a carry-out mark never reaches the hand lock
        // code below.
        if (fnIsAdminOperator() || mark.loginCode == LoginCodeOfOpNo(sd.OPNO, sd.GROUPID))
            releaseCarryOutMark(row, *marked);
        else
            refuseOthersLock();
        return;
    }
    if (lock != 0) {
        // Only the operator recorded in the status can release the lock. After a refusal lock
        // keeps its value, and the writes below just repeat it.
        if (FInfoRec.STATUS == 3 && FInfoRec.OPCODE == sd.OPNO) {
            lock = 0;
            SetDataStatus(folder, 1);
        } else if (FInfoRec.STATUS == 3) {
            refuseOthersLock();
        }
    } else {
        // The row stores a login code while the status holds the operator number, hence the
        // conversion.
        lock = LoginCodeOfOpNo(sd.OPNO, sd.GROUPID);
        SetDataStatus(folder, 3);
    }
    PerfectGrid1->SetCellPicture(row, colLockPicture, FPictures[lock != 0 ? 1 : 0]);
    PerfectGrid1->SetCell(row, colLock, QString::number(lock));
    if (TDataListRec* rec = GetRowRecord(row)) {
        rec->DATALOCK = lock;
        m_listCtl->UpdateDataListRecord(*rec, 0, true); // a failure is logged and shown there
    }
}

// True means that update steps are pending for the row's version. Without recheck the answer is
// the mark left in the cell by an earlier check; a row with no version text has nothing pending.
bool TDataSentakuBox::CheckRowVersion(int row, bool recheck)
{
    const QString versionText = PerfectGrid1->Cell(row, colVersionText);
    if (versionText.isEmpty())
        return false;
    if (!recheck)
        return PerfectGrid1->Cell(row, colVersionMark) == QLatin1String("1");
    // Rows of one catalogue mostly share their version: the last answer is kept.
    if (versionText != m_checkedVersion) {
        m_checkedVersion = versionText;
        // Only one answer is kept: a run of rows with the same version asks once, but rows
        // alternating between two versions ask each time.
        m_checkedPending = m_dbUpdateBox->HasPendingSteps(1, versionText);
    }
    const bool pending = m_checkedPending;
    PerfectGrid1->SetCell(row, colVersionMark, pending ? QStringLiteral("1") : QStringLiteral("0"));
    return pending;
}

void TDataSentakuBox::ReloadAndLocate(int topRow, const TDataListRec& record)
{
    // Copied first, since the caller's record may lie in FDataList, which ListLoad reads anew.
    const TDataListRec wanted = record;
    ListLoad();
    GridFill(-1);
    if (topRow < 0 || topRow >= kNoRow)
        topRow = 0;
    if (PerfectGrid1->Rows() > 0 && topRow < PerfectGrid1->Rows())
        PerfectGrid1->ScrollToCell(topRow, colNo, QAbstractItemView::PositionAtTop);
    QString folder = wanted.PASNAME;
    // The folder cells show DATAROOT as ~, so the path is brought into that form: with a root of
    // /data, /data/abc becomes ~/abc.
    folder.replace(SystemDef().DATAROOT, QStringLiteral("~"), Qt::CaseInsensitive);
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        const TDataListRec* rec = GetRowRecord(r);
        if (!rec || rec->REC != wanted.REC)
            continue;
        // The record number alone decides when no path is known; otherwise the folder must match
        // too, whatever its case.
        if (!wanted.PASNAME.isEmpty() && PerfectGrid1->Cell(r, colFolder).toUpper() != folder.toUpper())
            continue;
        PerfectGrid1->SetCurrentCell(r, colNo);
        return;
    }
    // The record is no longer listed: the row at the top of the view becomes current, and an empty
    // grid, where rowAt gives -1, is left alone.
    const int first = PerfectGrid1->rowAt(0);
    if (first >= 0)
        PerfectGrid1->SetCurrentCell(first, colNo);
}
