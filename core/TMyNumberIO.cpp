/*
 * Keeps the My Number log (MYNUMBER_LOG) and the My Number settings of an accounting data set.
 * Methods that take a server and file first open a DataSetSession, then do their work in one
 * transaction on IBTransactionDAT inside reported(), which turns exceptions into a message and
 * false. Two pairs share state through the object: KeepLogList fills LogList and SHOUGOU for
 * MergeLogList, and LoadMyNumberSettings fills USE, Password and ClearLogRec for
 * RestoreMyNumberSettings. Each pair must therefore run on the same object and in that order.
 */
#include "core/TMyNumberIO.h"

#include <QDir>

#include <exception>
#include <functional>

#include "core/AccReg.h"
#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

const QString kGroup = QStringLiteral("基本設定");
const QString kUseKey = QStringLiteral("＃USE");
const QString kPasswordKey = QStringLiteral("＃KEY");
const QString kPasswordValue = QStringLiteral("＃VALUE");
const QString kMyNumberTypeInt = QStringLiteral("整数");
const QString kMyNumberTypeText = QStringLiteral("文字");

// The word each state puts into "マイナンバー情報" + word + "されました。".
QString stateWord(uint8_t state)
{
    // The position in the table is the state number, so the order must not change: state 1 gives
    // マイナンバー情報が登録されました。 States past the end take the first entry.
    static const char* const kWords[] = {"**", "が登録", "が変更", "が削除", "が参照", "が印刷",
                                         "を含むデータが保存", "を含むデータが復元", "を含めずにデータが保存",
                                         "が既定値に設定", "が変更"};
    return QString::fromUtf8(state < std::size(kWords) ? kWords[state] : kWords[0]);
}

QString logComment(uint8_t state, const QString& processName)
{
    // States 6, 7 and 8 are worded as save and restore by default; a process name containing 送信 or
    // 受信 changes them to sending or receiving.
    const bool sending = processName.contains(QStringLiteral("送信"));
    if (state == 6 && sending)
        return QStringLiteral("マイナンバー情報を含むデータが送信されました。");
    if (state == 7 && processName.contains(QStringLiteral("受信")))
        return QStringLiteral("マイナンバー情報を含むデータが受信されました。");
    if (state == 8 && sending)
        return QStringLiteral("マイナンバー情報を含めずにデータが送信されました。");
    if (state == 9)
        return QStringLiteral("マイナンバー管理パスワードを既定値に設定しました。");
    if (state == 10)
        return QStringLiteral("マイナンバー管理パスワードを変更しました。");
    // States 9 and 10 never get here, as they concern the password and have whole sentences of
    // their own above.
    return QStringLiteral("マイナンバー情報") + stateWord(state) + QStringLiteral("されました。");
}

// Cut to n Shift_JIS bytes (a split character becomes a blank) and trimmed.
QString cutBytes(const QString& text, int n)
{
    // Cutting あい to 3 bytes leaves あ and a blank in place of the split い; the trim then removes
    // that blank.
    return fnAllTrim(fnLeftFix(text, n));
}

// The accounting connection on the data set of databaseFile for the life of the object:
// the open one when it is that file, else one opened here and closed at the end.
class DataSetSession
{
public:
    DataSetSession(const QString& server, const QString& databaseFile)
    {
        TDM& d = dm();
        // Paths are cleaned before comparing, so a doubled slash or a dot segment does not make
        // the open file look like another one. m_opened stays false here, which keeps the
        // destructor from closing a connection the caller still uses.
        if (d.IBDatabaseDAT.Connected()
            && QDir::cleanPath(d.IBDatabaseDAT.FilePath()) == QDir::cleanPath(databaseFile)) {
            m_ready = true;
            return;
        }
        // The connection is opened by folder, so the path has to end in the standard database file
        // name, which is cut off to get the folder. Any other path, or a file that is not there,
        // leaves Ready() false without a message from this class.
        const QString suffix = QLatin1Char('/') + DataDbFileName;
        if (!databaseFile.endsWith(suffix) || !d.FExist(databaseFile, ConnectMode))
            return;
        m_folder = databaseFile.chopped(suffix.size());
        m_opened = m_ready = d.fnAccDatConnected(server, m_folder, false);
    }
    ~DataSetSession()
    {
        // Callers declare the session before the transaction guard, so the guard is gone by the
        // time the connection closes.
        if (m_opened)
            dm().AccDatDisconnect(m_folder, false, false);
    }
    // A copy would close the same connection a second time.
    DataSetSession(const DataSetSession&) = delete;
    DataSetSession& operator=(const DataSetSession&) = delete;

