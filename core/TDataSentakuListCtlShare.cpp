// Taking a shared data set out into its working copy and storing it back.
#include "core/TDataSentakuListCtl.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <exception>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/AdminOperator.h"
#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/DataSetGate.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/ShareClaim.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/ProcessIdentity.h"

namespace {

const QString kStateCaption = QStringLiteral("選択データの状態");
const QString kUnreachable = QStringLiteral("共有サーバーが起動していない、接続が切断されている または "
                                            "共有サーバー上のデータ領域が削除された可能性があります。");
const QString kDamaged = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                        "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kInUse = QStringLiteral("共有データは現在使用されています。");
const QString kNotHeld = QStringLiteral("共有データはこのコンピュータで取得されていないため、保管を中止します。");
const QString kGetInUse = QStringLiteral("このデータは他のオペレータが使用中のため共有データの取得は行えません。");
const QString kStoreInUse = QStringLiteral("このデータは他のオペレータが使用中のため共有データの保管は行えません。");
// How the work of a working copy whose hold cannot be proven this computer's is kept.
const QString kKeepTheWork = QStringLiteral(
    "このコンピュータが取得したことを確かめられないため、保管できません。作業用データの作業を残すには、"
    "作業用データをデータの保存で保存し、管理者が共有データの取得から取得状態を解除した後に共有データを取得し直して、"
    "保存したデータを復元して下さい。【作業用データ】%1");

bool holdsDatabase(const QString& folder)
{
    return QFileInfo::exists(JoinPath(folder, DataDbFileName));
}

// Who holds the shared copy in folder, as far as its records tell: a take-out's holder, or the
// run whose claim a take-out cut under it left.
struct ShareHoldOf
{
    QString computer;  // the holding computer's name; empty when no record names it
    int32_t opCode = 0;
    QString opName;
    QString time;
    bool elsewhere = false; // not this computer's (or no computer named)

    ShareHoldOf(const QString& folder, const TDataInfomationRec& info)
    {
        if (info.SHARE_STATUS == 2) {
            const QString named = info.SHARE_HOLDER.section(QLatin1Char(':'), 0, 0); // "<machine>/<name>"
            const qsizetype slash = named.indexOf(QLatin1Char('/'));
            computer = slash < 0 ? named : named.mid(slash + 1);
            opCode = info.SHARE_OPCODE;
            opName = info.SHARE_OPERATOR;
            time = info.SHARE_TIME;
            // A holder an earlier build named by the computer's name alone is not provably this
            // computer: it may be released as another's.
            elsewhere = computer.isEmpty() || slash < 0
                        || ProcessIdentity::ComputerOf(named.left(slash), computer) != ProcessIdentity::Computer::This;
            return;
        }
        QString run;
        QDateTime made;
        ProcessIdentity process;
        if (!ShareClaim::ClaimOf(folder, run, made) || !ProcessIdentity::FromText(run, process))
            return;
        computer = process.Host;
        opCode = info.OPCODE;
        opName = info.OPERATOR;
        time = made.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        elsewhere = !process.OfThisComputer();
    }
};

// Who holds the shared copy, under its folder.
QStringList holderLines(const QString& folder, const TDataInfomationRec& info)
{
    const ShareHoldOf hold(folder, info);
    QStringList lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString()};
    if (!hold.computer.isEmpty())
        lines << QStringLiteral("【コンピュータ】") << QStringLiteral("　") + hold.computer << QString();
    lines << QStringLiteral("【オペレータ】");
    if (hold.opCode > 0)
        lines << QStringLiteral("　%1").arg(LoginCodeOfOpNo(hold.opCode, SystemDef().GROUPID));
    lines << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + hold.opName;
    if (!hold.time.isEmpty())
        lines << QString() << QStringLiteral("【取得日時】") << QStringLiteral("　") + hold.time;
    return lines;
}

