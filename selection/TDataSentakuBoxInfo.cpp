// The details of a row, the search buttons and the list refresh that keeps every row true
// to its data folder; the damage checks and the children's housekeeping they share with
// the other operations.
#include "selection/TDataSentakuBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>

#include <exception>

#include "core/AppGlobals.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/SjisText.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/RoutedDialog.h"
#include "selection/TDataListKensakuBox.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "ui/dialogs/TMessageBox2.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

// Told by the row-details and list-update buttons when the grid is disabled, in place of doing
// their work.
const QString msgListBusy = QStringLiteral("データリストが応答状態ではないので処理は行えません。");

} // namespace

// Stand-alone accepts only status 1, the client-server modes accept 1 and 2, and any other connect
// mode accepts nothing. Status 2 therefore passes on a server and stops the same act on a
// stand-alone computer.
bool TDataSentakuBox::IsToleratedStatus(int status)
{
    if (ConnectMode == cmStandAlone)
        return status == 1;
    if (IsServerConnectMode())
        return status == 1 || status == 2;
    return false;
}

// False covers both a damaged row and a check without a verdict, so a caller must stop on false
// without reading it as damage. Only verdict 0 marks the record.
bool TDataSentakuBox::CheckRowDamage(int row)
{
    // 1 sound; below 0 no verdict, the operator told why and the road stops; 0 damaged.
    const int verdict = fnCallExternalCheck(SystemDef().HOSTNAME, GetRowDataPath(row), 0, 0);
    if (verdict > 0)
        return true;
    if (verdict < 0)
        return false;
    // The mark must be set before the refresh: refreshRow sees DATA_STATUS 1, paints the row as
    // damaged and returns without reading or rewriting the data folder.
    if (TDataListRec* rec = GetRowRecord(row))
        rec->DATA_STATUS = 1;
    DataListRefresh(row);
    RefreshKeyCaptions();
    return false;
}

// Answers true when nothing stands in the way, which includes an index outside FDataList and a
// parent that is not of a consolidating kind. The first child with DATA_STATUS 1 shows the message
// box and ends the loop, so several damaged children give one message.
bool TDataSentakuBox::CheckGassanDamage(int index, const QString& firstLine)
{
    if (index < 0 || index >= int(FDataList.size()) || !IsConsolidatingKind(FDataList[index].GASSAN))
        return true;
    for (const TDataListRec& child : FDataList[index].CHILDREN) {
        if (child.DATA_STATUS != 1)
            continue;
        showGassanDamageBox(firstLine);
        return false;
    }
    return true;
}

void TDataSentakuBox::showGassanDamageBox(const QString& firstLine)
{
    TMessageBox2Rec box;
    InitMessageBox2Rec(2, box);
    box.Lines[0].Text = firstLine;
    box.Lines[1].Text = QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
    box.Lines[2].Text = QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
    ShowMessageBox2(box);
}

void TDataSentakuBox::NumberChildren(int row)
{
    // The row may be a child: GetParentRow leads to its parent, whose colIndex cell holds the
    // position in FDataList.
    const int index = PerfectGrid1->Cell(GetParentRow(row), colIndex).toInt();
    if (index >= 0 && index < int(FDataList.size()))
        TDataSentakuListCtl::NumberChildren(FDataList[index]);
}

// With all false, the one child named by the row's colChild cell leaves the parent's list in
// memory. With all true, the parent loses its whole list, and for a consolidating kind the
// children's catalogue records and subfolders are deleted as well.
void TDataSentakuBox::ClearChildren(int row, bool all)
{
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (index < 0 || index >= int(FDataList.size()))
        return;
    TDataSentakuRec& parent = FDataList[index];
    if (!all) {
        TDataSentakuListCtl::RemoveChild(parent, PerfectGrid1->Cell(row, colChild).toInt());
        return;
    }
    // The subfolders are listed under PASNAME. A shared row that is held (NETDRIVE 1, KYOYULOCK 1)
    // also has a working copy at the path MakeDataPath resolves, so the subfolders there join the
    // list; without them the local children would stay on disk.
    QStringList subs;
    if (IsConsolidatingKind(parent.GASSAN)) {
        subs = fnGetSubFolderList(fnExcludeBackslash(parent.PASNAME), false);
        if (parent.NETDRIVE == 1 && parent.KYOYULOCK == 1) {
            TDataListRec resolved = parent;
            MakeDataPath(resolved);
            subs << fnGetSubFolderList(resolved.DATAPATH, false);
        }
    }
    // A copy, because the parent's own list is emptied before the loop below deletes the catalogue
    // records from it.
    const TDataListArray children = parent.CHILDREN;
    parent.CHILDCOUNT = 0;
    parent.CHILDREN.clear();
    if (!IsConsolidatingKind(parent.GASSAN))
        return;
    for (const TDataListRec& child : children)
        m_listCtl->DeleteDataListChildRecord(child, true);
    for (const QString& sub : std::as_const(subs))
        // gate: its callers (F5, F7 of another company's backup) hold these folders through the
        // act's gate, which shut them down: one another program had open refused the act
        dm().RmDir(sub, ConnectMode, false);
}