    bool Ready() const { return m_ready; }

private:
    QString m_folder;
    bool m_opened = false;
    bool m_ready = false;
};

// Runs one routine's database work; a failure is reported once with the routine's message.
bool reported(const char* routine, const QString& message, const std::function<void()>& work)
{
    // The helpers below do not catch anything themselves, so a failure arrives here once, after
    // the guard inside work has been unwound.
    try {
        work();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TMyNumberIO.") + QLatin1String(routine), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

// Inserts inside the caller's transaction and does not commit. The record is not const because a
// missing date is filled in and handed back.
void insertLog(FbTransaction& tr, TMyNumberLogRec& rec)
{
    // A date already present is kept, so merged records retain their original time. The date
    // written back is also part of the key by which deleteLog finds the row again.
    if (!rec.FHIZUKE.isValid())
        rec.FHIZUKE = QDateTime::currentDateTime();
    FbQuery q(tr, QStringLiteral("INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)"));
    q.AddLine(QStringLiteral("VALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)"));
    q.Bind({{"FHIZUKE", rec.FHIZUKE}, {"FSERIAL", rec.FSERIAL}, {"FOPCODE", rec.FOPCODE}, {"FOPNAME", rec.FOPNAME},
            {"FHOST", rec.FHOST}, {"FSTATE", int(rec.FSTATE)}, {"FPROCNAME", rec.FPROCNAME},
            {"FCOMMENT", rec.FCOMMENT}});
    q.ExecQuery();
}

// The record must carry the date it was inserted with; without it the condition finds nothing to
// delete.
void deleteLog(FbTransaction& tr, const TMyNumberLogRec& rec)
{
    FbQuery q(tr, QStringLiteral("DELETE FROM MYNUMBER_LOG"));
    q.AddLine(QStringLiteral("WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)"));
    q.Bind({{"FHIZUKE", rec.FHIZUKE}, {"FSERIAL", rec.FSERIAL}, {"FOPCODE", rec.FOPCODE}});
    q.ExecQuery();
}

// The trade name from row 1 of ACCDEF1 serves MergeLogList as the mark of the company. It is empty
// when there is no such row.
QString tradeName(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"));
    q.AddLine(QStringLiteral("WHERE REC=1"));
    q.Open();
    const QString name = q.Eof() ? QString() : fnAllTrim(q.FieldByName(QStringLiteral("SHOUGOU")).AsString());
    q.Close();
    return name;
}

QString textSetting(const QString& key)
{
    return GetAccReg(kGroup, key, kMyNumberTypeText, QString()).toString().trimmed();
}

// KEY and VALUE belong together: LoadMyNumberSettings reads them back as one password, so neither
// may be written alone.
void putPassword(const TMyNumberPassword& password)
{
    PutAccReg(kGroup, kPasswordKey, kMyNumberTypeText, password.KEY);
    PutAccReg(kGroup, kPasswordValue, kMyNumberTypeText, password.VALUE);
}

} // namespace

// Builds the record from the current operator and machine but writes nothing; AddLog or insertLog
// stores it.
void TMyNumberIO::MakeLogRecord(TMyNumberLogRec& rec, uint8_t state, const QString& processName) const
{
    const TSystemDef& sd = SystemDef();
    // Starting from a fresh record drops an old date, which insertLog would otherwise keep for the
    // new entry.
    rec = TMyNumberLogRec{};
    rec.FSERIAL = sd.SERIAL;
    rec.FOPCODE = QString::number(sd.LOGINCODE);
    rec.FOPNAME = sd.OPNAME;
    // The limits here and below are bytes, not characters: 60 bytes hold 30 double-byte
    // characters.
    rec.FHOST = cutBytes(sd.PCNAME, 60);
    rec.FSTATE = state;
    rec.FPROCNAME = cutBytes(processName, 40);
    rec.FCOMMENT = cutBytes(logComment(state, processName), 100);
}

// Needs the accounting database already connected; WriteLog is the form that sees to the
// connection itself.
bool TMyNumberIO::AddLog(TMyNumberLogRec& rec)
{
    return reported("AddLog", QStringLiteral("管理ログリストの追加に失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        insertLog(tr, rec);
        tr.Commit();
    });
}

bool TMyNumberIO::WriteLog(TMyNumberLogRec& rec, const QString& server, const QString& databaseFile)
{
    DataSetSession session(server, databaseFile);
    return session.Ready() && AddLog(rec);
}

// Reads the whole log and the trade name of the connected data set, replacing the earlier list.
bool TMyNumberIO::ReadLogList(bool newestFirst)
{
    RECCNT = 0;
    LogList.clear();
    return reported("ReadLogList", QStringLiteral("管理ログリストの取得に失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        SHOUGOU = tradeName(tr);
        FbQuery q(tr, QStringLiteral("SELECT COUNT(FSERIAL) AS RECCNT FROM MYNUMBER_LOG"));
        q.Open();
        const int count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // The count spares the second query on an empty log and sizes the list in advance.
        if (count > 0) {
            q.SetSQL(QStringLiteral("SELECT FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT"));
            q.AddLine(QStringLiteral("FROM MYNUMBER_LOG"));
            q.AddLine(newestFirst ? QStringLiteral("ORDER BY FHIZUKE DESC,FSERIAL,FOPCODE")
                                  : QStringLiteral("ORDER BY FHIZUKE,FSERIAL,FOPCODE"));
            LogList.reserve(size_t(count));
            for (q.Open(); !q.Eof(); q.Next()) {
                TMyNumberLogRec rec;
                rec.FHIZUKE = q.FieldByName(QStringLiteral("FHIZUKE")).AsDateTime();
                rec.FSERIAL = q.FieldByName(QStringLiteral("FSERIAL")).AsString();
                rec.FOPCODE = q.FieldByName(QStringLiteral("FOPCODE")).AsString();
                rec.FOPNAME = q.FieldByName(QStringLiteral("FOPNAME")).AsString();
                rec.FHOST = q.FieldByName(QStringLiteral("FHOST")).AsString();
                rec.FSTATE = uint8_t(q.FieldByName(QStringLiteral("FSTATE")).AsInteger());
                rec.FPROCNAME = q.FieldByName(QStringLiteral("FPROCNAME")).AsString();
                rec.FCOMMENT = q.FieldByName(QStringLiteral("FCOMMENT")).AsString();
                LogList.push_back(rec);
            }
            q.Close();
        }
        // Set only after the last row, so RECCNT stays 0 when the read fails part-way.
        RECCNT = int32_t(LogList.size());
        tr.Commit();
    });
}

// Reads oldest first, so MergeLogList later inserts the records in the order of their dates.
bool TMyNumberIO::KeepLogList(const QString& server, const QString& databaseFile)
{
    DataSetSession session(server, databaseFile);
    return session.Ready() && ReadLogList(false);
}

// Adds the records held in LogList to the given data set, leaving out those it already has. A data
// set with a different trade name is left unchanged and still gives true.
bool TMyNumberIO::MergeLogList(const QString& server, const QString& databaseFile)
{
    // Without a trade name there is nothing to recognise the company by, so nothing is merged and
    // this is no failure.
    if (SHOUGOU.isEmpty())
        return true;
    DataSetSession session(server, databaseFile);
    if (!session.Ready())
        return false;
    return reported("MergeLogList", QStringLiteral("管理ログリストのマージに失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        // Another company's data set never receives this one's log.
        if (tradeName(tr) == SHOUGOU) {
            FbQuery q(tr, QStringLiteral("SELECT COUNT(FHIZUKE) AS RECCNT FROM MYNUMBER_LOG"));
            q.AddLine(QStringLiteral("WHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE) AND (FHOST=:FHOST)"));
            // Each record is looked up just before its insert, in the same transaction, so a
            // record listed twice goes in once and a repeated merge adds nothing.
            for (TMyNumberLogRec& rec : LogList) {
                q.Bind({{"FHIZUKE", rec.FHIZUKE}, {"FSERIAL", rec.FSERIAL}, {"FOPCODE", rec.FOPCODE},
                        {"FHOST", rec.FHOST}});
                q.Open();
                const bool present = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
                q.Close();
                if (!present)
                    insertLog(tr, rec);
            }
        }
        tr.Commit();
    });
}

bool TMyNumberIO::DeleteLog(const TMyNumberLogRec& rec)
{
    return reported("DeleteLog", QStringLiteral("管理ログリストの削除に失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        deleteLog(tr, rec);
        tr.Commit();
    });
}

// Reads the settings into USE and Password. The action MYNUMBER_CLEAR, in any letter case, then
// removes them from the data set and logs the removal, while the members keep the values for
// RestoreMyNumberSettings.
bool TMyNumberIO::LoadMyNumberSettings(const QString& server, const QString& databaseFile, const QString& action,
                                       const QString& processName)
{
    // Reset before the session is opened, so that after a failed connection USE is 0 and
    // RestoreMyNumberSettings writes nothing.
    USE = 0;
    Password = {};
    DataSetSession session(server, databaseFile);
    if (!session.Ready())
        return false;
    return reported("LoadMyNumberSettings", QStringLiteral("マイナンバー情報の取得に失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        USE = GetAccReg(kGroup, kUseKey, kMyNumberTypeInt, QStringLiteral("0")).toInt();
        Password = {textSetting(kPasswordKey), textSetting(kPasswordValue)};
        if (action.toUpper() == QLatin1String("MYNUMBER_CLEAR")) {
            PutAccReg(kGroup, kUseKey, kMyNumberTypeInt, 0);
            DelAccReg(kGroup, kPasswordKey);
            DelAccReg(kGroup, kPasswordValue);
            // State 3 is the wording for a deletion. The record stays in ClearLogRec because
            // insertLog puts its date there, and RestoreMyNumberSettings needs that date to take
            // the entry back.
            MakeLogRecord(ClearLogRec, 3, processName.isEmpty() ? QStringLiteral("アプリケーション") : processName);
            insertLog(tr, ClearLogRec);
        } else if (Password.IsPlain()) {
            // A password kept as itself is kept as its hash from now on.
            const TMyNumberPassword hashed = TMyNumberPassword::Hashed(Password.VALUE);
            // When hashing yields nothing, the stored password and the member both stay as read.
            if (!hashed.IsEmpty()) {
                putPassword(hashed);
                Password = hashed;
            }
        }
        tr.Commit();
    });
}

// Undoes a MYNUMBER_CLEAR: writes back the flag and password held in the members and removes the
// log entry of the clearing, all before one commit.
bool TMyNumberIO::RestoreMyNumberSettings(const QString& server, const QString& databaseFile)
{
    // Only a data set that had My Number in use has something to put back; otherwise this counts
    // as done, without a connection.
    if (USE != 1)
        return true;
    DataSetSession session(server, databaseFile);
    if (!session.Ready())
        return false;
    return reported("RestoreMyNumberSettings", QStringLiteral("マイナンバー情報の書き戻しに失敗しました。"), [&] {
        FbTransactionGuard tr(dm().IBTransactionDAT);
        PutAccReg(kGroup, kUseKey, kMyNumberTypeInt, USE);
        putPassword(Password);
        deleteLog(tr, ClearLogRec);
        tr.Commit();
    });
}
