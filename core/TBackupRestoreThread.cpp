// TBackupRestoreThread: the run and its steps.

#include "core/TBackupRestoreThread.h"

#include <QFileInfo>
#include <QMetaObject>

#include <exception>

#include "core/AppGlobals.h"
#include "core/EServerSilent.h"
#include "core/FbErrorLog.h"
#include "core/FileManTransfer.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/MyNumberAdminPassword.h"
#include "core/MyNumberClearedCopy.h"
#include "core/ServerWait.h"
#include "core/TEndWait.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TMyNumberIO.h"
#include "core/TSystemDef.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"

namespace {


enum class DbKind { None, System, Accounting };

// Told by the file name inside the path, the system database's name first.
DbKind kindOf(const QString& databaseFile)
{
    if (databaseFile.contains(SysDbFileName))
        return DbKind::System;
    if (databaseFile.contains(DataDbFileName))
        return DbKind::Accounting;
    return DbKind::None;
}

QString notOurData()
{
    return QStringLiteral("指定されたファイルはアンブレル財務用のデータではありません。");
}

QString backupStopped()
{
    return QStringLiteral("データベースの保存処理を中止しました。");
}

QString restoreStopped()
{
    return QStringLiteral("データベースの復元処理を中止しました。");
}

QString cancelledText(int mode)
{
    return mode == 0 ? QStringLiteral("キャンセルされたため、データベースの保存処理を中止しました。")
                     : QStringLiteral("キャンセルされたため、データベースの復元処理を中止しました。");
}

// The file-manager database is connected for one transfer and closed again on every way out.
class FileManSession
{
public:
    FileManSession() : m_connected(dm().fnFileManConnected(SystemDef().HOSTNAME)) {}
    ~FileManSession()
    {
        if (dm().IBFileMan.Connected())
            dm().IBFileMan.Close();
    }
    FileManSession(const FileManSession&) = delete;
    FileManSession& operator=(const FileManSession&) = delete;
    bool Connected() const { return m_connected; }

private:
    bool m_connected;
};

// The server work folder exists (made when missing) and the work file of this run in it.
// The work file is removed when the object goes.
class ServerWorkFile
{
public:
    ServerWorkFile(const QString& folder, const QString& token)
        : m_folder(folder.isEmpty() ? SystemDef().SVBACKUPDIR : folder), m_file(JoinPath(m_folder, QStringLiteral("qxacc.") + token))
    {
    }
    ~ServerWorkFile()
    {
        if (dm().FExist(m_file, ConnectMode))
            // gate: the run's work file on the server
            dm().FDel(m_file, ConnectMode, false);
    }
    ServerWorkFile(const ServerWorkFile&) = delete;
    ServerWorkFile& operator=(const ServerWorkFile&) = delete;

    bool Prepare() const { return dm().DExist(m_folder, ConnectMode) || dm().MkDir(m_folder, ConnectMode); }
    const QString& File() const { return m_file; }

private:
    QString m_folder, m_file;
};

} // namespace

TBackupRestoreThread::TBackupRestoreThread(bool createSuspended)
    : ProcessName(AppInfo().AppTitle)
{
    ClearZoneInfo();
    if (!createSuspended)
        Start();
}

TBackupRestoreThread::~TBackupRestoreThread() = default;

void TBackupRestoreThread::Start()
{
    m_terminated = false;
    QMetaObject::invokeMethod(&m_context, [this] { Execute(); }, Qt::QueuedConnection);
}

void TBackupRestoreThread::RunToEnd()
{
    // The run's end wakes the wait: the caller goes on at once, not at its next poll.
    TEndWait end;
    m_terminated = false;
    QMetaObject::invokeMethod(&m_context, [this, &end] {
        Execute();
        end.End();
    }, Qt::QueuedConnection);
    end.Wait();
}