// With clear true the record becomes a free row that keeps its number, path and share flag. With
// clear false it is filled from FInfoRec, which the caller must have read for this row's folder
// beforehand, while the row number and a name given by the operator survive.
void TDataSentakuBox::RowRecordFromInfo(TDataListRec& rec, bool clear)
{
    const TSystemDef& sd = SystemDef();
    if (clear) {
        const int32_t number = rec.REC, netDrive = rec.NETDRIVE;
        // The number, share flag and path are taken out first because InitDataListRecord resets
        // the record they live in.
        const QString pasName = rec.PASNAME;
        m_listCtl->InitDataListRecord(rec, pasName);
        rec.REC = number;
        rec.NETDRIVE = netDrive;
        if (netDrive == 1) {
            rec.ENTTEXT = kFreeAreaText;
            rec.KYOYULOCK = 1;
        }
        rec.DISPNAME = rec.ENTTEXT;
        return;
    }
    const int32_t rowNo = rec.ROWNO;
    const QString name = rec.ENTTEXT;
    const int32_t kyoyuLock = rec.KYOYULOCK;
    m_listCtl->SetDataListRecFromInfo(FInfoRec, rec);
    rec.ROWNO = rowNo;
    // The row counts as held when the information file shows share status 2 under this operator's
    // own number. Otherwise the lock it had before the fill is put back, so a fill never clears
    // it.
    rec.KYOYULOCK = FInfoRec.SHARE_STATUS == 2 && FInfoRec.SHARE_OPCODE == sd.OPNO ? 1 : kyoyuLock;
    // A name already in the list wins over the company name from the data. On a shared row the
    // free-area text does not count as a name: a shared row cleared earlier carries kFreeAreaText,
    // so when its data set returns it takes SHOUGOU instead.
    const bool keepName = rec.NETDRIVE != 0 ? !name.isEmpty() && !IsFreeAreaName(name) : !name.isEmpty();
    rec.ENTTEXT = keepName ? name : rec.SHOUGOU;
    rec.DISPNAME = rec.ENTTEXT;
}

// Throws when the path is blank, before anything reaches the catalogue, so callers need a try
// block. A row number above 0 or the child kind sends the record to the children's table; a parent
// has neither and goes to the main one.
bool TDataSentakuBox::RowUpdate(const TDataListRec& rec)
{
    if (fnAllTrim(rec.PASNAME).isEmpty())
        throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    return rec.ROWNO > 0 || rec.GASSAN == kGassanChild ? m_listCtl->UpdateDataListChildRecord(rec, 0, true)
                                                       : m_listCtl->UpdateDataListRecord(rec, 0, true);
}

