// Giving a row its data set or its folder: new data through the new-data wizard module
// (F3 on a free row), freeing a local row from a shared data set (F4, stand-alone) and
// adding a data area row (F4, client-server catalogues).
#include "selection/TDataSentakuBox.h"

#include <QFileInfo>
#include <QPalette>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/EServerFileReach.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/FaultSeam.h"
#include "selection/RoutedDialog.h"
#include "ui/dialogs/TInputDlgBox.h"

namespace {

constexpr int kMaxDataAreas = 2000;

// A name the input filter admits can still climb out of the data place ("." and "..");
// a pasted one can hold any character.
bool isFolderName(const QString& name)
{
    static const QString refused = QStringLiteral("\"*,/:;<>?\\|");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (refused.contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

bool TDataSentakuBox::NewDataCreate()
{
    return EndAtUnreachable([this] { return createNewData(); }, true);
}

bool TDataSentakuBox::createNewData()
{
    const TSystemDef& sd = SystemDef();
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return true;
    const QString folder = GetRowDataPath(row);
    if (CheckDataFolder(folder, false, false) != 1 || !dataFolderWritable(folder))
        return true;
    TDM& d = dm();
    // A data set at rest in the folder (copied in, or its row lost) is not the row's to
    // build over: the new data set would mark it as being made.
    if (d.FExist(JoinPath(folder, DataDbFileName), ConnectMode)) {
        refuseOverUnlistedSet(folder, QStringLiteral("新規作成"));
        return true;
    }
    // The row's lock names this run, so that a run cut while the wizard is up leaves a lock
    // and a folder the next list read frees.
    const int32_t number = rec->REC;
    if (IsServerConnectMode() && !m_listCtl->TakeRunDataLock(number, sd.LOGINCODE, RunLockKind::NewSet)) {
        if (!ConnectionLost)
            ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため新規作成は行えません。"));
        return true;
    }
    FaultPoint("new-data-held");
    // A folder that was there before (moved to another disk and linked back, say) is not this
    // F3's to take away when the wizard says no: only the mark written here goes.
    const bool madeHere = !d.DExist(folder, ConnectMode);
    d.MkDir(folder, ConnectMode);
    TDataInfomationRec creating;
    creating.STATUS = 9;
    creating.OPCODE = sd.OPNO;
    creating.OPERATOR = sd.OPNAME;
    m_dataInfo->WriteIniFile(folder, QStringLiteral("DATASTS"), creating);

    const QString params = QStringLiteral("DataPath=%1\rDataListRec=%2\rPHandle=%3")
                               .arg(folder).arg(rec->REC).arg(quintptr(winId()));
    const int result = StartModuleHook ? StartModuleHook(QStringLiteral("QmKihonWiz"), 1, params) : -1;

    rec = GetRowRecord(row);
    if (rec && result == 1) {
        auto* parent = static_cast<TDataSentakuRec*>(rec);
        const bool isParent = IsParentKind(PerfectGrid1->Cell(row, colKind).toInt());
        m_listCtl->GetDataListRecord(0, *rec, true);
        if (isParent) {
            m_listCtl->GetDataListChildRecord(*parent, true);
            if (parent->NETDRIVE == 1) {
                TDataListRec resolved = *parent;
                MakeDataPath(resolved);
                for (TDataListRec& child : parent->CHILDREN) {
                    child.NETDRIVE = 1;
                    child.PASNAME.replace(resolved.DATAPATH, parent->PASNAME);
                    m_listCtl->UpdateDataListChildRecord(child, 0, true);
                }
            }
        }
        SetDataStatus(folder, 1);
    } else if (rec && result == 2 && rec->NETDRIVE == 0) {
        // The wizard said no.
        if (madeHere)
            d.RmDir(folder, ConnectMode, false); // gate: the folder this F3 made, for a set the wizard declined
        else
            d.FDel(TDataInfomation::IniFileName(folder), ConnectMode, false); // gate: the mark it wrote so
    }
    if (IsServerConnectMode()) {
        m_listCtl->ReleaseRunDataLock(number, sd.LOGINCODE);
        if (rec)
            rec->DATALOCK = 0;
    }
    // A shared data set this operator holds gets the new data on the share at once (and
    // stays held); whatever the wizard answered, its share marks are written again.
    if (GetShareState(0, row) == 2) {
        const int index = PerfectGrid1->Cell(GetParentRow(row), colIndex).toInt();
        if (index >= 0 && index < int(FDataList.size()) && (result != 1 || KyoyuDataHokan(1) >= 1))
            SetShareLock(1, FDataList[size_t(index)]);
    }
    DataListRefresh(row);
    return true;
}

void TDataSentakuBox::refuseOverUnlistedSet(const QString& folder, const QString& act)
{
    TDataInfomationRec found;
    m_dataInfo->ReadDataBaseInfo(folder, found); // a set that cannot be read is named by its folder
    FMessageLines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
                     QStringLiteral("【会社名】"), QStringLiteral("　") + found.SHOUGOU, QString(),
                     QStringLiteral("【会計期間】"), QStringLiteral("　%1～%2").arg(found.KISHU, found.KIMATU)};
    showLinesBox(1, act, QStringLiteral("このフォルダには既に会計データがあるため、%1は行えません。").arg(act), QString());
}

bool TDataSentakuBox::KyoyuDataKaijo()
{
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return true;
    const QString sharedPath = rec->PASNAME;
    const int taken = rec->KYOYULOCK;
    setRowLines(row, QStringLiteral("【共有データフォルダ】"));
    if (showLinesBox(0, QStringLiteral("共有データの割当解除"),
                     QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？"), QString()) != mrOk)
        return true;
    const QString local = GetRowDataPath(row);
    // A working copy that was never taken has no folder here: nothing to remove. One that was
    // is removed under the gate: while this computer holds the shared set, it is the only
    // copy of the work since the take-out, and another program may have it open.
    bool removed = true;
    if (QFileInfo::exists(local)) {
        DataSetGate gate(*m_listCtl, rec->REC, QStringList{local} + fnGetSubFolderList(fnExcludeBackslash(local), false));
        if (!passGate(gate, QStringLiteral("割当解除")))
            return true;
        removed = dm().RmDir(local, ConnectMode, false);
    }
    if (!removed)
        return false;
    rec = GetRowRecord(row);
    if (!rec)
        return true;
    rec->PASNAME = local;
    rec->NETDRIVE = 0;
    rec->KYOYULOCK = 0;
    if (taken == 1)
        m_dataInfo->SetShareStatus(sharedPath, 1);
    DataListRefresh(row);
    return true;
}

bool TDataSentakuBox::DataAreaAdd()
{
    if (FDataList.size() >= size_t(kMaxDataAreas)) {
        ShowWarning(QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(kMaxDataAreas));
        return true;
    }
    if (!FInputBox)
        FInputBox = new TInputDlgBox(this);
    FInputBox->Kind = 0;
    FInputBox->CaptionText = QStringLiteral("データの領域追加");
    FInputBox->Prompt = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    FInputBox->PromptColor = palette().color(QPalette::WindowText);
    FInputBox->Value = QStringLiteral("%1").arg(m_listCtl->GetDataFolderName(1), 4, 10, QLatin1Char('0'));
    FInputBox->MaxLength = 8;
    FInputBox->SetInputFilter(40);
    FInputBox->Hint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    FInputBox->SetupControls(true);
    if (RunRoutedDialog(*FInputBox) != 1)
        return true;
    const QString name = fnAllTrim(FInputBox->Value);
    if (name.isEmpty())
        return true;
    if (!isFolderName(name)) {
        ShowWarning(QStringLiteral("\"%1\"はフォルダ名に使えません。\r").arg(name));
        return true;
    }
    const QString path = JoinPath(FDataPlacePath, name);
    if (m_listCtl->IsDataPathToroku(path)) {
        ShowWarning(QStringLiteral("\"%1\"は既にデータリスト上に作成されています。\r").arg(path));
        return true;
    }
    if (dm().DExist(path, ConnectMode)) {
        ShowWarning(QStringLiteral("\"%1\"に会計データが作成されています。\r").arg(path));
        return true;
    }
    TDataSentakuRec entry;
    m_listCtl->InitDataListRecord(entry, path);
    entry.ENTTEXT.clear();
    entry.PASNAME = path;
    if (m_listCtl->InsertDataListRecord(entry, true)) {
        FDataList.push_back(entry);
        ReloadAndLocate(PerfectGrid1->rowAt(0), entry);
    }
    PerfectGrid1->viewport()->update();
    return true;
}