void TBackupRestoreThread::Execute()
{
    struct MarkEnd {
        std::atomic<bool>& flag;
        ~MarkEnd() { flag = true; }
    } markEnd{m_terminated};
    Success = 0;
    MessageText.clear();
    MessageText2.clear();
    InUseFolder.clear();
    try {
        switch (Mode) {
        case 0:
            if (MyNumberCheck == 1) {
                if (USEMYNUMBER == 0) {
                    LogMyNumber = 0;
                    ExcludeMyNumber = 0;
                    MyNumberAction = 0;
                } else {
                    ConfirmMyNumber();
                    if (!Success)
                        break;
                }
                Success = 0;
            }
            BackupData();
            break;
        case 1:
            // Refused before the run opens or writes anything of the data set.
            if (dm().RefuseRestore(TDM::OnLocalEngine(ServerName) ? QString() : ServerName,
                                   DatabaseFile)) {
                MessageText = restoreStopped();
                break;
            }
            if (MyNumberCheck == 1) {
                ConfirmMyNumber();
                if (!Success)
                    break;
                Success = 0;
            }
            RestoreData();
            break;
        case 2:
            CopyDatabase();
            break;
        case 3:
            RebuildDatabase();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A step that breaks off is a failed run; what it did to files is undone where it
        // happened, and the detail goes to the error log. A server that stopped answering
        // under the run is the reason the operator is told as well.
        LogFailure(e, QStringLiteral("TBackupRestoreThread.Execute"));
        Success = 0;
        if (Mode == 0 || Mode == 1) {
            const QString stopped = Mode == 0 ? backupStopped() : restoreStopped();
            const auto* silent = dynamic_cast<const EServerSilent*>(&e);
            MessageText = silent ? silent->Reason() : stopped;
            MessageText2 = silent ? stopped : QString();
        }
    }
    // A run the operator cancelled says so, and only that.
    if (!Success && (Mode == 0 || Mode == 1) && ServerWait::Cancelled()) {
        MessageText = cancelledText(Mode);
        MessageText2.clear();
    }
}

void TBackupRestoreThread::ConfirmMyNumber()
{
    MyNumberAction = 0;
    ExcludeMyNumber = 0;
    Success = 1;
    if (kindOf(DatabaseFile) != DbKind::Accounting)
        return; // the system database holds no personal numbers
    if (Mode == 0) {
        if (AskMyNumber == 0) {
            MyNumberAction = 6;
            return;
        }
        if (!SystemDef().MYNUMBER_ADM) {
            ShowInfo(QStringLiteral("保存データにマイナンバー情報は含まれません。"));
            ExcludeMyNumber = 1;
            return;
        }
        if (AskMessageBox(QStringLiteral("保存データにマイナンバー情報を含めますか？"), TMsgDlgType::mtConfirmation,
                          TMsgButtons::YesNo)
            != TMsgResult::Yes) {
            ExcludeMyNumber = 1;
            return;
        }
        MyNumberAction = 6;
        TMyNumberIO io;
        io.LoadMyNumberSettings(ServerName, DatabaseFile, QString(), ProcessName);
        Success = fnInputMyNumberAdminPassword(io.Password) ? 1 : 0;
        if (!Success) {
            MessageText = backupStopped();
            MessageText2.clear();
        }
    } else if (Mode == 1) {
        TMyNumberIO io;
        io.LoadMyNumberSettings(ServerName, DatabaseFile, QString(), ProcessName);
        if (io.USE == 1 && USEMYNUMBER == 0) {
            Success = 0;
            MessageText = QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。");
            MessageText2 = restoreStopped();
        } else if (USEMYNUMBER == 1) {
            MyNumberAction = 7;
        }
    }
}

void TBackupRestoreThread::BackupData()
{
    const DbKind kind = kindOf(DatabaseFile);
    if (kind == DbKind::None) {
        Success = 0;
        MessageText = notOurData();
        MessageText2 = backupStopped();
        return;
    }
    const bool accounting = kind == DbKind::Accounting;
    if (accounting && LogMyNumber == 1 && MyNumberAction == 6) {
        // Logged before the backup, so that the backup holds the row.
        TMyNumberIO io;
        TMyNumberLogRec rec;
        io.MakeLogRecord(rec, 6, ProcessName);
        io.WriteLog(rec, ServerName, DatabaseFile);
    }
    const auto backupWithZone = [this](const QString& database) {
        return backupDatabase(database) && (WriteZone != 1 || WriteZoneInfo(BackupFile));
    };
    bool ok = false;
    if (accounting && ExcludeMyNumber == 1) {
        // Taken from a cleared copy: the live data set is never changed for it. The zone
        // says the backup carries no personal numbers; the field then tells the data set's
        // own switch again.
        MyNumberClearedCopy copy(ServerName, DatabaseFile);
        const bool made = copy.Make(ProcessName + QStringLiteral("＞データ保存"));
        const int32_t use = made ? copy.Use() : USEMYNUMBER;
        USEMYNUMBER = 0;
        try {
            ok = made && backupWithZone(copy.DatabaseFile());
        } catch (...) {
            USEMYNUMBER = use;
            throw;
        }
        USEMYNUMBER = use;
    } else {
        ok = backupWithZone(DatabaseFile);
    }
    Success = ok ? 1 : 0;
    if (!ok) {
        MessageText = backupStopped();
        MessageText2.clear();
    }
}

void TBackupRestoreThread::RestoreData()
{
    const DbKind kind = kindOf(DatabaseFile);
    if (kind == DbKind::None) {
        Success = 0;
        MessageText = notOurData();
        MessageText2 = restoreStopped();
        return;
    }
    const QString folder = fnExcludeBackslash(QFileInfo(DatabaseFile).path());
    const TDM::Attachments attachments = dm().AccDatAttachments(kind == DbKind::System ? 0 : 1, ServerName, folder, false);
    if (attachments == TDM::Attachments::Others) {
        refuseInUse(folder);
        return;
    }
    if (attachments != TDM::Attachments::None) {
        Success = 0;
        // Shown with its reason (the database cannot be attached, or belongs to another
        // database account): no operator is named who may not be there.
        MessageText = QStringLiteral("このデータの使用状況を確認できないため、復元処理を行うことが出来ません。");
        MessageText2 = restoreStopped();
        return;
    }
    const bool carriesMyNumber = kind == DbKind::Accounting && MyNumberAction == 7;
    TMyNumberIO io;
    if (carriesMyNumber)
        io.KeepLogList(ServerName, DatabaseFile);
    dm().LastRestoreInUse = false; // set by this run's restore alone
    Success = restoreDatabase() ? 1 : 0;
    if (!Success) {
        // A program that attached after the check above refused the restore's shutdown.
        if (dm().LastRestoreInUse) {
            refuseInUse(folder);
            return;
        }
        MessageText = restoreStopped();
        MessageText2.clear();
        return;
    }
    if (carriesMyNumber) {
        if (ProcessName.isEmpty())
            ProcessName = AppInfo().AppTitle;
        if (LogMyNumber == 1) {
            TMyNumberLogRec rec;
            io.MakeLogRecord(rec, 7, ProcessName);
            io.WriteLog(rec, ServerName, DatabaseFile);
        }
        io.MergeLogList(ServerName, DatabaseFile);
    }
}

void TBackupRestoreThread::refuseInUse(const QString& folder)
{
    Success = 0;
    MessageText = QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。");
    MessageText2 = restoreStopped();
    // A caller that holds the set tells the operator which program and folder to look at.
    InUseFolder = folder;
}

void TBackupRestoreThread::CopyDatabase()
{
    TDM& d = dm();
    const int restoreIndexes = RestoreIndexes;
    bool ok = false;
    d.LastRestoreInUse = false; // set by this run's restore alone
    // gate: the worker's caller holds the target's set (a caller setting a restoring mode is checked)
    if (TDM::OnLocalEngine(ServerName))
        ok = d.BackupFDB(3, QString(), DatabaseFile, BackupFile, false)
             && d.RestoreFDB(3, QString(), TargetDatabaseFile, BackupFile, restoreIndexes); // gate: as above
    else if (ServerKind == 1)
        ok = d.GbakBackup(0, ServerName, DatabaseFile, BackupFile, true)
             && d.GbakRestore(0, ServerName, TargetDatabaseFile, BackupFile, restoreIndexes); // gate: as above
    else
        ok = d.BackupFDB(0, ServerName, DatabaseFile, BackupFile, true)
             && d.RestoreFDB(0, ServerName, TargetDatabaseFile, BackupFile, restoreIndexes); // gate: as above
    Success = ok ? 1 : 0;
    // A program attached to the target refused the restore's shutdown: nothing was replaced.
    if (!ok && d.LastRestoreInUse)
        refuseInUse(fnExcludeBackslash(QFileInfo(TargetDatabaseFile).path()));
}

void TBackupRestoreThread::RebuildDatabase()
{
    TargetDatabaseFile = DatabaseFile;
    CopyDatabase();
}

bool TBackupRestoreThread::backupDatabase(const QString& database)
{
    TDM& d = dm();
    if (TDM::OnLocalEngine(ServerName))
        return d.BackupFDB(3, QString(), database, BackupFile, false);
    if (ServerKind == 1)
        return sharedBackup(database);
    return d.BackupFDB(0, ServerName, database, BackupFile, true);
}

bool TBackupRestoreThread::restoreDatabase()
{
    TDM& d = dm();
    const int pageSize = KeepPageSize ? 0 : TDM::kRestorePageSize;
    // gate: the worker's caller holds the set (a caller setting a restoring mode is checked)
    if (TDM::OnLocalEngine(ServerName))
        return d.RestoreFDB(3, QString(), DatabaseFile, BackupFile, RestoreIndexes, pageSize);
    if (ServerKind == 1)
        return sharedRestore();
    // gate: as above
    return d.RestoreFDB(0, ServerName, DatabaseFile, BackupFile, RestoreIndexes, pageSize);
}

bool TBackupRestoreThread::sharedBackup(const QString& database)
{
    const FileManSession fileMan;
    if (!fileMan.Connected())
        return dm().GbakBackup(0, ServerName, database, BackupFile, true);
    const QString token = NewTransferToken();
    const ServerWorkFile work(ServerWorkFolder, token);
    if (!work.Prepare() || !dm().BackupFDB(0, ServerName, database, work.File(), true))
        return false;
    try {
        // gate: the backup file fetched from the server to where the operator keeps it
        return FetchServerFile(token, work.File(), BackupFile);
    } catch (const EFileWrite& e) {
        // The folder this computer keeps the backup in has no room for what the server wrote.
        if (!IsNoRoomError(e.Errno()))
            throw;
        LogFailure(e, QStringLiteral("TBackupRestoreThread.Execute"));
        dm().TellBackupFolderFull(fnExcludeBackslash(QFileInfo(BackupFile).path()));
        return false;
    }
}

bool TBackupRestoreThread::sharedRestore()
{
    const FileManSession fileMan;
    const int pageSize = KeepPageSize ? 0 : TDM::kRestorePageSize;
    if (!fileMan.Connected())
        // gate: the worker's caller holds the set (a caller setting a restoring mode is checked)
        return dm().GbakRestore(0, ServerName, DatabaseFile, BackupFile, RestoreIndexes, pageSize);
    const QString token = NewTransferToken();
    const ServerWorkFile work(ServerWorkFolder, token);
    // gate: as above
    return work.Prepare() && SendFileToServer(token, BackupFile, work.File())
           && dm().RestoreFDB(0, ServerName, DatabaseFile, work.File(), RestoreIndexes, pageSize);
}
