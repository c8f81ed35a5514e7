// Deleting the data set of a row (F5) and adding a distributed data set to a consolidated
// set (F3 on a consolidated row, stand-alone catalogue).
#include "selection/TDataSentakuBox.h"

#include <QApplication>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/GassanReg.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TGassanDataCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/FaultSeam.h"
#include "selection/ConfirmBox.h"
#include "selection/ProgressWindow.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

// BunsanDataAdd compares this with CHILDCOUNT before it asks for consent: with 98 distributed sets
// one more may be made, with 99 the request is refused.
constexpr int kMaxBunsanData = 99;

} // namespace

// The controller is made on first use and kept afterwards, so it still holds the parent of the
// previous call. BunsanDataAdd therefore sets path, record and prepared state again each time.
TGassanDataCtl& TDataSentakuBox::gassanCtl()
{
    if (!FGassanCtl)
        FGassanCtl = std::make_unique<TGassanDataCtl>();
    return *FGassanCtl;
}

// Replaces FMessageLines, which showLinesBox hands to its memo, so this has to run before the box
// is shown. The texts come from the grid cells, so the user agrees to what the row displays.
void TDataSentakuBox::setRowLines(int row, const QString& folderHeading)
{
    FMessageLines = {QStringLiteral("【データ名】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colName), QString(),
                     QStringLiteral("【会計期間】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colKikan), QString(),
                     folderHeading, QStringLiteral("　") + PerfectGrid1->Cell(row, colFolder)};
}

// Judges a row not marked damaged; DataDelete skips it for a marked one. It takes no hold, so a
// true answer can be out of date by the time the user has agreed, and the gate decides again.
bool TDataSentakuBox::deleteAllowed(int row, int index, const TDataListRec& rec, const QString& folder)
{
    const TSystemDef& sd = SystemDef();
    if (!CheckRowDamage(row))
        return false;
    if (!CheckGassanDamage(index, QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。"))) {
        FCopyMode = 0;
        return false;
    }
    if (rec.NETDRIVE == 1 && IsParentKind(rec.GASSAN)) {
        InfoBox({QStringLiteral("共有データの削除は行えません。"),
                  QStringLiteral("[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。")});
        return false;
    }
    // Trailing backslashes and letter case are ignored: "C:\Data\" and "c:\data" count as the same
    // folder. An exact comparison would let the current data set be deleted under another
    // spelling.
    if (fnExcludeBackslash(folder).compare(fnExcludeBackslash(sd.DataDir), Qt::CaseInsensitive) == 0) {
        ShowInfo(FSyoriType == syoriTargetWithKeys ? QStringLiteral("このデータは現在選択中のデータのため削除は行えません。")
                                                   : QStringLiteral("このデータは前回起動データのため削除は行えません。"));
        return false;
    }
    const int status = CheckDataFolder(folder, true, true);
    if (IsServerConnectMode() && status == 2)
        ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"));
    // IsUseData is asked only when the status is 1; any other status refuses the deletion.
    return status == 1 && m_dataInfo->IsUseData(folder);
}

// True means the folders are held. The hold belongs to the gate object, so the caller must keep it
// alive until its work on the folders is finished.
bool TDataSentakuBox::passGate(DataSetGate& gate, const QString& act, const QString& folder, DataSetGate::Target target)
{
    return gateRefusalTold(gate.Take(RunLockKind::Operation, DataSetGate::Row::Take, target), gate, act, folder);
}

// Turns the outcome of a gate into a message and returns true for None alone. It is separate from
// passGate because pasteOnServer gets its refusal from PasteOnServer, which has already tried the
// gate.
bool TDataSentakuBox::gateRefusalTold(DataSetGate::Refusal refusal, const DataSetGate& gate, const QString& act,
                                      const QString& folder)
{
    const QString refused = gate.RefusedFolder();
    switch (refusal) {
    case DataSetGate::Refusal::None:
        return true;
    case DataSetGate::Refusal::UnlistedSet:
        refuseOverUnlistedSet(refused, act);
        break;
    case DataSetGate::Refusal::InUse: // the engine's words on it are in the error log
        // A refused folder other than the one acted on is a distributed set, so the message names
        // it: acting on D:\A with D:\A\01 in use shows the latter. An empty or equal path gets the
        // general message below.
        if (!folder.isEmpty() && !refused.isEmpty()
            && fnExcludeBackslash(refused).compare(fnExcludeBackslash(folder), Qt::CaseInsensitive) != 0) {
            ShowInfo(QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため%1は行えません。\r%2")
                         .arg(act, refused));
            break;
        }
        [[fallthrough]];
    case DataSetGate::Refusal::RowHeld:
        ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため%1は行えません。").arg(act));
        break;
    case DataSetGate::Refusal::Failed:
        fnShowError(QStringLiteral("データの%1を中止しました。データは元のままです。").arg(act), gate.Reason());
        break;
    }
    return false;
}

// The set's own folder comes first, and callers rely on that: mid(1) gives them the distributed
// sets alone. For a consolidated set, catalogue paths and subfolders on disk are joined, so a
// folder known to only one of them is included.
QStringList TDataSentakuBox::setFolders(const TDataListRec& record, const QString& folder)
{
    QStringList folders{folder};
    if (record.GASSAN != kGassanChild && IsConsolidatingKind(record.GASSAN))
        folders << m_listCtl->ChildDataPaths(record.REC) << fnGetSubFolderList(fnExcludeBackslash(folder), false);
    // The first occurrence stays, so the own folder keeps its place: {A, A\01, A\02, A\01} becomes
    // {A, A\01, A\02}.
    folders.removeDuplicates();
    return folders;
}

bool TDataSentakuBox::childFoldersWritable(const TDataListRec& record, const QString& folder)
{
    const QStringList folders = setFolders(record, folder);
    for (const QString& child : folders.mid(1))
        if (!dataFolderWritable(child))
            return false;
    return true;
}

// True also covers a refusal or a cancelled consent; false means that the folder or the catalogue
// row could not be removed. The folder goes before its row, so a failed removal leaves the set
// listed.
bool TDataSentakuBox::DataDelete(bool reportFailure)
{
    const int row = gridRow();
    const TDataListRec* current = GetRowRecord(row);
    if (!current)
        return true;
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    // Taken by value, because the catalogue deletion and the final relocation still need it after
    // the list has changed.
    TDataListRec record = *current;
    const QString folder = GetRowDataPath(row);
    if (!rowFolderAllowed(row) || !dataFolderWritable(folder))
        return true;
    // A row marked damaged skips the checks of a sound set, never the hold: a set someone is
    // examining or mending after such a mark is exactly one that is open.
    const bool damaged = record.DATA_STATUS == 1;
    if (!damaged && !deleteAllowed(row, index, record, folder))
        return true;
    // Its distributed sets go with it: a folder among them that another account may write is
    // refused as F3 refuses making one there.
    if (!childFoldersWritable(record, folder))
        return true;

    setRowLines(row, QStringLiteral("【データフォルダ】"));
    if (showLinesBox(2, QStringLiteral("データの削除"), QStringLiteral("選択したデータを削除します。"),
                     QStringLiteral("データの削除に同意します")) != mrOk)
        return true;

    TDM& d = dm();
    d.AccDatDisconnect(folder, false, false);
    // The set and its distributed sets are held from here to the end of the removal: nobody
    // attaches in between, and one attached now refuses it.
    const bool child = record.GASSAN == kGassanChild;
    DataSetGate gate(*m_listCtl, record.REC, setFolders(record, folder));
    if (!passGate(gate, QStringLiteral("削除"), folder))
        return true;
    // The damage mark is cleared only once the gate is passed, so a refused deletion leaves the
    // row marked.
    record.DATA_STATUS = 0;
    if (TDataListRec* rec = GetRowRecord(row))
        rec->DATA_STATUS = 0;
    // A data set whose folder could not be removed keeps its row (the removal said why).
    if (!d.RmDir(folder, ConnectMode, false))
        return false;
    FaultPoint("delete-removed");
    // For a distributed set, the row's index leads to its consolidated parent, whose count is
    // written again now that the folder is gone. The path is built on a copy, leaving the list
    // entry untouched.
    if (!IsServerConnectMode() && child && index >= 0 && index < int(FDataList.size())
        && IsConsolidatingKind(FDataList[index].GASSAN)) {
        TDataListRec entry = FDataList[index];
        MakeDataPath(entry);
        // its folder is gone
        WriteDistributedSetCount(*m_listCtl, entry.REC, SystemDef().HOSTNAME, fnExcludeBackslash(entry.DATAPATH),
                                 entry.GASSAN);
    }
    // The result is kept, not returned at once: children, gate and grid must be dealt with even
    // when the catalogue deletion fails.
    const bool result = m_listCtl->DeleteDataListRecord(record, true);
    if (IsConsolidatingKind(record.GASSAN))
        ClearChildren(row, true);
    // Released before the list is read again, since through the server a held row is answered
    // without all its details.
    gate.Release();
    DataListRefresh(row);
    if (!result && reportFailure) {
        ShowError(QStringLiteral("データの削除に失敗しました。\r"));
        return false;
    }
    if ((!IsServerConnectMode() && child) || IsServerConnectMode()) {
        ReloadAndLocate(PerfectGrid1->rowAt(0), record);
        PerfectGrid1->viewport()->update();
    }
    return result;
}

void TDataSentakuBox::BunsanDataAdd()
{
    const int row = gridRow();
    if (!GetRowRecord(row))
        return;
    const QString folder = GetRowDataPath(row);
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (index < 0 || index >= int(FDataList.size()) || !IsConsolidatingKind(FDataList[index].GASSAN))
        return;
    if (!dataFolderWritable(folder)) // the distributed sets are made in its folder
        return;
    if (FDataList[index].CHILDCOUNT >= kMaxBunsanData) {
        ShowInfo(QStringLiteral("これ以上の分散データの追加は行えません。(最大%1件)\r").arg(kMaxBunsanData));
        return;
    }
    if (AskMessageBox(QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"), TMsgDlgType::mtConfirmation,
                      TMsgButtons::YesNo) != TMsgResult::Yes)
        return;

    {
        // The inner block ends the progress window's life before show() is called.
        ProgressWindow progress(m_progress, this, QStringLiteral("分散データの追加"), QStringLiteral("分散データの作成中…"));
        TGassanDataCtl& ctl = gassanCtl();
        ctl.SetParentPath(folder);
        ctl.SetParentRec(FDataList[index].REC);
        ctl.SetPrepared(1);
        try {
            if (ctl.MakeBunsanData(QString()))
                WriteDistributedSetCount(*m_listCtl, FDataList[index].REC, SystemDef().HOSTNAME, fnExcludeBackslash(folder),
                                         FDataList[index].GASSAN);
        } catch (const std::exception& e) {
            // The folder numbers are used up: refused before anything was made or counted.
            ShowError(ExceptionText(e));
        }
        // Reached after success, failure and exception alike, so the children in memory follow the
        // catalogue before the grid is refreshed.
        m_listCtl->GetDataListChildRecord(FDataList[index], true);
        DataListRefresh(row);
        dm().AccDatDisconnect(folder, false, false);
        raise();
    }
    show();
}
