// The operations of the shared-server list on its areas: loading and rescanning, the
// area checks, copy and paste, adding and deleting areas, the details and printing.
#include "selection/TServerSentakuBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QPushButton>

#include <exception>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/DataSetGate.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "core/DataFolderReplace.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/ConfirmBox.h"
#include "selection/DataFileCopy.h"
#include "selection/DataListFilter.h"
#include "selection/DataListPrint.h"
#include "selection/DataMatchLines.h"
#include "selection/RoutedDialog.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

// Turns the clicked grid column into the sort key ServerExecute expects. Columns 0 to 6 go through
// the table, so colCode (1) gives 7 and colName (2) gives 2; any other value, such as the -1
// SortCol starts with, gives 1, the same key as colNo.
uint8_t sortKeyOf(int column)
{
    static const uint8_t keys[7] = {1, 7, 2, 3, 4, 5, 6};
    return column >= 0 && column < 7 ? keys[column] : 1;
}

// A progress window of the area operations: no cancel button unless asked.
void openProgress(TxAnimeProgressDialog& progress, QWidget* owner, const QString& caption, const QString& info,
                  bool cancel = false)
{
    progress.SetCaption(caption);
    progress.SetInfoLabel(info);
    progress.SetAviFile(JoinPath(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(cancel);
    progress.Show(owner);
}

// The area a row's folder belongs to: its own, or a distributed set's area.
QString areaOf(const TDataListRec& rec)
{
    // The trailing separator has to go first: QFileInfo("/s/A/01/").path() would give "/s/A/01"
    // again, while "/s/A/01" gives the area "/s/A".
    return rec.GASSAN == kGassanChild ? QFileInfo(fnExcludeBackslash(rec.PASNAME)).path() : rec.PASNAME;
}

} // namespace

// Fills Rows and ChildRows from the catalogue and returns how many rows pass the filter. With
// rescan, each row and child is also rebuilt from the information in its own folder and written
// back to the catalogue. Rows is assigned anew, so a pointer or reference into it taken earlier
// must not be used after this call.
int TServerSentakuBox::LoadList(bool rescan)
{
    UndoEndedAreaHolds(*m_listCtl); // a gone run's hold on an area is given back first
    m_listCtl->ServerExecute(rescan, ShareRoot, sortKeyOf(SortCol), SortDesc != 0);
    Rows = m_listCtl->FDataList;
    ChildRows = m_listCtl->FChildList;
    if (rescan) {
        // The loop below collects the children again from the rows' own CHILDREN; without
        // clearing, each would stand in the list twice.
        ChildRows.clear();
        for (TDataSentakuRec& row : Rows) {
            // The call is needed for more than its result: it leaves the folder's information in
            // m_info.DataInfo, which buildRow reads next, so nothing that changes DataInfo may
            // come between the two. Both report flags are off, so a rescan is not stopped by a
            // message for each folder.
            if (CheckDataFolder(row.PASNAME, false, false) == 10)
                row.DATA_STATUS = 1;
            buildRow(row, false);
            storeRow(row);
            for (size_t i = 0; i < row.CHILDREN.size(); ++i) {
                TDataListRec& child = row.CHILDREN[i];
                if (CheckDataFolder(child.PASNAME, false, false) == 10)
                    child.DATA_STATUS = 1;
                buildRow(child, false);
                // The link to the parent and the 1-based position are set before storeRow, which
                // carries REC, ROWNO and the child kind over even when the child's data set is
                // gone.
                child.REC = row.REC;
                child.ROWNO = int32_t(i + 1);
                child.GASSAN = kGassanChild;
                storeRow(child);
                ChildRows.push_back(child);
            }
        }
    }
    // The shared list filters by the data and code types only when both are given.
    TDataKensakuRec filter = Conditions;
    // Works on the copy, so the operator's Conditions stay as entered. A data type of 2 with a
    // code type of 0, for example, sets both to 0 for this pass.
    if (filter.DATATYPE == 0 || filter.CODETYPE == 0)
        filter.DATATYPE = filter.CODETYPE = 0;
    filter.VERMODE = 0;
    DispIndex.clear();
    // DispIndex holds positions in Rows, not records: if the second of four rows fails the filter
    // it becomes 0, 2, 3 and the result is 3. It is valid only for the Rows it was built from.
    for (size_t i = 0; i < Rows.size(); ++i)
        if (DataListRowPasses(filter, Rows[i]))
            DispIndex.push_back(int32_t(i));
    return int(DispIndex.size());
}

// The first pass brings the catalogue up to date from the folders, the second reads the catalogue
// back, so that the grid ends up showing what is stored.
bool TServerSentakuBox::RefreshAll()
{
    LoadList(true);
    GridFill();
    LoadList(false);
    GridFill();
    return true;
}

// Fills a row either as a free area or from m_info.DataInfo, which the caller must have loaded for
// this very folder beforehand. The free form also clears REC, ROWNO and PASNAME, so a caller that
// needs them has to set them afterwards.
void TServerSentakuBox::buildRow(TDataListRec& rec, bool free)
{
    const TDataInfomationRec& info = m_info.DataInfo;
    rec.GROUPID = SystemDef().GROUPID;
    if (free) {
        rec.REC = rec.ROWNO = 0;
        rec.DATACODE.clear();
        rec.ENTTEXT = kFreeAreaText;
        rec.SHOUGOU.clear();
        rec.NENDO = 0;
        rec.KIKANTEXT = QStringLiteral("～");
        rec.KISHU = rec.KIMATU = kZeroDate;
        rec.NETDRIVE = 1;
        rec.PASNAME.clear();
        rec.DATATYPE = rec.CODETYPE = rec.DATALOCK = rec.TANTOU = 0;
        rec.VER_MAJOR = rec.VER_MINOR1 = rec.VER_MINOR2 = 0;
        rec.UPDATE_LOCK = 0;
        rec.GASSAN = 0;
        rec.VER_TEXT.clear();
        rec.DISPNAME = rec.ENTTEXT;
        return;
    }
    TDataSentakuListCtl::CopyDataSetFields(info, rec);
    rec.ENTTEXT = info.DATALISTNAME;
    rec.UPDATE_LOCK = info.UPDATE_LOCK;
    // A distributed set stays one whatever kind its own folder records; any other row takes the
    // kind from the information record.
    rec.GASSAN = rec.GASSAN == kGassanChild ? kGassanChild : info.GASSANKBN;
    if (rec.ENTTEXT.isEmpty() || IsFreeAreaName(rec.ENTTEXT)) {
        if (rec.ENTTEXT.isEmpty())
            rec.ENTTEXT = kFreeAreaText;
        rec.SHOUGOU.clear();
    }
    rec.KIKANTEXT = QStringLiteral("%1 ～ %2").arg(info.KISHU, info.KIMATU);
    // Locked only when both hold: status 3 with operator code 0 gives 0, status 3 with a code
    // gives 1.
    rec.DATALOCK = info.STATUS == 3 && info.OPCODE != 0 ? 1 : 0;
    rec.DISPNAME = rec.ENTTEXT;
}

// Writes a row to the catalogue according to what its folder holds now. With a database file there
// the row goes in as it stands; without one it is turned into a free row first, and a row with no
// name is not written at all.
void TServerSentakuBox::storeRow(TDataListRec& rec)
{
    if (QFileInfo::exists(JoinPath(rec.PASNAME, DataDbFileName))) {
        m_listCtl->UpdateServerDataListRecord(rec, 1, true);
        return;
    }
    if (rec.ENTTEXT.isEmpty())
        return;
    // Its data set is gone: the area stays, free, under its name and folder.
    const TDataListRec kept = rec;
    // buildRow wipes the identity of the row, hence the copy taken before it. Of the kind only
    // "distributed set" survives; a consolidating area without its data becomes an ordinary one
    // with 0.
    buildRow(rec, true);
    rec.REC = kept.REC;
    rec.ROWNO = kept.ROWNO;
    rec.GASSAN = kept.GASSAN == kGassanChild ? kGassanChild : 0;
    rec.ENTTEXT = kept.ENTTEXT;
    rec.DISPNAME = kept.DISPNAME;
    rec.PASNAME = kept.PASNAME;
    m_listCtl->UpdateServerDataListRecord(rec, 1, true);
}

// Loads the folder's information into m_info.DataInfo and returns its status. A folder without a
// database gives 0 after a message when reportMissing is set, otherwise 1, which a caller cannot
// tell from a data set of status 1.
uint8_t TServerSentakuBox::CheckDataFolder(const QString& folder, bool reportMissing, bool reportStatus)
{
    if (!QFileInfo::exists(JoinPath(folder, DataDbFileName))) {
        TDataInfomation::ClearDataInfo(m_info.DataInfo);
        if (!reportMissing)
            return 1;
        ShowYesBox(TMsgDlgType::mtWarning, QStringLiteral("このフォルダには財務データがありません。\r"));
        return 0;
    }
    // A data set without its information file gets one made first, so that the read below has
    // something to read.
    if (!QFileInfo::exists(TDataInfomation::IniFileName(folder)))
        m_info.RefreshIniFile(folder, QString());
    m_info.ReadDataInfo(folder, m_info.DataInfo);
    const TDataInfomationRec& info = m_info.DataInfo;
    // Statuses 1 and 10 pass without a message. The box only informs; the status is returned all
    // the same and the caller decides whether to go on.
    if (reportStatus && info.STATUS != 1 && info.STATUS != 10) {
        QString statusText;
        fnGetDataStatusText(info.STATUS, statusText);
        showLinesBox(1, QStringLiteral("選択データの状態"), QStringLiteral("このデータは%1のため処理が行えません。").arg(statusText),
                     {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
                      QStringLiteral("【オペレータ】"),
                      QStringLiteral("　%1").arg(info.OPCODE - 10000 * SystemDef().GROUPID), QString(),
                      QStringLiteral("【オペレータ名】"), QStringLiteral("　") + info.OPERATOR, QString()},
                     QString());
    }
    return info.STATUS;
}

void TServerSentakuBox::SetDataStatus(const QString& folder, int status)
{
    // An empty folder is passed over, so CancelCopy can call this even when no copy source is set.
    if (!folder.isEmpty())
        m_info.WriteDataStatus(folder, status);
}

uint8_t TServerSentakuBox::GetShareStatus(const QString& folder)
{
    // Reads into a local record, so the information CheckDataFolder left in m_info.DataInfo is not
    // overwritten by a mere question.
    TDataInfomationRec rec;
    m_info.ReadDataInfo(folder, rec);
    return rec.SHARE_STATUS;
}

// Writes only when the status would change and returns true only then: asking for mode 2 on an
// area already at 2 gives false, which tells the caller it did not take the hold. A mode other
// than 1 or 2 writes nothing.
bool TServerSentakuBox::SetShareStatus(const QString& folder, int mode, const QString& holderFolder)
{
    const uint8_t status = GetShareStatus(folder);
    if ((mode == 2 && status != 2) || (mode == 1 && status != 1)) {
        m_info.WriteShareStatus(folder, mode, holderFolder);
        return true;
    }
    return false;
}

void TServerSentakuBox::UpdateServerRow(TDataListRec& rec)
{
    const bool parent = IsParentKind(rec.GASSAN);
    const bool written = parent ? m_listCtl->UpdateServerDataListRecord(rec, 1, true)
                                : m_listCtl->UpdateServerDataListChildRecord(rec, 1, true);
    if (parent ? !written : !QFileInfo::exists(JoinPath(rec.PASNAME, DataDbFileName)))
        return;
    // The name and the update lock are kept in the folder as well as in the catalogue, because a
    // rescan rebuilds the row from the folder's information and would otherwise bring back the old
    // values.
    m_info.WriteIniValue(rec.PASNAME, QStringLiteral("DATAINFO"), false, rec.ENTTEXT, QStringLiteral("DATALISTNAME"));
    m_info.WriteIniValue(rec.PASNAME, QStringLiteral("DATASTS"), false, QString::number(rec.UPDATE_LOCK),
                         QStringLiteral("UPDATE_LOCK"));
}

// True means the copy may go ahead. The two data sets are compared only when the target already
// holds one; differences are then listed and the operator has to agree to them.
bool TServerSentakuBox::CheckDataMatch(const QString& word, const QString& source, const QString& target)
{
    if (source.isEmpty()) {
        ShowWarning(QStringLiteral("%1処理元のデータパスが不正です。\r").arg(word));
        return false;
    }
    if (target.isEmpty()) {
        ShowWarning(QStringLiteral("%1処理先のデータパスが不正です。\r").arg(word));
        return false;
    }
    // A missing target folder is created here, and the answer is simply whether that worked, since
    // there is nothing to compare with.
    if (!QFileInfo(target).isDir())
        return fnForceDirectories(target);
    if (!QFileInfo::exists(JoinPath(target, DataDbFileName)))
        return true;
    TDataInfomationRec from, to;
    m_info.ReadDataInfo(source, from);
    m_info.ReadDataInfo(target, to);
    const QStringList lines = DataMatchLines(word, from, to, {});
    if (lines.isEmpty())
        return true;
    return showLinesBox(2, QStringLiteral("データ照合チェックの結果"), QStringLiteral("以下の項目に違いが検出されました。"), lines,
                        QStringLiteral("データ%1処理の続行に同意します。").arg(word))
        == mrOk;
}

void TServerSentakuBox::CancelCopy()
{
    CopyPending = 0;
    // Lifts the status 6 that CopyPaste put on the source. This has to come before CopySource is
    // cleared, as the folder would be lost otherwise.
    SetDataStatus(CopySource, 1);
    CopySource.clear();
}

// Works in two calls. The first, with CopyPending 0, remembers the focused row as the source; the
// second pastes onto the row focused by then. True means that the source was marked in the first
// case and that the paste was completed in the second.
bool TServerSentakuBox::CopyPaste()
{
    const int row = FocusedRow();
    TDataListRec* rec = row >= 0 ? GetRowRecord(row) : nullptr;
    if (!rec)
        return false;
    if (CopyPending == 0) {
        // Only status 1 will do for a source: an empty area gives 0 with a message, and a damaged
        // set (10) is turned away here although it is accepted as a target.
        if (CheckDataFolder(rec->PASNAME, true, true) != 1)
            return false;
        CopySource = rec->PASNAME;
        // Kept by value, because the focus moves on and the list may be loaded again before the
        // paste.
        m_copyRow = *rec;
        m_copyName = fnAllTrim(fnLeftFix(rec->ENTTEXT + QStringLiteral("～コピー"), 40));
        m_copyParent = PerfectGrid1->Cell(row, colIndex).toInt();
        // Status 6 marks the source while the copy is pending. Once the second call has cleared
        // CopyPending, each of its returns puts the status back to 1.
        SetDataStatus(CopySource, 6);
        CopyPending = 1;
        return true;
    }

    // One copy serves one paste: even a refused paste ends the pending state, and the source must
    // be picked again.
    CopyPending = 0;
    const QString source = CopySource;
    const QString target = rec->PASNAME;
    if (target == source) {
        SetDataStatus(source, 1);
        return false;
    }
    // Judged as F5 judges it before anything is written in it: an area listed directly in the
    // shared root, no link; then held, and its state asked again, to the end of the paste.
    SharedAreaGate gate(*m_listCtl, areaOf(*rec));
    // The hold is tried only for a listed area. The gate is a local of the whole function, so it
    // outlives the copying and the catalogue updates below.
    const uint8_t status = areaListed(*rec) ? holdArea(gate, *rec, QStringLiteral("貼り付け")) : 0;
    if (status == 0) {
        SetDataStatus(source, 1);
        return false;
    }
    const bool childTarget = rec->GASSAN == kGassanChild;
    const int targetIndex = PerfectGrid1->Cell(row, colIndex).toInt();
    TxAnimeProgressDialog progress;
    openProgress(progress, this, QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));
    bool pasted = false;
    try {
        const bool agreed = status == 10
            ? ConfirmBox({QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。"),
                          QStringLiteral("よろしいですか？")})
            : CheckDataMatch(QStringLiteral("貼り付け"), source, target);
        if (agreed) {
            // A folder must not be copied into itself. With source /s/A the target /s/A/B is
            // refused, while /s/AB passes because the compared prefix ends in a separator. A
            // distributed set receives just the database file and needs no such test.
            if (!childTarget
                && (CanonicalPath(target) == CanonicalPath(source)
                    || CanonicalPath(target).startsWith(fnIncludeBackslash(CanonicalPath(source)))))
                throw std::runtime_error("貼付先にコピー元のパスが含まれています。処理を中断します。");
            SetDataStatus(target, 7);
            // A reference into Rows, so nothing up to its last use may call LoadList, which
            // replaces the list.
            TDataSentakuRec& entry = Rows[size_t(targetIndex)];
            if (!childTarget && IsConsolidatingKind(rec->GASSAN)) {
                m_listCtl->DeleteServerDataListChildRecord(entry, true);
                entry.CHILDREN.clear();
                entry.CHILDCOUNT = 0;
            }
            // The copy is built beside the target and swapped in whole: a copy that breaks
            // off leaves the area as it was.
            bool copied = false;
            if (childTarget) {
                copied = CopyDataFile(JoinPath(source, DataDbFileName), JoinPath(target, DataDbFileName), ConnectMode);
            } else {
                DataFolderReplace replace(target);
                // The order of the conditions matters: Commit is reached only with a valid staging
                // folder and a complete copy.
                copied = replace.IsValid() && fnCopyDirectory(JoinPath(source, QStringLiteral("*")), replace.StagingPath())
                         && replace.Commit();
            }
            // Also reached when the copy reported failure, so the target does not stay at 7.
            SetDataStatus(target, 1);
            if (copied) {
                TDataInfomationRec info;
                m_info.ReadDataInfo(target, info);
                // The copied folder is given the identity of the source row as it was when picked,
                // under the new name. Share status 1 is set so that the copy does not count as
                // taken out to another computer, which is 2.
                info.CODE = m_copyRow.DATACODE;
                info.SHOUGOU = m_copyRow.SHOUGOU;
                info.UPDATE_LOCK = m_copyRow.UPDATE_LOCK;
                info.GASSANKBN = m_copyRow.GASSAN;
                info.DATALISTNAME = m_copyName;
                info.SHARE_STATUS = 1;
                m_info.WriteIniFile(target, QString(), info);
                // buildRow takes its values from here, not from the local record.
                m_info.DataInfo = info;
                TDataListRec* targetRec = GetRowRecord(row);
                buildRow(*targetRec, false);
                targetRec->DATA_STATUS = 0;
                storeRow(*targetRec);
                entry.CHILDREN.clear();
                // Only a consolidating area pasted onto an area brings its distributed sets along.
                // m_copyParent dates from the first call, so its range and the kind of the row it
                // points to are tested again.
                if (!childTarget && IsConsolidatingKind(m_copyRow.GASSAN) && m_copyParent >= 0
                    && m_copyParent < int(Rows.size()) && IsConsolidatingKind(Rows[size_t(m_copyParent)].GASSAN)) {
                    for (TDataListRec child : Rows[size_t(m_copyParent)].CHILDREN) {
                        child.REC = entry.REC;
                        // The child's folder moves with its area: /s/A/01 becomes /s/B/01 when A
                        // is pasted onto B.
                        child.PASNAME.replace(source, target, Qt::CaseSensitive);
                        m_listCtl->UpdateServerDataListRecord(child, 1, true);
                        entry.CHILDREN.push_back(child);
                    }
                }
                entry.CHILDCOUNT = int32_t(entry.CHILDREN.size());
                GridFill();
                focusRowByFolder(target);
                pasted = true;
            } else {
                ShowError(QStringLiteral("\"%1\"の作成に失敗しました。").arg(target));
            }
        }
    } catch (const std::exception& e) {
        progress.Close();
        ShowError(QString::fromStdString(e.what()));
    }
    progress.Close();
    // Stands after the catch, so the source is released after a refusal or a caught error as well.
    SetDataStatus(source, 1);
    activateWindow();
    return pasted;
}