void TDataSentakuBox::btnDataInfoClick()
{
    if (!PerfectGrid1->isEnabled()) {
        ShowInfo(msgListBusy);
        return;
    }
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    // The path is taken before the damage check, which can refresh the row and redraw the grid.
    const QString folder = GetRowDataPath(row);
    if ((!IsZeroDate(rec->KISHU) || !IsZeroDate(rec->KIMATU)) && rec->DATA_STATUS != 1)
        CheckRowDamage(row);
    // Fetched again because CheckRowDamage may have refreshed the list, and the earlier pointer
    // cannot be relied on after that.
    rec = GetRowRecord(row);
    if (!rec)
        return;
    if (!m_syosaiBox)
        m_syosaiBox = std::make_unique<TDataSyosaiInfoBox>(this);
    TDataSyosaiInfoBox& box = *m_syosaiBox;
    box.ServerMode = 0;
    box.ListRow = rec;
    box.DataFolder = folder; // the host's paths keep their case
    box.DataPlace = FDataPlace;
    box.UpdateLock = uint8_t(rec->UPDATE_LOCK);
    box.ListName = rec->ENTTEXT;
    box.ReadOnly = GetShareState(0, row) == 1 ? 1 : 0;
    box.Setup(1);
    if (box.ShowModal() == 1) {
        if (IsToleratedStatus(CheckDataFolder(folder, true, false))) {
            // Starts from the whole of FInfoRec and replaces just the name and the update lock, so
            // the other details are written back as they were read.
            TDataInfomationRec info = FInfoRec;
            info.DATALISTNAME = box.ListName;
            info.UPDATE_LOCK = box.UpdateLock;
            m_dataInfo->UpdateDataInfomation(SystemDef().HOSTNAME, folder, info);
            rec->ENTTEXT = rec->DISPNAME = info.DATALISTNAME;
            rec->UPDATE_LOCK = box.UpdateLock;
            NumberChildren(row);
            PerfectGrid1->SetCell(row, colName, rec->DISPNAME);
            PerfectGrid1->SetCell(row, colUpdateLock, QString::number(rec->UPDATE_LOCK));
            m_dataInfo->WriteIniValue(folder, QStringLiteral("DATAINFO"), false, rec->ENTTEXT, QStringLiteral("DATALISTNAME"));
            m_dataInfo->WriteIniValue(folder, QStringLiteral("DATASTS"), false, QString::number(rec->UPDATE_LOCK),
                                      QStringLiteral("UPDATE_LOCK"));
            // A shared data set's name and lock also go to the shared catalogue and the
            // shared copy's information file, so the shared list shows them.
            if (rec->NETDRIVE == 1)
                writeServerRow(*rec);
        }
        // Clearing the status stands outside the folder check above, so it is carried out even
        // when the name and lock were not saved.
        if (box.ClearStatus == 1) {
            SetDataStatus(folder, 1);
            // A carry-out mark stays: only its own confirmation (the 鍵 cell) takes it off.
            if (lockPicture(*rec) != 3) {
                rec->DATALOCK = 0;
                PerfectGrid1->SetCellPicture(row, colLockPicture, FPictures[0]);
                PerfectGrid1->SetCell(row, colLock, QStringLiteral("0"));
            }
        }
        // A failed catalogue write is shown and the road goes on, so the version check and the
        // colours still follow what the cells now hold.
        try {
            RowUpdate(*rec);
        } catch (const std::exception& e) {
            fnShowError(ExceptionText(e), QString());
        }
        CheckRowVersion(row, true);
        colourRow(row, true);
    }
    // Looked at whatever way the box was closed. The damage mark has to go first, in the record
    // and in the cell, since refreshRow does no more than repaint a row whose DATA_STATUS is 1.
    if (box.Rebuilt == 1) {
        rec->DATA_STATUS = 0;
        PerfectGrid1->SetCell(row, colStatus, QStringLiteral("0"));
        DataListRefresh(row);
        PerfectGrid1->SetCurrentCell(row, colNo);
    }
    RefreshKeyCaptions();
}

void TDataSentakuBox::btnSearchClick(bool cancel)
{
    if (cancel) {
        // Only the active conditions are reset. FSavedJyoken keeps the last search, so the dialog
        // opens with it next time.
        m_kensakuBox->Table().ResetRecord(FJyoken);
        ListLoad();
        GridFill(-1);
        btnSearchCancel->setEnabled(false);
    } else {
        m_kensakuBox->Rec = FSavedJyoken;
        m_kensakuBox->Setup(0);
        if (RunRoutedDialog(*m_kensakuBox) == 1) {
            // The sort column and direction come from the saved conditions, not from the dialog's
            // record, before that record replaces them.
            m_kensakuBox->Rec.SORTCOL = FSavedJyoken.SORTCOL;
            m_kensakuBox->Rec.SORTTYPE = FSavedJyoken.SORTTYPE;
            FSavedJyoken = m_kensakuBox->Rec;
            m_kensakuBox->Table().ListType = 0;
            m_kensakuBox->Table().UpdateRecord(FSavedJyoken);
            FJyoken = FSavedJyoken;
            // ListLoad has to run before GridFill, because it rebuilds FDispList, the filtered
            // positions that GridFill draws from.
            ListLoad();
            GridFill(-1);
            btnSearchCancel->setEnabled(true);
        }
    }
    RefreshKeyCaptions();
}

