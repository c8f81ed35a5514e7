// Copying a data set onto another row (F2 twice: copy, then paste) and the consistency
// checks the paste and the restore share.
#include "selection/TDataSentakuBox.h"

#include <QFileInfo>

#include <exception>
#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/DataSetFolderCheck.h"
#include "core/DateText.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/GassanReg.h"
#include "core/MessageHook.h"
#include "core/ServerPaste.h"
#include "core/ServerRowWork.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "core/TBackupRestoreThread.h"
#include "selection/ConfirmBox.h"
#include "selection/DataFileCopy.h"
#include "selection/DataMatchLines.h"
#include "core/DataFolderReplace.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

// Consolidation kinds that may not receive the source's kind when the target holds data.
bool forbiddenPattern(int source, int target)
{
    const bool consolidatedTarget = target == 1 || target == 2;
    return ((source == 0 || source == 10) && consolidatedTarget) || (source == 1 && target == 2)
        || (source == 2 && target == 1);
}

// Closes the accounting connection when it is open on a database inside the folder, so
// that its file is never copied while attached.
void detach(const QString& folder)
{
    TDM& d = dm();
    if (d.IBDatabaseDAT.Connected() && fnIncludeBackslash(d.IBDatabaseDAT.FilePath()).startsWith(fnIncludeBackslash(folder)))
        d.AccDatDisconnect(folder, false, false);
}

} // namespace

int TDataSentakuBox::showLinesBox(int kind, const QString& caption, const QString& message, const QString& agree)
{
    FMessageBox->Kind = kind;
    FMessageBox->CaptionText = caption;
    FMessageBox->Message = message;
    FMessageBox->MessageColor = BgrToColor(255);
    FMessageBox->SetMemoLines(FMessageLines);
    FMessageBox->AgreeCaption = agree;
    FMessageBox->SetupControls(true);
    return FMessageBox->ShowModal();
}

void TDataSentakuBox::hideProgress()
{
    if (m_progress && m_progress->Handle())
        m_progress->Close();
}

void TDataSentakuBox::showProgressAgain()
{
    if (m_progress && !m_progress->Handle())
        m_progress->Show(this);
}

bool TDataSentakuBox::DataCopyPaste()
{
    try {
        return FCopyMode == 1 ? copyStep() : pasteStep();
    } catch (const EServerFileReach& e) {
        // Met before anything was copied: no source is held, and a held one is free again.
        e.Tell();
        if (FCopyMode == 1)
            FCopyMode = 0;
        else
            SetDataStatus(FCopySrcPath, 1);
        return false;
    }
}