bool TServerSentakuBox::AddArea()
{
    // Counts all loaded areas, not just those the filter shows: at 1999 one more can be added, at
    // 2000 none.
    if (int(Rows.size()) >= kMaxAreas) {
        ShowYesBox(TMsgDlgType::mtWarning, QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(kMaxAreas));
        return false;
    }
    QString name;
    m_listCtl->GetNewServerAreaName(ShareRoot, 1, name);
    m_input->Kind = 0;
    m_input->CaptionText = QStringLiteral("データの領域追加");
    m_input->Prompt = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    m_input->PromptColor = palette().color(QPalette::WindowText);
    m_input->Value = name;
    m_input->MaxLength = 10;
    m_input->SetInputFilter(40);
    m_input->Hint = QStringLiteral("ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。|"
                                   "ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。");
    m_input->SetupControls(true);
    if (RunRoutedDialog(*m_input) != 1)
        return false;
    name = fnAllTrim(m_input->Value);
    if (name.isEmpty())
        return false;
    // Only a path so far, needed for the messages; nothing is created before the checks below have
    // passed.
    const QString folder = JoinPath(ShareRoot, name);
    // One folder directly under the shared root: no separator, no way up.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")
        || name == QLatin1String(".")) {
        ShowYesBox(TMsgDlgType::mtWarning, QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder));
        return false;
    }
    if (QFileInfo::exists(folder)) {
        ShowYesBox(TMsgDlgType::mtWarning, QStringLiteral("\"%1\"は既に作成されています。").arg(folder));
        return false;
    }
    // The new folder does not exist yet, so the rule is asked of the root that will hold it.
    if (!sharedFoldersAllowed({ShareRoot}))
        return false;
    // mkdir makes a single level and fails if the shared root itself is missing, rather than
    // creating the root too.
    if (!QDir().mkdir(folder)) {
        ShowYesBox(TMsgDlgType::mtWarning, QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder));
        return false;
    }
    TDataSentakuRec area;
    buildRow(area, true);
    // Name and folder come after buildRow, which clears them. The new folder has no database, so
    // storeRow takes its free path and keeps both.
    area.ENTTEXT = area.DISPNAME = kNewAreaText;
    area.PASNAME = folder;
    storeRow(area);
    LoadList(false);
    GridFill();
    focusRowByFolder(folder);
    return true;
}

