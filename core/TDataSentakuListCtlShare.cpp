// Taking a shared data set out into its working copy and storing it back.
#include "core/TDataSentakuListCtl.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TDataInfomation.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

const QString kStateCaption = QStringLiteral("選択データの状態");
const QString kUnreachable = QStringLiteral("共有サーバーが起動していない、接続が切断されている または "
                                            "共有サーバー上のデータ領域が削除された可能性があります。");
const QString kDamaged = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                        "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kInUse = QStringLiteral("共有データは現在使用されています。");
const QString kNotHeld = QStringLiteral("共有データはこのコンピュータで取得されていないため、保管を中止します。");

bool holdsDatabase(const QString& folder)
{
    return QFileInfo::exists(JoinPath(folder, DataDbFileName));
}

// Who holds the shared copy, under its folder.
QStringList holderLines(const QString& folder, const TDataInfomationRec& info)
{
    QStringList lines = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + folder, QString(),
                         QStringLiteral("【オペレータ】")};
    if (info.SHARE_OPCODE > 0)
        lines << QStringLiteral("　%1").arg(LoginCodeOfOpNo(info.SHARE_OPCODE, SystemDef().GROUPID));
    lines << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + info.SHARE_OPERATOR;
    return lines;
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

} // namespace

int TDataSentakuListCtl::KyoyuDataGetCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty() || !workingCopyAllowed(rec.DATAPATH))
        return 0;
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
        return 0;
    }
    if (r == -1)
        stateBox(last.STATUS == 10 ? kDamaged : kInUse, holderLines(rec.PASNAME, info.DataInfo));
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
                fnRemoveDirectory(folder, false, true);
        for (TDataListRec& child : rec.CHILDREN) {
            QString local = child.PASNAME;
            local.replace(rec.PASNAME, rec.DATAPATH);
            if (holdsDatabase(child.PASNAME) && info.GetShareData(child.PASNAME, local, 1) == 0)
                break;
            child.KYOYULOCK = rec.KYOYULOCK;
            UpdateDataListRecord(child, 0, true);
        }
        UpdateDataListRecord(rec, 0, true);
    }
    return result;
}

int TDataSentakuListCtl::KyoyuDataHokanCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty() || !workingCopyAllowed(rec.DATAPATH))
        return 0;
    ScanSharedRoots();
    TDataInfomation info;
    info.Mode = static_cast<quint8>(FConnectMode);
    // The shared distributed sets are replaced by the local ones in the same swap.
    const int r = info.PutShareData(rec.PASNAME, rec.DATAPATH, quiet);
    if (r == -1) {
        // Not held by this working copy: another computer's work is never stored over, and
        // the row is brought to what the copies say.
        const QString message = info.DataInfo.SHARE_STATUS == 2 ? kInUse : kNotHeld;
        if (FStateBox)
            FStateBox(kStateCaption, message, holderLines(rec.PASNAME, info.DataInfo));
        else
            ShowError(message);
        settleShareHold(rec);
        return 0;
    }
    if (r != 1)
        return 0;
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
    if (hold == TDataInfomation::ShareHold::Unknown)
        return;
    const bool held = hold == TDataInfomation::ShareHold::Held;
    QString message;
    if (held && !rowHeld)
        message = QStringLiteral("中断された共有データの取得を完了しました。");
    else if (hold == TDataInfomation::ShareHold::Released)
        message = QStringLiteral("中断された共有データの取得を取り消しました。");
    else if (!held && rowHeld)
        message = info.DataInfo.SHARE_STATUS == 2
                      ? QStringLiteral("共有データは他のコンピュータで取得されているため、このコンピュータの取得状態を解除しました。")
                      : QStringLiteral("中断された共有データの保管を完了しました。");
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
    WriteErrorLog(QStringLiteral("TDataSentakuListCtl.SettleShareHold"), message + QLatin1Char(' ') + rec.PASNAME);
    ShowInfo(message + QLatin1Char('\r') + QStringLiteral("【共有データパス】\r") + rec.PASNAME);
}
