// Taking a shared data set out into its working copy and storing it back.
#include "core/TDataSentakuListCtl.h"

#include <QFileInfo>
#include <QThread>

#include <exception>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TDataInfomation.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"

namespace {

const QString kStateCaption = QStringLiteral("選択データの状態");
const QString kUnreachable = QStringLiteral("共有サーバーが起動していない、接続が切断されている または "
                                            "共有サーバー上のデータ領域が削除された可能性があります。");
const QString kDamaged = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                        "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kInUse = QStringLiteral("共有データは現在使用されています。");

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

} // namespace

int TDataSentakuListCtl::KyoyuDataGetCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty())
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
    UpdateDataListRecord(rec, 0, true);

    if (IsConsolidatingKind(rec.GASSAN)) {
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
    }
    return result;
}

int TDataSentakuListCtl::KyoyuDataHokanCheck(TDataSentakuRec& rec, int32_t quiet)
{
    if (rec.PASNAME.isEmpty() || rec.DATAPATH.isEmpty())
        return 0;
    ScanSharedRoots();
    TDataInfomation info;
    info.Mode = static_cast<quint8>(FConnectMode);
    const int r = info.PutShareData(rec.PASNAME, rec.DATAPATH, quiet);
    if (r != 1)
        return 0;
    rec.KYOYULOCK = 0;
    UpdateDataListRecord(rec, 0, true);
    // The shared children are replaced by the local ones.
    QStringList sharedFolders;
    GetPasNameFolders(rec, sharedFolders);
    for (const QString& folder : sharedFolders) {
        if (!holdsDatabase(folder))
            continue;
        fnRemoveDirectory(folder, false, false);
        QThread::msleep(500); // lets a network file system settle before the folder is made again
    }
    if (IsConsolidatingKind(rec.GASSAN)) {
        for (TDataListRec& child : rec.CHILDREN) {
            if (!holdsDatabase(child.DATAPATH))
                continue;
            info.PutShareData(child.PASNAME, child.DATAPATH, 1);
            child.KYOYULOCK = rec.KYOYULOCK;
            UpdateDataListRecord(child, 0, true);
        }
    }
    return r;
}