// Finds the row by folder because a refill can change row numbers. Case is ignored, the first
// match wins, and if the filter hides the folder the current cell stays where it is.
void TServerSentakuBox::focusRowByFolder(const QString& folder)
{
    for (int r = 0; r < PerfectGrid1->Rows(); ++r) {
        if (PerfectGrid1->Cell(r, colFolder).compare(folder, Qt::CaseInsensitive) == 0) {
            PerfectGrid1->SetCurrentCell(r, colNo);
            PerfectGrid1->setFocus();
            break;
        }
    }
    PerfectGrid1->viewport()->update();
}

bool TServerSentakuBox::areaListed(const TDataListRec& rec)
{
    // The catalogue as it stands now, not the rows the grid was filled from.
    TDataSentakuListCtl catalogue;
    // A separate list control is used, so that this check leaves m_listCtl's lists, and with them
    // the rows on screen, untouched.
    catalogue.FConnectMode = ConnectMode;
    catalogue.FServerList = 1;
    catalogue.ServerExecute(false, ShareRoot, 0, false);
    const QString area = areaOf(rec);
    const QString folder = CanonicalPath(area);
    QStringList others;
    bool listed = false;
    // Just the first entry leading to this folder counts as its own. If two entries resolve to
    // /s/A, the second lands in others, where CheckDataSetFolder is given it as another area's
    // folder.
    for (const TDataSentakuRec& listedArea : catalogue.FDataList) {
        if (!listed && CanonicalPath(listedArea.PASNAME) == folder)
            listed = true;
        else
            others << listedArea.PASNAME;
    }
    DataSetFolderFault fault = CheckDataSetFolder(area, {ShareRoot}, others, true);
    // Being absent from the catalogue is reported only if the folder itself showed no other fault.
    if (fault == DataSetFolderFault::None && !listed)
        fault = DataSetFolderFault::Misplaced;
    QString judged = area;
    if (fault == DataSetFolderFault::None && rec.GASSAN == kGassanChild) {
        // The area has passed by now; the set is judged with its area as the permitted root, and
        // judged follows so that a refusal names the right folder.
        fault = CheckDataSetFolder(rec.PASNAME, {area}, {}, true);
        judged = rec.PASNAME;
    }
    if (fault == DataSetFolderFault::None)
        return sharedFoldersAllowed({ShareRoot, area, rec.PASNAME});
    ShowYesBox(TMsgDlgType::mtInformation, DataSetFolderRefusal(fault, judged));
    return false;
}