// After the refusal of a take-out: a hold of another computer (or of no computer named), which
// cannot be proven over from here, is released when the operator asks for it and confirms what
// is lost, as the data state is cleared in the data's information: by the administrator or the
// operator who holds it. The question defaults to いいえ; only the hold it names is released,
// and the holder is told of it at its next list read. True when it was released.
bool releaseOnRequest(const QString& folder, TDataInfomation& info)
{
    const ShareHoldOf hold(folder, info.DataInfo);
    const TSystemDef& sd = SystemDef();
    if (!hold.elsewhere || (info.DataInfo.SHARE_STATUS != 2 && hold.computer.isEmpty())
        || (!fnIsAdminOperator() && LoginCodeOfOpNo(hold.opCode, sd.GROUPID) != LoginCodeOfOpNo(sd.OPNO, sd.GROUPID)))
        return false;
    const TDataInfomationRec named = info.DataInfo;
    QString claimRun;
    QDateTime made;
    if (named.SHARE_STATUS != 2)
        ShareClaim::ClaimOf(folder, claimRun, made);
    const QString computer = hold.computer.isEmpty() ? QStringLiteral("（不明）") : hold.computer;
    if (AskMessageBox(QStringLiteral("コンピュータ「%1」での共有データの取得を解除しますか？\r"
                                     "そのコンピュータがこのデータの作業を続けている場合、その作業は共有データに保管できなくなり、失われます。\r"
                                     "そのコンピュータが異常終了した場合など、作業が続いていないことを確かめてから解除して下さい。")
                          .arg(computer),
                      TMsgDlgType::mtConfirmation, TMsgButtons::YesNo, mrNo)
        != TMsgResult::Yes)
        return false;
    switch (info.ReleaseShareHold(folder, named, claimRun)) {
    case TDataInfomation::Release::Released: break;
    case TDataInfomation::Release::HoldChanged:
        ShowInfo(QStringLiteral("共有データの取得状態が変わったため、解除は行いませんでした。\r【共有データパス】\r") + folder);
        return false;
    case TDataInfomation::Release::Failed: return false;
    }
    ShowInfo(QStringLiteral("共有データの取得を解除しました。\r【共有データパス】\r") + folder);
    return true;
}

