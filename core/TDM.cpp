#include "core/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cassert>
#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/SystemUtils.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTwoPhaseCommit.h"
#include "platform/text/FileIdentity.h"

namespace {

TDM* g_dm = nullptr;

const long kIscIoError = 335544344; // the database file cannot be opened
const long kIscShutdown = 335544528; // the database is shut down
const char kFileManFileName[] = "qxfileman.fdb";

QString joinPath(const QString& folder, const QString& file)
{
    return folder + QLatin1Char('/') + file;
}


// The catalogue row of a data folder: a data set may be dropped only when its
// folder is one the catalogue lists (or a distributed "%.3d" sub-folder of one).
bool isCataloguedDataSet(TDM& d, const QString& dataPath)
{
    QString path = QDir::cleanPath(dataPath);
    const QFileInfo info(path);
    QStringList candidates{path.toUpper()};
    if (info.fileName().size() == 3 && info.fileName().toInt() > 0)
        candidates << info.path().toUpper();
    FbTransactionGuard tr(d.IBTransactionDEF);
    for (const char* table : {"DATALIST", "DATALIST_EX"}) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE GROUPID=:GROUPID AND UPPER(PASNAME)=:PASNAME")
                          .arg(QLatin1String(table)));
        for (const QString& candidate : candidates) {
            q.Bind({{"GROUPID", SystemDef().GROUPID}, {"PASNAME", candidate}});
            q.Open();
            const bool found = q.Field(0).AsInteger() > 0;
            q.Close();
            if (found) {
                tr.Commit();
                return true;
            }
        }
    }
    tr.Commit();
    return false;
}