bool TDataSentakuBox::copyStep()
{
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return true;
    // A folder or database that is not the row's own would copy another data set's live
    // file without asking whether it is in use: refused as the destructive operations are.
    const QString folder = GetRowDataPath(row);
    if (!rowFolderAllowed(row) || !dataFolderWritable(folder)) {
        FCopyMode = 0;
        return true;
    }
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (!CheckRowDamage(row)
        || !CheckGassanDamage(index, QStringLiteral("合算・分散データに破損したデータが存在するため、データのコピーを中止します。"))) {
        FCopyMode = 0;
        return true;
    }
    const int status = CheckDataFolder(folder, true, true);
    if (!IsToleratedStatus(status)) {
        FCopyMode = 0;
        DataListRefresh(row);
        return true;
    }
    if (!m_dataInfo->IsUseData(folder)
        || (IsServerConnectMode() && status == 2 && !ConfirmBox({QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？")}))) {
        FCopyMode = 0;
        return true;
    }
    rec = GetRowRecord(row);
    FCopySrcPath = folder;
    FCopySrcRec = *rec;
    const QString name = fnAllTrim(fnLeftFix(rec->ENTTEXT + QStringLiteral("～コピー"), 40));
    FCopySrcRec.ENTTEXT = FCopySrcRec.DISPNAME = name;
    m_copySrcIndex = index;
    SetDataStatus(folder, 6);
    return true;
}

bool TDataSentakuBox::pasteStep()
{
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return true;
    const QString target = GetRowDataPath(row);
    const auto endSilently = [this] {
        SetDataStatus(FCopySrcPath, 1);
        return true;
    };
    // Judged first: another row listing the source's folder is refused, not taken for
    // the source row itself.
    if (!rowFolderAllowed(row) || !dataFolderWritable(target))
        return endSilently();
    // The source is judged again on the disk: its folder or database may have become
    // another's name since the copy step.
    if (ConnectMode == cmStandAlone) {
        const DataSetFolderFault fault = QFileInfo(fnExcludeBackslash(FCopySrcPath)).isSymLink()
            ? DataSetFolderFault::Link
            : IsOwnDatabaseFile(JoinPath(FCopySrcPath, DataDbFileName)) ? DataSetFolderFault::None
                                                                        : DataSetFolderFault::ForeignDatabase;
        if (fault != DataSetFolderFault::None) {
            ShowInfo(DataSetFolderRefusal(fault, FCopySrcPath));
            return endSilently();
        }
    }
    if (target == FCopySrcPath)
        return endSilently();
    if (FCopySrcRec.GASSAN == kGassanChild && FCopySrcRec.REC == rec->REC) {
        ShowInfo(QStringLiteral("同ブロックの分散入力データからの貼り付けは行えません。\r"));
        return endSilently();
    }
    // A lock a cut paste left on the target is freed before the target is judged.
    if (clearEndedRowRuns())
        DataListRefresh(row);
    const int status = CheckDataFolder(target, false, true);
    const bool damaged = status == 10;
    if (damaged) {
        detach(target);
    } else if (status == 1) {
        if (!m_dataInfo->IsUseData(target))
            return endSilently();
    } else {
        if (IsServerConnectMode() && status == 2)
            ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"));
        return endSilently();
    }

    TxAnimeProgressDialog progress;
    progress.SetCaption(QStringLiteral("コピー中"));
    progress.SetInfoLabel(QStringLiteral("データのコピー中…"));
    progress.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(false);
    progress.Show(this);
    m_progress = &progress;
    bool result = true;
    QString failure;
    try {
        TDataInfomationRec source;
        m_dataInfo->ReadDataInfo(FCopySrcPath, source);
        const bool ok = damaged
            ? ConfirmBox({QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。"),
                       QStringLiteral("よろしいですか？")})
            : CheckGassanPattern(QStringLiteral("貼り付け"), source, target);
        if (ok) {
            showProgressAgain();
            // Each marks the target as being pasted into once it holds it, and finishes it.
            result = IsServerConnectMode() ? pasteOnServer(row, target) : pasteHere(row, target);
        }
    } catch (const std::exception& e) {
        result = false;
        failure = ExceptionText(e);
    }
    m_progress = nullptr;
    progress.Close();
    SetDataStatus(FCopySrcPath, 1);
    show();
    raise();
    if (!failure.isEmpty())
        fnShowError(failure, QString());
    return result;
}

bool TDataSentakuBox::pasteHere(int row, const QString& target)
{
    const int kind = PerfectGrid1->Cell(row, colKind).toInt();
    detach(FCopySrcPath);
    detach(target);
    // Compared in canonical form: a link or ".." in either text must not hide the nesting.
    const QString source = CanonicalPath(FCopySrcPath), into = CanonicalPath(target);
    if (kind != kGassanChild && (into == source || into.startsWith(fnIncludeBackslash(source))))
        throw std::runtime_error("貼付先にコピー元のパスが含まれています。処理を中断します。");
    // The target and a consolidated target's distributed sets are held to the end of the copy:
    // one another program has open refuses it, named, as does a free row's folder that holds a
    // set nobody listed, and nobody attaches meanwhile. A refused paste changes nothing.
    const TDataListRec* held = GetRowRecord(row);
    if (!held)
        return false;
    bool copied = false;
    {
        DataSetGate gate(*m_listCtl, held->REC, setFolders(*held, target));
        if (!passGate(gate, QStringLiteral("貼り付け"), target, DataSetGate::Target::RowsFolder))
            return false;
        SetDataStatus(target, 7);
        copied = copyHeld(row, target, kind);
    }
    finishPaste(row, target, copied);
    return copied;
}

bool TDataSentakuBox::copyHeld(int row, const QString& target, int kind)
{
    if (kind == kGassanChild)
        // gate: pasteHere holds the target
        return CopyDataFile(JoinPath(FCopySrcPath, DataDbFileName), JoinPath(target, DataDbFileName), ConnectMode);
    // The copy is built beside the target and swapped in whole (its files the company's data,
    // owner-only whatever the umask): a copy that breaks off
    // leaves the target as it was. The copy says it is being pasted into by this run, and
    // the swap is marked until the catalogue row follows it: a run cut anywhere between
    // leaves the next list read a data set to free and a row to bring to its folder.
    // gate: pasteHere holds the target and its distributed sets
    DataFolderReplace replace(target);
    if (!replace.IsValid() || !fnCopyDirectory(JoinPath(FCopySrcPath, QStringLiteral("*")), replace.StagingPath(), true)
        || !m_dataInfo->WriteDataStatus(replace.StagingPath(), 7) || !replace.MarkCatalogueToFollow()
        || !replace.Commit())
        return false;
    // The old children went with the old folder; their catalogue rows go now.
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (IsConsolidatingKind(kind) && index >= 0 && index < int(FDataList.size())) {
        TDataSentakuRec& entry = FDataList[index];
        for (const TDataListRec& child : entry.CHILDREN)
            m_listCtl->DeleteDataListChildRecord(child, true);
        entry.CHILDREN.clear();
        entry.CHILDCOUNT = 0;
    }
    return true;
}

bool TDataSentakuBox::pasteOnServer(int row, const QString& target)
{
    const TDataListRec* rec = GetRowRecord(row);
    if (m_progress)
        m_progress->SetInfoLabel(QStringLiteral("データをコピー中…"));
    if (!rec)
        return false;
    const int32_t loginCode = SystemDef().LOGINCODE;
    const QString act = QStringLiteral("貼り付け");
    // The row written while the paste holds it keeps the hold's lock; the release frees it.
    // A consolidated target's distributed sets are held with it.
    const ServerPasteResult result = PasteOnServer(
        *m_listCtl, rec->REC, FCopySrcPath, target, setFolders(*rec, target).mid(1),
        [&](bool copied) {
            if (TDataListRec* held = GetRowRecord(row))
                held->DATALOCK = loginCode;
            finishPaste(row, target, copied);
        },
        [&](DataSetGate::Refusal refusal, const DataSetGate& gate) {
            hideProgress();
            gateRefusalTold(refusal, gate, act, target);
        });
    if (TDataListRec* freed = GetRowRecord(row))
        freed->DATALOCK = 0;
    // The row was written while held (a cut run's hold still says what it left); it is read
    // again once free: the catalogue answers for a held row without its data set's year,
    // period, code and version. A refused paste wrote nothing.
    if (result == ServerPasteResult::Held || result == ServerPasteResult::InUse) {
        // Held: taken by another run since the row was judged, whose state box names the
        // holder. InUse: a program attached to the target since then, told as the gate tells it.
        hideProgress();
        if (result == ServerPasteResult::InUse || CheckDataFolder(target, false, true) == 1)
            ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため%1は行えません。").arg(act));
    }
    if (result != ServerPasteResult::Refused) {
        DataListRefresh(row);
        PerfectGrid1->SetCurrentCell(row, colNo);
    }
    return result == ServerPasteResult::Copied;
}

bool TDataSentakuBox::clearEndedRowRuns()
{
    std::vector<int32_t> stillOut;
    int newSets = 0;
    const int freed = ClearEndedRowRuns(*m_listCtl, &stillOut, &newSets);
    if (freed > 0)
        ShowInfo(QStringLiteral("中断された貼り付けまたは復元のデータロックを解除しました。"));
    if (newSets > 0)
        ShowInfo(QStringLiteral("中断された新規データ作成のデータロックを解除しました。"));
    if (!stillOut.empty())
        tellStillCarriedOut();
    // A cut take-out's or store-back's row is told by the list read that settles it.
    return freed > 0 || newSets > 0 || !stillOut.empty() || m_listCtl->CutShareSwapsNoted();
}

void TDataSentakuBox::finishPaste(int row, const QString& target, bool copied)
{
    SetDataStatus(target, 1);
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    if (copied) {
        AdjustGassanKind(row);
        TDataInfomationRec info;
        if (m_dataInfo->ReadDataBaseInfo(target, info)) {
            info.DATALISTNAME = FCopySrcRec.ENTTEXT;
            info.UPDATE_LOCK = FCopySrcRec.UPDATE_LOCK;
            m_dataInfo->UpdateDataInfomation(SystemDef().HOSTNAME, target, info);
            m_dataInfo->WriteIniFile(target, QStringLiteral("DATAINFO"), info);
            takeDataSetInfo(row, *rec, info);
            CopyChildren(row);
            // Counted once the children are in the catalogue and their folders.
            if (IsConsolidatingKind(rec->GASSAN) && ConnectMode == cmStandAlone)
                WriteDistributedSetCount(*m_listCtl, rec->REC, SystemDef().HOSTNAME, target, rec->GASSAN);
        } else {
            rec->DATA_STATUS = 1;
        }
    }
    DataListRefresh(row);
    DataFolderReplace::CatalogueWritten(target);
    PerfectGrid1->SetCurrentCell(row, colNo);
}

void TDataSentakuBox::takeDataSetInfo(int row, TDataListRec& rec, const TDataInfomationRec& info)
{
    rec.DATACODE = info.CODE;
    rec.ENTTEXT = rec.DISPNAME = info.DATALISTNAME;
    rec.UPDATE_LOCK = info.UPDATE_LOCK;
    rec.GASSAN = info.GASSANKBN;
    rec.DATA_STATUS = 0;
    PerfectGrid1->SetCell(row, colCode, rec.DATACODE);
    PerfectGrid1->SetCell(row, colName, rec.DISPNAME);
    PerfectGrid1->SetCell(row, colUpdateLock, QString::number(rec.UPDATE_LOCK));
    PerfectGrid1->SetCell(row, colKind, QString::number(rec.GASSAN));
    PerfectGrid1->SetCell(row, colStatus, QStringLiteral("0"));
}

bool TDataSentakuBox::CheckGassanPattern(const QString& word, const TDataInfomationRec& source, const QString& targetFolder)
{
    FMessageLines.clear();
    if (targetFolder.isEmpty()) {
        ShowWarning(word + QStringLiteral("先のデータパスが不正です。\r"));
        return false;
    }
    TDM& d = dm();
    bool result = true;
    if (!d.DExist(targetFolder, ConnectMode)) {
        d.MkDir(targetFolder, ConnectMode);
    } else if (d.FExist(JoinPath(targetFolder, DataDbFileName), ConnectMode)) {
        m_dataInfo->RefreshIniFile(targetFolder, QString());
        TDataInfomationRec target;
        m_dataInfo->ReadDataInfo(targetFolder, target);
        // Through the server the catalogue answers for a row held (by this operation too)
        // without the data set's journals: they are read from the data set itself.
        if (IsServerConnectMode())
            m_dataInfo->ReadDataBaseInfo(targetFolder, target);
        if (forbiddenPattern(source.GASSANKBN, target.GASSANKBN)) {
            hideProgress();
            FMessageLines = {QStringLiteral("以下のパターンの復元（貼付）は禁止されています。"),
                             QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"),
                             QStringLiteral(" ②分散データ       を 合算データ（合算本支店データ） へ"),
                             QStringLiteral(" ③合算データ       を 合算本支店データ へ"),
                             QStringLiteral(" ④合算本支店データ を 合算データ へ")};
            showLinesBox(1, QStringLiteral("警告"),
                         QStringLiteral("%1先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。").arg(word),
                         QString());
            return false;
        }
        result = CheckDataMatch(word, source, target);
    }
    if (result && word == QStringLiteral("復元")) {
        FCopySrcRec.SHOUGOU = source.SHOUGOU;
        FCopySrcRec.KISHU = fnStrToDateDef(source.KISHU);
        FCopySrcRec.KIMATU = fnStrToDateDef(source.KIMATU);
        FCopySrcRec.VER_TEXT = source.VERSION2;
        FCopySrcRec.GASSAN = source.GASSANKBN;
    }
    return result;
}

bool TDataSentakuBox::CheckDataMatch(const QString& word, const TDataInfomationRec& source, const TDataInfomationRec& target)
{
    const auto empty = [](const TDataInfomationRec& r) {
        return r.SHOUGOU.isEmpty() && r.KISHU.isEmpty() && r.KIMATU.isEmpty();
    };
    if (empty(source)) {
        ShowWarning(QStringLiteral("%1処理元のデータ情報が不正です。\r").arg(word));
        return false;
    }
    if (empty(target)) {
        ShowWarning(QStringLiteral("%1処理先のデータ情報が不正です。\r").arg(word));
        return false;
    }
    QStringList afterCompany;
    if (ConnectMode == cmStandAlone && word == QStringLiteral("復元") && IsConsolidatingKind(target.GASSANKBN))
        afterCompany << QStringLiteral("　注）") + word + QStringLiteral("を続行した場合は配下の分散データは削除されます。")
                     << QString();
    FMessageLines = DataMatchLines(word, source, target, afterCompany);
    if (FMessageLines.isEmpty())
        return true;
    hideProgress();
    return showLinesBox(2, QStringLiteral("データ照合チェックの結果"), QStringLiteral("以下の項目に違いが検出されました。"),
                        QStringLiteral("データ%1処理の続行に同意します。").arg(word))
        == mrOk;
}

void TDataSentakuBox::CopyChildren(int row)
{
    if (PerfectGrid1->Cell(row, colKind).toInt() == kGassanChild)
        return;
    const int index = PerfectGrid1->Cell(row, colIndex).toInt();
    if (index < 0 || index >= int(FDataList.size()))
        return;
    TDataSentakuRec& entry = FDataList[index];
    if (!IsConsolidatingKind(entry.GASSAN)) {
        entry.CHILDREN.clear();
        entry.CHILDCOUNT = 0;
        return;
    }
    if (m_copySrcIndex < 0 || m_copySrcIndex >= int(FDataList.size()) || !IsConsolidatingKind(FDataList[m_copySrcIndex].GASSAN))
        return;
    const TDataSentakuRec& source = FDataList[m_copySrcIndex];
    entry.CHILDREN.clear();
    for (TDataListRec child : source.CHILDREN) {
        child.REC = entry.REC;
        child.PASNAME.replace(source.PASNAME, entry.PASNAME);
        MakeDataPath(child);
        m_listCtl->UpdateDataListChildRecord(child, 0, true);
        entry.CHILDREN.push_back(child);
    }
    entry.CHILDCOUNT = int32_t(entry.CHILDREN.size());
}

void TDataSentakuBox::AdjustGassanKind(int row)
{
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    const int s = FCopySrcRec.GASSAN, t = rec->GASSAN;
    int kind = -1;
    if (IsServerConnectMode()) {
        kind = 0;
    } else if (s == 0 && t == kGassanChild) {
        kind = kGassanChild;
    } else if (IsConsolidatingKind(s) && IsConsolidatingKind(t)) {
        kind = t; // its count follows once the children are copied (finishPaste)
    } else if (IsConsolidatingKind(s) && t == kGassanChild) {
        kind = kGassanChild;
    } else if (s == kGassanChild && IsParentKind(t)) {
        kind = 0;
    }
    if (kind >= 0)
        WriteGassanReg(SystemDef().HOSTNAME, GetRowDataPath(row), kind, 0);
}