// Stops at the first refusal, so the operator sees at most one message.
bool TServerSentakuBox::sharedFoldersAllowed(const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (const QString refusal = SharedAreaRefusal(folder); !refusal.isEmpty()) {
            ShowYesBox(TMsgDlgType::mtInformation, refusal);
            return false;
        }
    }
    return true;
}

// Takes the hold first and asks the questions afterwards, since an answer obtained before it could
// be out of date by the time it is used. Once the hold is taken, each refusal releases it before
// returning 0.
uint8_t TServerSentakuBox::holdArea(SharedAreaGate& gate, const TDataListRec& rec, const QString& act)
{
    switch (gate.Take()) {
    case DataSetGate::Refusal::None:
        break;
    case DataSetGate::Refusal::RowHeld:
    case DataSetGate::Refusal::InUse: // the engine's words on it are in the error log
        ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため%1は行えません。").arg(act));
        return 0;
    case DataSetGate::Refusal::UnlistedSet: // not asked of an area, which has no row
    case DataSetGate::Refusal::Failed:
        fnShowError(QStringLiteral("データの%1を中止しました。データは元のままです。").arg(act), gate.Reason());
        return 0;
    }
    // The list was read before: another computer may have taken the area out since, or
    // begun an operation on it.
    if (GetShareStatus(areaOf(rec)) == 2) {
        gate.Release();
        ShowInfo(QStringLiteral("共有データは他のコンピュータで取得されているため、%1は行えません。").arg(act));
        return 0;
    }
    // With reportStatus on, the operator has already been told of an unsuitable status when this
    // returns. An area without data gives 1, so an empty one can be held and pasted into.
    const uint8_t status = CheckDataFolder(rec.PASNAME, false, true);
    if (status != 1 && status != 10) {
        gate.Release();
        return 0;
    }
    return status;
}