void TDataSentakuBox::btnListUpdateClick()
{
    if (!PerfectGrid1->isEnabled()) {
        ShowInfo(msgListBusy);
        return;
    }
    if (AskMessageBox(QStringLiteral("データリストの更新をおこないます。\rよろしいですか？"), TMsgDlgType::mtConfirmation,
                      TMsgButtons::YesNo) != TMsgResult::Yes)
        return;
    TxAnimeProgressDialog progress;
    progress.SetCaption(QStringLiteral("更新中"));
    progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
    progress.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(true);
    progress.Show(this);
    // refreshWholeList reads this pointer for its label texts and the cancel button. It points to
    // a local dialog, so it is set back to null before the dialog goes out of scope.
    m_progress = &progress;
    DataListRefresh(-1);
    m_progress = nullptr;
    raise();
    progress.Close();
    show();
    RefreshKeyCaptions();
}

// Row -1 stands for the whole list. An unreachable server folder is told here for a single row;
// the whole list catches it itself, so that it can end its loop.
void TDataSentakuBox::DataListRefresh(int row)
{
    if (row == -1) {
        refreshWholeList();
        return;
    }
    try {
        refreshRow(row);
    } catch (const EServerFileReach& e) {
        e.Tell(); // the row stays as it was
    }
}

void TDataSentakuBox::refreshRow(int row)
{
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    if (rec->DATA_STATUS == 1) {
        PerfectGrid1->SetCell(row, colStatus, QStringLiteral("1"));
        colourRow(row, row == gridRow());
        return;
    }
    // A child row refreshes its own record, but the rescan and the redraw work on its parent, so
    // listRow and dispIndex point there. Other kinds are left alone.
    const int kind = PerfectGrid1->Cell(row, colKind).toInt();
    int listRow = row;
    if (kind == kGassanChild)
        listRow = GetParentRow(row);
    else if (!IsParentKind(kind))
        return;
    const int dispIndex = GetDispIndex(listRow);
    const QString folder = GetRowDataPath(row);
    const QString file = JoinPath(folder, DataDbFileName);
    const bool named = !PerfectGrid1->Cell(row, colName).isEmpty();
    bool childRemoved = false;
    try {
        // On a server the refresh reads the information file alone: the database is not opened and
        // the child folders are not scanned.
        if (IsServerConnectMode()) {
            if (dm().FExist(file, ConnectMode)) {
                m_dataInfo->ReadDataInfo(folder, FInfoRec);
                RowRecordFromInfo(*rec, false);
            } else if (named) {
                // The database is gone but the list still shows a name, so the row is cleared. A
                // row without a name is already free and returns below with nothing written.
                RowRecordFromInfo(*rec, true);
            } else {
                return;
            }
            RowUpdate(*rec);
        } else if (!dm().FExist(file, ConnectMode)) {
            // The database went away outside the program: the row becomes free and the
            // information file it left behind goes too, unless it tells of a new data set
            // being made (status 9): a wizard that could not start leaves that mark.
            const QString iniFile = TDataInfomation::IniFileName(folder);
            TDataInfomationRec left;
            if (rec->NETDRIVE == 0 && QFileInfo::exists(iniFile)
                && !(m_dataInfo->ReadDataInfo(folder, left) && left.STATUS == 9))
                // gate: the information file of a free row, no data set
                dm().FDel(iniFile, ConnectMode, false);
            // A parent loses its children in the catalogue and in memory, then is stored as a free
            // row. A child is taken out of its parent's list, after which rec must not be used, as
            // it may point to the removed entry.
            if (named && IsParentKind(kind)) {
                auto* parent = static_cast<TDataSentakuRec*>(rec);
                for (const TDataListRec& child : parent->CHILDREN)
                    m_listCtl->DeleteDataListChildRecord(child, true);
                parent->CHILDCOUNT = 0;
                parent->CHILDREN.clear();
                RowRecordFromInfo(*rec, true);
                RowUpdate(*rec);
            } else if (named) {
                ClearChildren(row, false);
                childRemoved = true;
            }
        } else if (!fnIsSafeDirectory(folder)) {
            // A folder that leads out of the data root (a link planted in the catalogue's
            // place) holds no data set of ours: nothing is written into it, the row stays.
            ShowInfo(QStringLiteral("データフォルダ「%1」はデータの保存場所の外にあるため、更新しません。").arg(folder));
        } else {
            // The file is read first and the database second into the same FInfoRec, so what the
            // database supplies takes precedence. The result goes back to the information file,
            // then to the record, and the children are scanned last because they copy values from
            // the parent.
            m_dataInfo->ReadDataInfo(folder, FInfoRec);
            if (m_dataInfo->ReadDataBaseInfo(folder, FInfoRec)) {
                m_dataInfo->WriteIniValue(folder, QStringLiteral("DATASTS"), false, QString::number(FInfoRec.UPDATE_LOCK),
                                          QStringLiteral("UPDATE_LOCK"));
                m_dataInfo->WriteIniFile(folder, QStringLiteral("DATAINFO"), FInfoRec);
                RowRecordFromInfo(*rec, false);
                RowUpdate(*rec);
                ScanChildFolders(listRow);
            } else if (SystemDef().HASON == 1) {
                // The mark is made in memory; the GridFill below brings it to the grid.
                rec->DATA_STATUS = 1;
            }
        }
    } catch (const EServerFileReach&) {
        // Passed on so that the caller decides: a single refresh tells it, the whole list tells it
        // once and stops. It is caught ahead of the general handler, which would show it and carry
        // on.
        throw; // the row's folder could not be seen: nothing of the row changed
    } catch (const std::exception& e) {
        fnShowError(ExceptionText(e), QString());
    }
    if (dispIndex >= 0 && dispIndex < int(FDispList.size()))
        GridFill(dispIndex);
    // After a child was removed, this row number may belong to another row, so the shared
    // catalogue is not updated from it.
    if (ConnectMode == cmStandAlone && !childRemoved)
        updateServerRowOf(row);
}