// Whether the working copy may be written or read for the shared copy: its folder and its
// distributed sets' folders, where they exist, are this account's own (no link, no other
// account writing into them) and their databases files of their own. Else the operator is
// told, before anything is made, moved or copied.
bool workingCopyAllowed(const QString& local)
{
    QStringList folders = {local};
    for (const QString& name : QDir(local).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (holdsDatabase(JoinPath(local, name)))
            folders << JoinPath(local, name);
    for (const QString& folder : folders) {
        const QFileInfo info(fnExcludeBackslash(folder));
        if (!info.exists() && !info.isSymLink())
            continue; // made by the take-out, as this account's
        DataSetFolderFault fault = DataSetFolderFault::None;
        if (info.isSymLink())
            fault = DataSetFolderFault::Link;
        else if (!IsOwnDataSetFolder(folder))
            fault = DataSetFolderFault::OpenToOthers;
        else if (!IsOwnDatabaseFile(JoinPath(folder, DataDbFileName)))
            fault = DataSetFolderFault::ForeignDatabase;
        if (fault != DataSetFolderFault::None) {
            ShowInfo(DataSetFolderRefusal(fault, folder));
            return false;
        }
    }
    return true;
}

// Whether no database engine of this computer has the file open: each holds a lock on the file
// while it has it open (shared, or exclusive for a server of one process), so a lock had here
// alone, and given back at once, means nobody is attached. False when that cannot be told.
bool noEngineHasOpen(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return alone;
}

// What the holder is told when its hold was released elsewhere: by whom and when, where a
// record says so, that its work was not stored back, and where it is.
QString takenAwayText(const TDataInfomation& info, const QString& local)
{
    QString text;
    if (info.ReleaseKnown) {
        const ShareRelease& r = info.ReleasedBy;
        text = QStringLiteral("このコンピュータでの共有データの取得は、コンピュータ「%1」のオペレータ「%2 %3」により%4に解除されました。")
                   .arg(r.computer)
                   .arg(LoginCodeOfOpNo(r.opCode, SystemDef().GROUPID))
                   .arg(r.opName, r.time);
    } else {
        text = info.DataInfo.SHARE_STATUS == 2
                   ? QStringLiteral("共有データは他のコンピュータで取得されています。このコンピュータでの取得は解除されました。")
                   : QStringLiteral("このコンピュータでの共有データの取得は、保管されないまま解除されました。");
    }
    return text + QStringLiteral("\rこのコンピュータでの作業は共有データに保管されていません。作業はこのコンピュータの作業用データに残っています。\r"
                                 "次の共有データの取得では、作業用データを別のフォルダに退避してから取得します。\r【作業用データ】\r")
           + local;
}

// The working copy's folder, its distributed sets' folders as the row names them and as its
// folder holds them.
QStringList workingCopyFolders(TDataSentakuListCtl& list, const TDataSentakuRec& rec)
{
    QStringList folders = RowDataFolders(list, rec.REC);
    folders.prepend(rec.DATAPATH);
    folders << fnGetSubFolderList(fnExcludeBackslash(rec.DATAPATH), false);
    folders.removeDuplicates();
    return folders;
}

// A copy of a held database keeps the shutdown mark of the file it was copied from: each
// database a swap copied into folder, or into its distributed sets' folders, is brought online
// (one that is online already stays so). One that stays shut down is logged; the engine names it
// to whoever opens it.
void bringCopiesOnline(const QString& folder)
{
    for (const QString& each : QStringList{folder} + fnGetSubFolderList(fnExcludeBackslash(folder), false))
        if (holdsDatabase(each))
            BringDatabaseOnline(JoinPath(each, DataDbFileName), QStringLiteral("TDataSentakuListCtl.bringCopiesOnline"));
}

// While it lives, the boxes a step would show are gathered instead of shown: the caller tells
// what went wrong in that step once, with what became of the whole act. Each is answered as a
// box nobody answers is (its default button).
class GatheredBoxes
{
public:
    GatheredBoxes()
        : m_route(std::exchange(MessageHook, [this](const TMessage& m) {
            m_texts << m.text;
            return DefaultAnswer(m);
        }))
    {
    }
    ~GatheredBoxes() { MessageHook = std::move(m_route); }
    GatheredBoxes(const GatheredBoxes&) = delete;
    GatheredBoxes& operator=(const GatheredBoxes&) = delete;
    QString Text() const { return m_texts.join(QLatin1Char('\r')); }

private:
    MessageHookFn m_route;
    QStringList m_texts;
};

// A distributed set's folder in the working copy: its shared folder under the consolidated set's
// working copy.
QString localFolderOf(const TDataSentakuRec& rec, const TDataListRec& child)
{
    QString local = child.PASNAME;
    return local.replace(rec.PASNAME, rec.DATAPATH);
}

// What the take-out of a consolidated set's distributed sets did: the shared folders of those it
// took out, and the first that did not go as the consolidated set went (nothing copied, or
// refused), with what its take-out would have shown.
struct DistributedTakeOut
{
    QStringList taken;
    QString failed;
    QString told;
};

// Takes each distributed set out into its folder of the working copy after the consolidated set,
// whose take-out gave setResult (GetShareData's); stops at the first that does not go as it did.
// Behind a consolidated set taken out, what such a one would show is gathered for the caller.
DistributedTakeOut takeOutDistributedSets(const TDataSentakuRec& rec, TDataInfomation& info, int setResult)
{
    DistributedTakeOut out;
    for (const TDataListRec& child : rec.CHILDREN) {
        if (!holdsDatabase(child.PASNAME))
            continue;
        std::optional<GatheredBoxes> boxes;
        if (setResult == 1)
            boxes.emplace();
        if (info.GetShareData(child.PASNAME, localFolderOf(rec, child), 1) != setResult) {
            out.failed = child.PASNAME;
            out.told = boxes ? boxes->Text() : QString();
            break;
        }
        out.taken << child.PASNAME;
    }
    return out;
}

// Gives back a consolidated set's take-out that could not carry all of its distributed sets, under
// the take-out's holds: the copies it made go from the working copy, and the shared copies it held
// are free again. The one that failed gave back its own hold; a hold it was refused is another's.
void undoTakeOut(const TDataSentakuRec& rec, TDataInfomation& info, const DistributedTakeOut& children)
{
    for (const TDataListRec& child : rec.CHILDREN) {
        const bool taken = children.taken.contains(child.PASNAME);
        if (!taken && child.PASNAME != children.failed)
            continue;
        if (taken)
            info.WriteShareStatus(child.PASNAME, 1);
        const QString local = localFolderOf(rec, child);
        TDataInfomation::RemoveTakenOutCopy(local);
        // gate: the folder this take-out made for the copy, empty now (rmdir leaves any other)
        QDir().rmdir(local);
    }
    info.WriteShareStatus(rec.PASNAME, 1);
    TDataInfomation::RemoveTakenOutCopy(rec.DATAPATH);
}

void tellTakeOutUndone(const DistributedTakeOut& children, int32_t quiet)
{
    const QString message = QStringLiteral("分散データを取得できないため、共有データの取得を取り消しました。");
    WriteErrorLog(QStringLiteral("TDataSentakuListCtl.KyoyuDataGetCheck"), message + QLatin1Char(' ') + children.failed);
    if (quiet == 1) { // the caller tells the take-out's end; what went wrong is told as it would be
        if (!children.told.isEmpty())
            ShowError(children.told);
        return;
    }
    ShowMessageBox(message + QStringLiteral("\r共有データは取得されていない状態のままです。空き容量などを確かめてから、もう一度取得して下さい。\r"
                                            "【分散データ】\r")
                       + children.failed + (children.told.isEmpty() ? QString() : QLatin1Char('\r') + children.told),
                   TMsgDlgType::mtWarning);
}

// A set without its information file has it written by the data module as it attaches, which
// the hold keeps out: the files of the sets a swap holds are written before it takes them.
void writeMissingInformation(const QStringList& folders, int connectMode)
{
    TDataInfomation info;
    info.Mode = static_cast<quint8>(connectMode);
    for (const QString& folder : folders)
        if (holdsDatabase(folder) && !QFileInfo::exists(TDataInfomation::IniFileName(folder)))
            info.RefreshIniFile(folder, QString());
}

// The working copy's data set (the local row's, its distributed sets with it) and the shared
// area's, held for a whole take-out or store-back: nobody attaches to either while its files are
// copied, replaced or removed, and a program attached now refuses the act before anything
// changes. Each hold is recorded before it is taken, so that the next list read brings back
// online what a cut swap shut down.
class ShareSwapHold
{
public:
    ShareSwapHold(TDataSentakuListCtl& list, const TDataSentakuRec& rec)
        : m_folders(workingCopyFolders(list, rec))
        , m_local(list, rec.REC, m_folders)
        , m_area(list, rec.PASNAME)
    {
    }
    // kind: ShareTakeOut or ShareStoreBack. Anything but None after the operator was told why and
    // what to do.
    DataSetGate::Refusal Take(const TDataSentakuRec& rec, RunLockKind kind, int connectMode)
    {
        const QString act = kind == RunLockKind::ShareTakeOut ? QStringLiteral("取得") : QStringLiteral("保管");
        writeMissingInformation(m_folders + QStringList{rec.PASNAME} + fnGetSubFolderList(fnExcludeBackslash(rec.PASNAME), false),
                                connectMode);
        // This program's own attachment to the working copy is no other program's.
        for (const QString& folder : std::as_const(m_folders))
            dm().AccDatDisconnect(folder, false, false);
        const bool ownLock = rec.DATALOCK != 0 && rec.DATALOCK == SystemDef().LOGINCODE;
        const DataSetGate::Refusal local
            = m_local.Take(kind, ownLock ? DataSetGate::Row::OperatorsLock : DataSetGate::Row::Take);
        if (local != DataSetGate::Refusal::None) {
            tell(local, QStringLiteral("このデータは他のオペレータが使用中のため共有データの%1は行えません。").arg(act),
                 m_local.Reason(), act);
            return local;
        }
        const DataSetGate::Refusal area = m_area.Take();
        if (area != DataSetGate::Refusal::None) {
            m_local.Release();
            tell(area, QStringLiteral("共有データは他のオペレータまたはプログラムで使用中のため共有データの%1は行えません。").arg(act),
                 m_area.Reason(), act);
            return area;
        }
        return DataSetGate::Refusal::None;
    }

private:
    static void tell(DataSetGate::Refusal refusal, const QString& inUse, const QString& reason, const QString& act)
    {
        switch (refusal) {
        case DataSetGate::Refusal::None:
            return;
        case DataSetGate::Refusal::RowHeld:
            ShowInfo(inUse);
            return;
        case DataSetGate::Refusal::InUse: // reason: the folder and the engine's words
            ShowInfo(inUse + QStringLiteral("\r【使用中のデータフォルダ】\r") + reason
                     + QStringLiteral("\rそのデータを使用しているプログラムを終了してから、もう一度行って下さい。"));
            return;
        case DataSetGate::Refusal::UnlistedSet: // reason: the folder of a set the row does not list
            ShowInfo(QStringLiteral("このフォルダには既に会計データがあるため、共有データの%1は行えません。\r【データフォルダ】\r").arg(act)
                     + reason);
            return;
        case DataSetGate::Refusal::Failed:
            fnShowError(QStringLiteral("共有データの%1を中止しました。データは元のままです。").arg(act), reason);
            return;
        }
    }

    QStringList m_folders;
    DataSetGate m_local;
    SharedAreaGate m_area;
};

} // namespace