// Whether an attachment other than this connection's own is open on its database. Runs
// in a transaction of its own; system attachments of the engine do not count. The monitoring
// table shows every attachment only to the database's owner and the administrator, so for
// any other account it cannot be told, and that is an error rather than a "no".
bool othersAttached(FbDatabase& db)
{
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT (SELECT COUNT(*) FROM MON$ATTACHMENTS"));
    q.AddLine(QStringLiteral("WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$SYSTEM_FLAG=0),"));
    q.AddLine(QStringLiteral("UPPER(TRIM(CURRENT_USER)), UPPER(TRIM(RDB$OWNER_NAME)) FROM RDB$RELATIONS"));
    q.AddLine(QStringLiteral("WHERE RDB$RELATION_NAME='RDB$DATABASE'"));
    q.Open();
    const bool others = q.Field(0).AsInteger() > 0;
    const QString user = q.Field(1).AsString();
    const QString owner = q.Field(2).AsString(); // read before Close, which empties the fields
    const bool seesAll = user == QLatin1String("SYSDBA") || user == owner;
    q.Close();
    tr.Commit();
    if (!seesAll) // its monitoring table shows this account's own attachments only
        throw std::runtime_error(QStringLiteral("このデータベースの所有者（%1）が、接続したデータベースの利用者（%2）と異なるため、"
                                                "他の接続があるかどうかを確認できません。\r"
                                                "データベースの所有者の利用者で接続するよう設定を変えるか、"
                                                "このデータベースを所有者の利用者で保存し、この利用者で復元してから、もう一度実行して下さい。")
                                     .arg(owner, user)
                                     .toStdString());
    return others;
}

// What the operator is told of a database in full shutdown: nobody uses it, and how it is
// brought back.
QString shutDownText(const QString& databaseName)
{
    return QStringLiteral("データベースは停止（シャットダウン）されています。"
                          "管理者がデータベースを使用できる状態に戻す（gfix -online %1）まで接続できません。")
        .arg(databaseName);
}

// Runs one attachment question on the database. When it cannot be told, the failure is logged
// and shown under the context, and the answer says so: the callers count it as in use. A
// database shut down refuses the question's attach: that is said as such, never taken for a
// connection of this program that was lost.
template <typename Ask>
TDM::Attachments reportedAttachments(const QString& context, const QString& databaseName, Ask ask)
{
    const QString message = QStringLiteral("データベースの使用情報の取得に失敗しました。");
    try {
        return ask() ? TDM::Attachments::Others : TDM::Attachments::None;
    } catch (const FbError& e) {
        if (e.IscErrorCode() == kIscShutdown) {
            FbErrorLog(e, context, QString(), false);
            fnShowError(message + u'\r' + shutDownText(databaseName), e.Message());
        } else {
            FbErrorLog(e, context, message);
        }
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return TDM::Attachments::Unknown;
}

} // namespace

TDM::TDM()
{
    assert(!g_dm);
    g_dm = this;
    for (QTimer* timer : {&TimerFormClose, &TimerSyoriKidou})
        timer->setInterval(100);
    QObject::connect(&TimerFormClose, &QTimer::timeout, [this] { TimerFormCloseTimer(); });
    QObject::connect(&TimerSyoriKidou, &QTimer::timeout, [this] { TimerSyoriKidouTimer(); });
}

TDM::~TDM()
{
    IBFileMan.Close();
    IBDatabaseDAT.Close();
    IBDatabaseDEF.Close();
    g_dm = nullptr;
}

TDM& dm()
{
    assert(g_dm);
    return *g_dm;
}

bool dmExists()
{
    return g_dm != nullptr;
}

bool TDM::OnLocalEngine(const QString& server)
{
    return server.isEmpty() || server == QLatin1String(kLocalServer);
}

bool TDM::FilesHandledHere(const QString& server)
{
    return ConnectMode == cmStandAlone || OnLocalEngine(server);
}

bool TDM::FilesOnThisComputer(const QString& server)
{
    return ConnectMode == cmStandAlone || HostIsThisComputer(server);
}

QString TDM::DatabaseName(const QString& server, const QString& folder, const QString& file)
{
    if (ConnectMode != cmStandAlone && !OnLocalEngine(server))
        return server + QLatin1Char(':') + joinPath(folder, file);
    return joinPath(folder, file);
}

void TDM::connect(FbDatabase& db, const QString& name)
{
    const TSystemDef& sd = SystemDef();
    db.SetDatabaseName(name);
    db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                  QStringLiteral("lc_ctype=SJIS_0208")});
    // Every connection of the module names the folder, so no commit over two databases
    // and no limbo resolution depends on a caller having named it first.
    const QString root = !sd.DATAROOT.isEmpty() ? sd.DATAROOT : QFileInfo(QFileInfo(db.FilePath()).path()).path();
    db.SetTwoPhaseRecordFolder(joinPath(root, QStringLiteral("twophase")));
    db.Open();
}