// On a server the catalogue is renumbered and reloaded first; then, in every mode, the rows are
// refreshed one by one. A failed reload is logged or shown and does not keep the row loop from
// running.
void TDataSentakuBox::refreshWholeList()
{
    const QString message = QStringLiteral("データリストの更新に失敗しました。");
    if (IsServerConnectMode()) {
        if (m_progress)
            m_progress->SetInfoLabel(QStringLiteral("データリストの更新中…"));
        try {
            const TDataListRec* current = GetRowRecord(gridRow());
            // Copied by value, since the reload replaces FDataList and a pointer into it would no
            // longer hold. Without a current row the first record serves, and an empty list gives
            // a blank one.
            const TDataListRec record = current ? *current : FDataList.empty() ? TDataListRec() : FDataList[0];
            m_listCtl->RenumberDataList();
            ReloadAndLocate(PerfectGrid1->rowAt(0), record);
        } catch (const FbError& e) {
            FbErrorLog(e, QStringLiteral("TDataSentakuBox.DataListRefresh"), message);
        } catch (const std::exception& e) {
            fnShowError(message, ExceptionText(e));
        }
    }
    try {
        // Rows() is asked anew on each turn because a refresh can add or remove child rows.
        // Cancelling takes effect between two rows, and rows already refreshed stay so.
        for (int i = 0; i < PerfectGrid1->Rows() && !(m_progress && m_progress->Cancelled()); ++i) {
            if (m_progress)
                m_progress->SetInfoLabel(QStringLiteral("データリスト（%1行目）の更新中…").arg(i + 1));
            refreshRow(i);
            // wait: only the whole list's refresh comes here, under its progress window's WaitModality
            QCoreApplication::processEvents();
        }
    } catch (const EServerFileReach& e) {
        // Told once: the rows after it are left as they are, each would meet the same.
        e.Tell();
    }
}

