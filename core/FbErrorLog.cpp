#include "core/FbErrorLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include <sys/stat.h>

#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/text/Cp932.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"

bool ConnectionLost = false;

namespace {

const long kIscInternalCheck = 335544333; // internal consistency check
const long kIscNetworkError = 335544721;  // network request failed
const int kCloseTries = 5;

QString restartText()
{
    return QStringLiteral("\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。"
                          "（[OK]後、何回かメッセージが表示される場合があります）\r"
                          "アプリケーションが終了しましたら再起動して下さい。\r");
}

QString withSharedDataNote(QString message)
{
    if (ConnectMode == cmStandAlone)
        message += QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");
    return message;
}

// Appends the record to the .log file of the folder and makes it the whole .txt file; neither is
// written through a link or into a file of another account (EFileWrite with ELOOP or EPERM).
// New files get createMode.
void writeLogIn(const QString& dir, const QByteArray& record, int createMode)
{
    const QString base = dir + QStringLiteral("/ErrFbAccess");
    if (const int err = AppendToOwnFile(base + QStringLiteral(".log"), record, true, createMode))
        throw EFileWrite(base + QStringLiteral(".log"), "append", err);
    // A FIFO, a socket or a device under the name is someone's, as a link would be.
    const QString txt = base + QStringLiteral(".txt");
    struct stat st {};
    if (::lstat(QFile::encodeName(txt).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)
        && !S_ISDIR(st.st_mode))
        throw EFileWrite(txt, "replace", EPERM);
    // gate: the error log
    WriteFileAtomically(txt, record, createMode);
}

} // namespace

QString ErrorLogFallbackFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsOwnFolder(runtime))
        return runtime;
    const QString folder = JoinPath(UserCacheFolder(), QStringLiteral("qxlog"));
    QDir().mkpath(UserCacheFolder());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

namespace {

// The log folder is shared with the other accounts of the data root: a record it refuses goes to
// this account's runtime folder, and the operator is told once of each file refused.
void writeLog(const QString& line1, const QString& line2)
{
    const QString dir = SystemDef().LOGDIR;
    if (dir.isEmpty()) // before the environment is prepared there is no log folder
        throw std::runtime_error("no log folder yet");
    QDir().mkpath(dir);
    const QByteArray record = Cp932::FromUnicode(line1 + QStringLiteral("\r\n") + line2 + QStringLiteral("\r\n"));
    QString refused;
    try {
        writeLogIn(dir, record, 0644);
        return;
    } catch (const EFileWrite& e) {
        if (e.Errno() != ELOOP && e.Errno() != EPERM && e.Errno() != EISDIR)
            throw;
        refused = e.Path();
    }
    const QString elsewhere = ErrorLogFallbackFolder();
    writeLogIn(elsewhere, record, 0600);
    static std::mutex toldGuard;
    static QSet<QString> told; // each refused file is told of once
    {
        const std::lock_guard<std::mutex> hold(toldGuard);
        if (told.contains(refused))
            return;
        told.insert(refused);
    }
    const QString note = QStringLiteral("エラーログ(%1)は、リンクか、この利用者の通常のファイルでないため、書き込みませんでした。\r"
                                        "記録は %2 のエラーログに書き込みます。")
                             .arg(refused, elsewhere);
    // A box is drawn only on the application's thread; a worker's record tells the Qt log.
    if (!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread())
        ShowWarning(note);
    else
        qWarning("%s", qUtf8Printable(note));
}

// Closes a connection the server may have dropped, at most five times.
bool closeConnection(FbDatabase& db)
{
    for (int i = 0; i < kCloseTries && db.Connected(); ++i) {
        db.ForceClose();
        db.Close();
    }
    return !db.Connected();
}

void showNetworkLost()
{
    ConnectionLost = true;
    ShowMessageBox(withSharedDataNote(QStringLiteral("何らかの原因でネットワークが物理的に切断されている か "
                                                     "Firebirdサービス(RDBMS)との通信が切断されました。")
                                      + restartText()),
                   TMsgDlgType::mtError);
    RequestTerminate();
}

void reconnect()
{
    if (!dmExists())
        return;
    TDM& d = dm();
    const TSystemDef& sd = SystemDef();
    bool failed = !closeConnection(d.IBDatabaseDEF) || !d.fnAccDefConnected(sd.HOSTNAME);
    if (failed)
        showNetworkLost();
    const bool datOpen = !d.IBDatabaseDAT.Params().isEmpty();
    if (!closeConnection(d.IBDatabaseDAT))
        failed = true;
    else if (datOpen && !d.fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        failed = true;
    if (failed)
        showNetworkLost();
}

// The two lines of one record: where and when, then what failed. A record that cannot
// be written is lost; the operator still gets the message.
void logRecord(const QString& context, long code, int sqlCode, const QString& status, const QString& text)
{
    const TSystemDef& sd = SystemDef();
    // The file as the data set's connection names it, without the server its name may carry:
    // the server is the setting's, once.
    const QString dbName = dmExists() ? dm().IBDatabaseDAT.FilePath() : QString();
    const QString line1 = QStringLiteral("%1,%2,%3,Serial=%4,AppVer=%5,DBName=%6:%7,DataVer=")
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")),
                                   sd.PCNAME, QString::number(sd.OPNO), sd.SERIAL, sd.APPVER, sd.HOSTNAME, dbName);
    const QString line2 = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
                              .arg(context, QString::number(code), QString::number(sqlCode), status, text);
    try {
        writeLog(line1, line2);
    } catch (const std::exception& ex) {
        qWarning("database error log not written: %s", ex.what());
    }
}

} // namespace