bool TDataSentakuListCtl::WorkingCopyUnused(const TDataSentakuRec& rec, int connectMode, const QString& refusal)
{
    // A take-out replaces the working copy and a store-back copies it: a program attached to
    // it would go on in a file no longer the data set's, or commit work the copy misses.
    QStringList folders = {rec.DATAPATH};
    for (const TDataListRec& child : rec.CHILDREN)
        folders << child.DATAPATH;
    TDM& d = dm();
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !d.FExist(JoinPath(folder, DataDbFileName), connectMode)
            || noEngineHasOpen(JoinPath(folder, DataDbFileName)))
            continue;
        // Held open: whether by another program than this one, its database tells.
        const TDM::Attachments attached = d.AccDatAttachments(1, SystemDef().HOSTNAME, folder, false);
        if (attached == TDM::Attachments::None)
            continue;
        if (attached == TDM::Attachments::Others) // Unknown was reported with its reason
            ShowInfo(refusal);
        return false;
    }
    return true;
}

int TDataSentakuListCtl::KyoyuDataGetCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty() || !workingCopyAllowed(rec.DATAPATH)
        || !WorkingCopyUnused(rec, FConnectMode, kGetInUse))
        return 0;
    // Refused while another run or program has either set: nothing has changed.
    ShareSwapHold hold(*this, rec);
    if (hold.Take(rec, RunLockKind::ShareTakeOut, FConnectMode) != DataSetGate::Refusal::None)
        return -1;
    const auto stateBox = [this](const QString& message, const QStringList& lines) {
        if (FStateBox)
            FStateBox(kStateCaption, message, lines);
        else
            ShowError(message + QLatin1Char('\r') + lines.join(QLatin1Char('\r')));
    };
    ScanSharedRoots(); // the shared roots are the folders in which copies and deletes may run
    TDataInfomation info;
    info.Mode = static_cast<quint8>(FConnectMode);
    TDataInfomationRec record;
    const bool readable = info.ReadDataInfo(rec.PASNAME, record);
    if (!readable && !IsFreeAreaName(rec.ENTTEXT)) { // a free area needs no information
        if (quiet != 1)
            stateBox(kUnreachable, {QStringLiteral("【共有データパス】"), rec.PASNAME});
        return 0;
    }

    int r = record.STATUS == 10 ? -1 : 0;
    TDataInfomationRec last = record;
    const QString fallbackName = rec.ENTTEXT.isEmpty() ? kFreeAreaText : rec.ENTTEXT;
    if (record.SHOUGOU.isEmpty())
        record.SHOUGOU = fallbackName;
    if (record.DATALISTNAME.isEmpty())
        record.DATALISTNAME = fallbackName;
    rec.ENTTEXT = rec.DISPNAME = record.DATALISTNAME;
    rec.UPDATE_LOCK = record.UPDATE_LOCK;
    rec.GASSAN = record.GASSANKBN;
    SetDataListRecFromInfo(record, rec);
    rec.KYOYULOCK = 0;
    UpdateDataListRecord(rec, 0, true);
    DeleteDataListChildRecord(rec, true);

    if (r == 0 && IsConsolidatingKind(rec.GASSAN)) {
        // The children come from the shared copy's sub-folders; a folder without a
        // database uses up its position.
        rec.CHILDCOUNT = 0;
        rec.CHILDREN.clear();
        QStringList folders;
        GetPasNameFolders(rec, folders);
        for (int i = 0; i < folders.size(); ++i) {
            if (!holdsDatabase(folders[i]))
                continue;
            TDataInfomationRec childInfo;
            info.ReadDataInfo(folders[i], childInfo);
            last = childInfo;
            if (childInfo.STATUS == 10)
                r = -1;
            TDataListRec child;
            InitDataListRecord(child, folders[i]);
            child.REC = rec.REC;
            child.ROWNO = i + 1;
            child.NETDRIVE = rec.NETDRIVE;
            child.GASSAN = kGassanChild;
            SetDataListRecFromInfo(childInfo, child);
            child.KYOYULOCK = 0;
            UpdateDataListRecord(child, 0, true);
            rec.CHILDREN.push_back(child);
            rec.CHILDCOUNT = static_cast<int32_t>(rec.CHILDREN.size());
        }
    }
    if (r == -1) {
        stateBox(kDamaged, holderLines(rec.PASNAME, last));
        return -1;
    }

    try {
        r = info.GetShareData(rec.PASNAME, rec.DATAPATH, quiet);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
        return 0;
    }
    const int result = r;
    if (r == 0) {
        try {
            info.WriteShareStatus(rec.PASNAME, 1);
        } catch (const std::exception&) {
            // the area stays as it is; nothing was taken out
        }
        bringCopiesOnline(rec.DATAPATH);
        return 0;
    }
    if (r == -1) {
        stateBox(last.STATUS == 10 ? kDamaged : kInUse, holderLines(rec.PASNAME, info.DataInfo));
        if (last.STATUS != 10 && quiet != 1)
            releaseOnRequest(rec.PASNAME, info);
    }
    rec.KYOYULOCK = r == 1 ? 1 : 0;
    // A consolidated set's row says taken out only once its distributed sets are down too:
    // a cut before leaves a take-out that the next list read gives back.
    const bool consolidating = IsConsolidatingKind(rec.GASSAN);
    if (!consolidating)
        UpdateDataListRecord(rec, 0, true);

    if (consolidating) {
        QStringList localFolders;
        GetDataPathFolders(rec, localFolders);
        for (const QString& folder : localFolders)
            if (holdsDatabase(folder))
                // gate: the working copy's distributed sets, held with it (ShareSwapHold above)
                fnRemoveDirectory(folder, false, true);
        const DistributedTakeOut children = takeOutDistributedSets(rec, info, result);
        // A consolidated set is taken out whole or not at all: one without all of its distributed
        // sets would stand taken out here while one of them is free to be taken elsewhere.
        if (result == 1 && !children.failed.isEmpty()) {
            undoTakeOut(rec, info, children);
            tellTakeOutUndone(children, quiet);
            rec.KYOYULOCK = 0;
            return 0;
        }
        for (TDataListRec& child : rec.CHILDREN) {
            child.KYOYULOCK = rec.KYOYULOCK;
            UpdateDataListRecord(child, 0, true);
        }
        UpdateDataListRecord(rec, 0, true);
    }
    bringCopiesOnline(rec.DATAPATH);
    return result;
}