// Rebuilds a parent's children from the subfolders on disk: the old records go, then each folder
// holding a database gets a new one. The row must be local, or shared and held; a shared row that
// is not held is left untouched.
void TDataSentakuBox::ScanChildFolders(int row)
{
    TDataListRec* found = GetRowRecord(row);
    if (!found || !IsParentKind(PerfectGrid1->Cell(row, colKind).toInt()))
        return;
    auto& rec = *static_cast<TDataSentakuRec*>(found);
    if (rec.NETDRIVE != 0 && !(rec.NETDRIVE == 1 && rec.KYOYULOCK == 1))
        return;
    for (const TDataListRec& child : rec.CHILDREN) {
        // One damaged child stops the rescan before anything is deleted, so its mark is not lost;
        // the parent's row turns red instead.
        if (child.DATA_STATUS == 1) {
            PerfectGrid1->SetRowBackColor(row, QColor(Qt::red));
            return;
        }
    }
    for (const TDataListRec& child : rec.CHILDREN)
        m_listCtl->DeleteDataListChildRecord(child, true);
    rec.CHILDREN.clear();
    rec.CHILDCOUNT = 0;
    if (!IsConsolidatingKind(rec.GASSAN))
        return;
    TDataListRec resolved = rec;
    MakeDataPath(resolved);
    FChildFolders = fnGetSubFolderList(resolved.DATAPATH, true);
    for (int i = 0; i < FChildFolders.size(); ++i) {
        const QString folder = JoinPath(resolved.DATAPATH, FChildFolders[i]);
        if (!dm().FExist(JoinPath(folder, DataDbFileName), ConnectMode))
            continue;
        TDataListRec child;
        // The child's catalogue path hangs under the parent's PASNAME, while its files are read
        // under the resolved DATAPATH. For a held shared row the two can differ.
        m_listCtl->InitDataListRecord(child, JoinPath(fnExcludeBackslash(rec.PASNAME), FChildFolders[i]));
        child.REC = rec.REC;
        // The number follows the folder's place in the list, not the count of children found. With
        // three folders of which the second has no database, the children get 1 and 3 and
        // CHILDCOUNT becomes 2.
        child.ROWNO = i + 1;
        child.NETDRIVE = rec.NETDRIVE;
        child.KYOYULOCK = rec.KYOYULOCK;
        child.GASSAN = kGassanChild;
        TDataInfomationRec info;
        m_dataInfo->ReadDataInfo(folder, info);
        if (m_dataInfo->ReadDataBaseInfo(folder, info)) {
            m_listCtl->SetDataListRecFromInfo(info, child);
            m_dataInfo->WriteIniValue(folder, QStringLiteral("DATASTS"), false, QString::number(info.UPDATE_LOCK),
                                      QStringLiteral("UPDATE_LOCK"));
            m_dataInfo->WriteIniFile(folder, QStringLiteral("DATAINFO"), info);
        } else {
            // The database could not be read, so the child is filled from its information file. If
            // that gives no name either, a placeholder name and the parent's company, period and
            // version stand in, and the child is marked damaged but still listed.
            m_listCtl->SetDataListRecFromInfo(info, child);
            if (child.ENTTEXT.isEmpty()) {
                child.ENTTEXT = QStringLiteral("破損データ");
                child.SHOUGOU = rec.SHOUGOU;
                child.NENDO = rec.NENDO;
                child.KIKANTEXT = rec.KIKANTEXT;
                child.KISHU = rec.KISHU;
                child.KIMATU = rec.KIMATU;
                child.DATATYPE = rec.DATATYPE;
                child.CODETYPE = rec.CODETYPE;
                child.TANTOU = rec.TANTOU;
                child.VER_MAJOR = rec.VER_MAJOR;
                child.VER_MINOR1 = rec.VER_MINOR1;
                child.VER_MINOR2 = rec.VER_MINOR2;
                child.VER_TEXT = rec.VER_TEXT;
                child.DISPNAME = rec.ENTTEXT;
            }
            child.DATA_STATUS = 1;
        }
        // Set again because the fill from the information record may have overwritten the number
        // and the kind given above.
        child.ROWNO = i + 1;
        child.GASSAN = kGassanChild;
        m_listCtl->UpdateDataListChildRecord(child, 0, true);
        rec.CHILDREN.push_back(child);
    }
    rec.CHILDCOUNT = int32_t(rec.CHILDREN.size());
}