bool TDM::fnAccDefConnected(const QString& Server, bool ShowError)
{
    const TSystemDef& sd = SystemDef();
    const QString server = Server.isEmpty() ? sd.HOSTNAME : Server;
    if (IBDatabaseDEF.Connected())
        return true;
    const QString message = QStringLiteral("システムデータベースの接続処理に失敗しました。");
    try {
        connect(IBDatabaseDEF, DatabaseName(server, sd.SYSDIR, SysDbFileName));
        return IBDatabaseDEF.Connected();
    } catch (const FbError& e) {
        if (!ShowError)
            throw;
        FbErrorLog(e, QStringLiteral("TDM.fnAccDefConnected"), message, false);
    } catch (const std::exception& e) {
        if (!ShowError)
            throw;
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

bool TDM::fnFileManConnected(const QString& Server)
{
    const TSystemDef& sd = SystemDef();
    // Only a local file can be looked at before connecting; on a server a
    // missing file makes the connect fail, with the same silent false.
    if (ConnectMode == cmStandAlone && !QFileInfo::exists(joinPath(sd.SYSDIR, QLatin1String(kFileManFileName))))
        return false;
    const QString server = Server.isEmpty() ? sd.HOSTNAME : Server;
    if (IBFileMan.Connected())
        return true;
    try {
        connect(IBFileMan, DatabaseName(server, sd.SYSDIR, QLatin1String(kFileManFileName)));
        return IBFileMan.Connected();
    } catch (const std::exception&) {
        return false;
    }
}

bool TDM::fnAccDatConnected(const QString& Server, const QString& DataPath, bool RecordUse)
{
    const TSystemDef& sd = SystemDef();
    const QString server = Server.isEmpty() ? sd.HOSTNAME : Server;
    const QString dataPath = DataPath.isEmpty() ? sd.DataDir : DataPath;
    const QString message = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                           "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");
    try {
        IBDatabaseDAT.Close();
        const QString name = DatabaseName(server, dataPath, DataDbFileName);
        try {
            connect(IBDatabaseDAT, name);
        } catch (const FbError& e) {
            // A restore killed after it shut the database down is finished first.
            if (e.IscErrorCode() != kIscShutdown || !FinishCutRestore(name))
                throw;
            connect(IBDatabaseDAT, name);
        }
        SetAsideRestoreCopy(name);
        if (ConnectMode == cmStandAlone)
            RemoveAbandonedWorkBackup(IBDatabaseDAT.FilePath());
        resolveLimbo();
        if (AccDatOpenedHook)
            AccDatOpenedHook(IBDatabaseDAT, IBDatabaseDAT.FilePath());
        // The in-use mark goes only to the information file, kept in stand-alone mode.
        if (RecordUse && ConnectMode == cmStandAlone)
            recordDataUse(dataPath, 2, true, false);
        return IBDatabaseDAT.Connected();
    } catch (const FbError& e) {
        if (e.IsInUse()) {
            // Shut down or held by a backup tool or gfix: in use, not damaged, and nothing
            // to verify until it is free again. The error log takes a shutdown for a lost
            // connection and shows nothing, so the operator is told here, with what is true:
            // a database shut down stays so until someone brings it back online.
            FbErrorLog(e, QStringLiteral("TDM.fnAccDatConnected"), QString(), false);
            fnShowError(e.IscErrorCode() == kIscShutdown
                            ? QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r")
                                  + shutDownText(DatabaseName(server, dataPath, DataDbFileName))
                            : QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                             "別のプロセスがデータファイルを使用中です。しばらくしてから、もう一度やり直して下さい。"),
                        e.Message());
        } else {
            FbErrorLog(e, QStringLiteral("TDM.fnAccDatConnected"), message, false);
            if (e.IscErrorCode() != kIscIoError)
                fnCallExternalCheck(server, dataPath, 1, 0);
        }
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    // A data set whose use could not be recorded is not left open behind a false.
    IBDatabaseDAT.Close();
    return false;
}

void TDM::resolveLimbo()
{
    // A journal left in limbo by a killed import would refuse every reader of its rows: a run
    // that cannot be ended is never left so without the operator being told why and what to do.
    try {
        QStringList undecided;
        for (const QString& line : FbTwoPhaseCommit::ResolveLimbo(IBDatabaseDAT, &undecided))
            WriteErrorLog(QStringLiteral("TDM.ResolveLimbo"), line);
        for (const QString& text : undecided) {
            const qsizetype end = text.indexOf(u'\r');
            fnShowError(text.left(end), text.mid(end + 1), TMsgDlgType::mtWarning);
        }
    } catch (const FbError& e) {
        LogFailure(e, QStringLiteral("TDM.ResolveLimbo"));
    }
}

bool TDM::AccDatDisconnect(const QString& DataPath, bool WriteInfo, bool UpdateList)
{
    const QString dataPath = DataPath.isEmpty() ? SystemDef().DataDir : DataPath;
    const bool writeInfo = WriteInfo && ConnectMode == cmStandAlone;
    const bool updateList = UpdateList && RunMode != 1;
    struct CloseAtEnd {
        FbDatabase& db;
        ~CloseAtEnd()
        {
            db.Close();
            db.SetParams({});
        }
    } closeAtEnd{IBDatabaseDAT};
    // Read from the still-open database, so both records describe the data set as closed.
    if (writeInfo || updateList)
        recordDataUse(dataPath, 1, writeInfo, updateList);
    return true;
}

bool TDM::AccDatInConnection(int Kind, const QString& Server, const QString& Folder, bool KeepConnection)
{
    return AccDatAttachments(Kind, Server, Folder, KeepConnection) != Attachments::None;
}

TDM::Attachments TDM::AccDatAttachments(int Kind, const QString& Server, const QString& Folder, bool KeepConnection)
{
    const TSystemDef& sd = SystemDef();
    const QString server = Server.isEmpty() ? sd.HOSTNAME : Server;
    if (Folder.trimmed().isEmpty())
        return Attachments::None;
    const QString folder = QDir::cleanPath(Folder.trimmed());
    const QString fileName = Kind == 0 ? SysDbFileName : DataDbFileName;
    const QString file = QDir::cleanPath(joinPath(folder, fileName));
    FbDatabase& db = Kind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    // On this computer a database that is surely not there is one nobody is attached to,
    // whichever name the server goes by; through the server its attach would only fail. One
    // in a folder this account may not search is not known to be absent: the attach tells.
    const bool local = FilesOnThisComputer(server);
    const QString context = QStringLiteral("TDM.AccDatInConnection");
    // This process's own attachment is left out by asking the database itself, so the
    // connection stays open and a transaction the caller has open is not touched.
    if (db.Connected() && QDir::cleanPath(db.FilePath()).toLower() == file.toLower())
        return KeepConnection ? Attachments::Others : reportedAttachments(context, db.DatabaseName(), [&] { return othersAttached(db); });
    if (local && SurelyAbsent(QFile::encodeName(file).constData()))
        return Attachments::None;
    // When it cannot be told, the data set counts as in use: nothing is replaced under a user.
    return attachmentsOf(DatabaseName(server, folder, fileName), context);
}

TDM::Attachments TDM::AccDatAttachedElsewhere(const QString& Server, const QString& DataPath)
{
    const QString server = Server.isEmpty() ? SystemDef().HOSTNAME : Server;
    return attachmentsOf(DatabaseName(server, DataPath, DataDbFileName), QStringLiteral("TDM.AccDatAttachedElsewhere"));
}

TDM::Attachments TDM::attachmentsOf(const QString& databaseName, const QString& context)
{
    // The database's own monitoring table shows every attachment to its owner, which the
    // settings' account is; the server-wide list of the services needs the administrator.
    return reportedAttachments(context, databaseName, [&] {
        FbDatabase probe;
        connect(probe, databaseName);
        return othersAttached(probe);
    });
}

bool TDM::AccDatDropDatabase(const QString& Server, const QString& DataPath)
{
    const TSystemDef& sd = SystemDef();
    const QString server = Server.isEmpty() ? sd.HOSTNAME : Server;
    if (DataPath.isEmpty())
        return false;
    const QString message = QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");
    try {
        if (!isCataloguedDataSet(*this, DataPath)) {
            fnShowError(message, QStringLiteral("データ一覧に登録されていないフォルダです。\r%1").arg(DataPath));
            return false;
        }
        FbDatabase db;
        const QString file = joinPath(DataPath, DataDbFileName);
        db.SetDatabaseName(ConnectMode == cmStandAlone ? file : server + QLatin1Char(':') + file);
        db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                      QStringLiteral("lc_ctype=SJIS_0208")});
        db.Open();
        // gate: the drop itself: a caller of AccDatDropDatabase is checked
        db.DropDatabase();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.AccDatDropDatabase"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

void TDM::DeleteLogonInfo()
{
    const QString message = QStringLiteral("ログイン情報の削除に失敗しました。");
    try {
        FbTransactionGuard tr(IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"));
        q.Bind({{"OPCODE", OwnLogonOpCode()}});
        q.ExecQuery();
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.DeleteLogonInfo"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
}