int TDataSentakuListCtl::KyoyuDataHokanCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty() || !workingCopyAllowed(rec.DATAPATH)
        || !WorkingCopyUnused(rec, FConnectMode, kStoreInUse))
        return 0;
    // Refused while another run or program has either set: nothing has changed.
    ShareSwapHold hold(*this, rec);
    if (hold.Take(rec, RunLockKind::ShareStoreBack, FConnectMode) != DataSetGate::Refusal::None)
        return 0;
    ScanSharedRoots();
    TDataInfomation info;
    info.Mode = static_cast<quint8>(FConnectMode);
    // The shared distributed sets are replaced by the local ones in the same swap.
    int r = info.PutShareData(rec.PASNAME, rec.DATAPATH, quiet);
    // A set taken out here under an earlier build's records: its row and working copy say held
    // here, the shared copy names this computer by its name alone. Stored back once the operator
    // confirms that it is this computer's.
    if (r == -1 && quiet != 1 && rec.KYOYULOCK == 1 && info.EarlierBuildHoldHere(rec.DATAPATH)) {
        if (AskMessageBox(QStringLiteral("この共有データは以前のバージョンのプログラムで、コンピュータ「%1」に取得されています。\r"
                                         "このコンピュータで取得した作業用データであれば、共有データに保管できます。\r"
                                         "このコンピュータで取得した作業用データを保管しますか？\r【作業用データ】\r%2")
                              .arg(QSysInfo::machineHostName(), rec.DATAPATH),
                          TMsgDlgType::mtConfirmation, TMsgButtons::YesNo, mrNo)
            != TMsgResult::Yes)
            return 0;
        info.AcceptEarlierBuildHold = true;
        r = info.PutShareData(rec.PASNAME, rec.DATAPATH, quiet);
    }
    if (r == -1) {
        // Not held by this working copy: another computer's work is never stored over, and
        // the row is brought to what the copies say.
        const QString message = info.DataInfo.SHARE_STATUS == 2 ? kInUse : kNotHeld;
        QStringList lines = holderLines(rec.PASNAME, info.DataInfo);
        const TDataInfomation::Holder holder = TDataInfomation::HolderOf(info.DataInfo, rec.DATAPATH);
        if (rec.KYOYULOCK == 1 && (holder == TDataInfomation::Holder::Perhaps || holder == TDataInfomation::Holder::Nobody))
            lines << QString() << kKeepTheWork.arg(rec.DATAPATH); // a hold not provably this computer's
        if (FStateBox)
            FStateBox(kStateCaption, message, lines);
        else
            ShowError(message);
        settleShareHold(rec);
        return 0;
    }
    if (r != 1)
        return 0;
    bringCopiesOnline(rec.PASNAME);
    rec.KYOYULOCK = 0;
    UpdateDataListRecord(rec, 0, true);
    for (TDataListRec& child : rec.CHILDREN) {
        child.KYOYULOCK = 0;
        UpdateDataListRecord(child, 0, true);
    }
    return r;
}