// Deletes whole areas only; a distributed set's row is turned away without a message. The state is
// checked before the question, to spare the operator a pointless one, and again under the hold,
// because it may change while the question stands open.
bool TServerSentakuBox::DeleteArea()
{
    const int row = FocusedRow();
    const TDataListRec* rec = row >= 0 ? GetRowRecord(row) : nullptr;
    if (!rec || !IsParentKind(rec->GASSAN))
        return false;
    if (!areaListed(*rec))
        return false;
    const uint8_t status = CheckDataFolder(rec->PASNAME, false, true);
    if (status != 1 && status != 10)
        return false;
    const QStringList lines = {QStringLiteral("【データ名】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colName),
                               QString(), QStringLiteral("【会計期間】"),
                               QStringLiteral("　") + PerfectGrid1->Cell(row, colKikan), QString(),
                               QStringLiteral("【データフォルダ】"), QStringLiteral("　") + PerfectGrid1->Cell(row, colFolder)};
    if (showLinesBox(2, QStringLiteral("データの削除"), QStringLiteral("選択中のデータを削除します。"), lines,
                     QStringLiteral("データの削除に同意します"))
        != mrOk)
        return false;
    // The area's set and its distributed sets are held to the end of the removal.
    SharedAreaGate gate(*m_listCtl, rec->PASNAME);
    if (holdArea(gate, *rec, QStringLiteral("削除")) == 0)
        return false;
    // fnRemoveDirectory runs only inside a shared root, a data place or the data folder.
    if (!fnRemoveDirectory(rec->PASNAME, false, true)) {
        ShowYesBox(TMsgDlgType::mtError, QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。"));
        return false;
    }
    // The folder is gone, so the hold has nothing left to cover; it is given back before the
    // rescan, whose LoadList begins by dealing with area holds.
    gate.Release();
    RefreshAll();
    return true;
}

// Passes DispIndex along with Rows, so the print routine knows which areas the current filter
// shows.
bool TServerSentakuBox::PrintList()
{
    if (PerfectGrid1->Rows() == 0) {
        ShowInfo(QStringLiteral("共有データリストが表示されていません。"));
        return false;
    }
    return PrintDataList(this, 1, QStringLiteral("共有データリストの印刷"), QStringLiteral("共有データリストを印刷します。"),
                         Rows, DispIndex);
}

void TServerSentakuBox::btnListUpdateClick()
{
    if (DriveLetter.isEmpty())
        return;
    QString text = QStringLiteral("データリストの更新をおこないます。");
    if (Conditions.JYOKENUSE == 1 || btnSearchCancel->isEnabled())
        text += QStringLiteral("検索実行中のため検索は解除されます。");
    if (AskMessageBox(text + QStringLiteral("\rよろしいですか？"), TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return;
    TxAnimeProgressDialog progress;
    openProgress(progress, this, QStringLiteral("更新中"), QStringLiteral("データリストの更新中…"), true);
    // The search is cancelled before the refresh, because LoadList applies the conditions in force
    // to the list it builds.
    if (btnSearchCancel->isEnabled())
        btnSearchClick(true);
    RefreshAll();
    progress.Close();
    activateWindow();
    RefreshKeyCaptions();
}

// Opens the details of the focused row and afterwards carries over what was done there. The box
// gets a pointer to the row itself, so the list must not be loaded again while it is open.
void TServerSentakuBox::btnDataInfoClick()
{
    const int row = FocusedRow();
    TDataListRec* rec = row >= 0 ? GetRowRecord(row) : nullptr;
    if (!rec)
        return;
    TDataSyosaiInfoBox& box = *m_syosaiBox;
    box.ServerMode = 1;
    box.ListRow = rec;
    box.DataFolder = rec->PASNAME;
    box.SharedArea = areaOf(*rec);
    box.UpdateLock = uint8_t(rec->UPDATE_LOCK);
    box.ListName = rec->ENTTEXT;
    box.ReadOnly = 1;
    box.Setup(1);
    if (box.ShowModal() == 1 && box.ClearStatus == 1) {
        // The row, its folder status, the two grid cells and the catalogue are changed one by one,
        // which spares a full rescan for a single cleared lock.
        rec->DATALOCK = 0;
        SetDataStatus(rec->PASNAME, 1);
        PerfectGrid1->SetCell(row, colShare, QStringLiteral("0"));
        PerfectGrid1->SetCellPicture(row, colSharePicture, m_freeIcon);
        m_listCtl->UpdateServerDataListRecord(*rec, 1, true);
    }
    // Asked whichever way the box was closed, as a rebuild has already taken place by then.
    // RefreshAll comes last because it replaces the list rec was taken from.
    if (box.Rebuilt == 1) {
        SetDataStatus(rec->PASNAME, 1);
        rec->DATA_STATUS = 0;
        m_listCtl->UpdateServerDataListRecord(*rec, 1, true);
        RefreshAll();
    }
    RefreshKeyCaptions();
}