void WriteErrorLog(const QString& context, const QString& text)
{
    logRecord(context, 0, 0, FbErrorMessage(0, 0), text);
}

QString ExceptionText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void LogFailure(const std::exception& e, const QString& context)
{
    if (const auto* db = dynamic_cast<const FbError*>(&e)) {
        FbErrorLog(*db, context, QString(), false);
        return;
    }
    WriteErrorLog(context, ExceptionText(e));
}

void ShowErrorWithDetail(const QString& text, const QString& detail, TMsgDlgType type)
{
    if (text.isEmpty() && detail.isEmpty())
        return;
    QString shown = text;
    if (!detail.isEmpty())
        shown += QStringLiteral("\r\r[詳細情報]\r") + detail;
    ShowMessageBox(shown, type);
}

void fnShowError(const QString& message, const QString& detail, TMsgDlgType type)
{
    ShowErrorWithDetail(message, detail, type);
}

void FbErrorLog(const FbError& e, const QString& context, const QString& message, bool reconnectAllowed)
{
    if (ConnectionLost)
        return;
    const long code = e.IscErrorCode();
    const QString status = FbStatusText(e);
    logRecord(context, code, e.SQLCode(), status, e.Message());

    // A network failure is judged by the client's own classification: the engine
    // reports a dropped server under several codes, 335544721 among them.
    const bool networkError = code == kIscNetworkError || e.IsConnectionLost();
    QString shown = message;
    if (code == kIscInternalCheck) {
        ConnectionLost = true;
        shown = status + restartText();
    }
    if (!shown.isEmpty()) {
        if (!ConnectionLost) {
            if (!networkError)
                fnShowError(shown,
                            QStringLiteral("IBXエラーコード:%1").arg(code) + QLatin1Char('\r') + e.Message()
                                + QLatin1Char('\r') + status,
                            TMsgDlgType::mtError);
        } else {
            ShowMessageBox(withSharedDataNote(shown), TMsgDlgType::mtError);
        }
    }
    if (ConnectionLost) {
        RequestTerminate();
        return;
    }
    if (reconnectAllowed && networkError)
        reconnect();
}