void TDataSentakuListCtl::settleShareHold(TDataSentakuRec& rec)
{
    if (rec.NETDRIVE != 1 || rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty() || !rec.UNREADABLE.isEmpty())
        return;
    TDataInfomation info;
    info.Mode = static_cast<quint8>(FConnectMode);
    const bool rowHeld = rec.KYOYULOCK == 1;
    const TDataInfomation::ShareHold hold = info.SettleShareHold(rec.PASNAME, rec.DATAPATH, rowHeld);
    if (hold == TDataInfomation::ShareHold::Refused) {
        m_cutShareSwaps.erase(rec.REC); // what is told of the row is told of its cut swap
        tellSettleRefused(rec);
        return;
    }
    if (hold == TDataInfomation::ShareHold::Unknown)
        return;
    const bool held = hold == TDataInfomation::ShareHold::Held;
    QString message;
    if (held && !rowHeld)
        message = QStringLiteral("中断された共有データの取得を完了しました。");
    else if (hold == TDataInfomation::ShareHold::Released)
        message = QStringLiteral("中断された共有データの取得を取り消しました。");
    else if (hold == TDataInfomation::ShareHold::TakenAway)
        message = takenAwayText(info, rec.DATAPATH);
    else if (hold == TDataInfomation::ShareHold::StoredBack && rowHeld)
        message = QStringLiteral("中断された共有データの保管を完了しました。");
    else if (!held && rowHeld && info.DataInfo.SHARE_STATUS == 2)
        message = QStringLiteral("共有データは他のコンピュータで取得されているため、このコンピュータの取得状態を解除しました。");
    if (held != rowHeld) {
        rec.KYOYULOCK = held ? 1 : 0;
        UpdateDataListRecord(rec, 0, false);
    }
    // The distributed sets' rows follow their parent.
    run("SettleShareHold", QString(), Report::LogOnly, OnError::Rollback, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("UPDATE CHILD_DATALIST SET KYOYULOCK=:K\nWHERE REC=:REC AND GROUPID=:GROUPID"));
        bindKeys(q);
        q.Bind({{"K", rec.KYOYULOCK}, {"REC", rec.REC}});
        q.ExecQuery();
        commitWrite(tr);
    });
    for (TDataListRec& child : rec.CHILDREN)
        child.KYOYULOCK = rec.KYOYULOCK;
    if (message.isEmpty())
        return;
    m_cutShareSwaps.erase(rec.REC); // its cut swap, if any, is told in this box
    WriteErrorLog(QStringLiteral("TDataSentakuListCtl.SettleShareHold"), message + QLatin1Char(' ') + rec.PASNAME);
    ShowInfo(message + QLatin1Char('\r') + QStringLiteral("【共有データパス】\r") + rec.PASNAME);
}

void TDataSentakuListCtl::tellSettleRefused(const TDataSentakuRec& rec)
{
    // Every list read finds the same folder: the operator hears of it once while the list lives.
    if (m_settleRefusalsTold.contains(rec.DATAPATH))
        return;
    m_settleRefusalsTold << rec.DATAPATH;
    const QString message = QStringLiteral("共有データの取得・保管の状態を、このコンピュータのデータに反映できません。");
    WriteErrorLog(QStringLiteral("TDataSentakuListCtl.SettleShareHold"), message + QLatin1Char(' ') + rec.DATAPATH);
    ShowInfo(message + QLatin1Char('\r') + DataFolderWriteRefusal(rec.DATAPATH) + QLatin1Char('\r')
             + QStringLiteral("【共有データパス】\r") + rec.PASNAME);
}

void TDataSentakuListCtl::NoteCutShareSwap(int32_t rec, RunLockKind kind)
{
    m_cutShareSwaps[rec] = kind;
}

void TDataSentakuListCtl::tellCutShareSwaps()
{
    for (const auto& [rec, kind] : std::exchange(m_cutShareSwaps, {})) {
        QString message = kind == RunLockKind::ShareTakeOut
                              ? QStringLiteral("中断された共有データの取得のデータロックを解除しました。")
                              : QStringLiteral("中断された共有データの保管のデータロックを解除しました。");
        for (const TDataSentakuRec& row : FDataList)
            if (row.REC == rec && !row.PASNAME.isEmpty())
                message += QStringLiteral("\r【共有データパス】\r") + row.PASNAME;
        WriteErrorLog(QStringLiteral("TDataSentakuListCtl.tellCutShareSwaps"), message);
        ShowInfo(message);
    }
}
