#include "core/TDataInfomation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/AccReg.h"
#include "core/AdminOperator.h"
#include "core/AppGlobals.h"
#include "core/DataFolderReplace.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/InfoFileLock.h"
#include "core/MessageHook.h"
#include "core/DataSetFolderCheck.h"
#include "core/RunStamp.h"
#include "core/ShareClaim.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TDataListRec.h"
#include "core/TSitenList.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/TIniFile.h"

namespace {

const char kDataSts[] = "DATASTS";
const char kDataInfo[] = "DATAINFO";
// A section of its own: the rewrites of the record (the data module's at each use) erase and
// write DATASTS and DATAINFO whole.
const char kRebuild[] = "REBUILD";
const char kKeptCopy[] = "KEPTCOPY";
const long kIscDsqlError = 335544569; // Dynamic SQL error: a column an older database lacks

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString databaseFile(const QString& folder)
{
    return folder + QLatin1Char('/') + DataDbFileName;
}

// A folder of this computer, not one reached through a network name.
bool isLocalPath(const QString& folder)
{
    return fnGetUniversalName(folder) == folder;
}

int infoRegInt(const char* key)
{
    return GetAccReg(QStringLiteral("基本設定"), QString::fromUtf8(key), QStringLiteral("整数"), QStringLiteral("0")).toInt();
}

int infoCountRows(FbTransaction& tr, const QString& sql)
{
    FbQuery q(tr, sql);
    q.Open();
    const int count = q.Eof() ? 0 : q.Field(0).AsInteger();
    q.Close();
    return count;
}

// The operation statuses a run holds while it works on the data set: in use (2), being
// saved (4), being restored (5), copied from (6, from the copy until its paste ends) and
// pasted into (7). The run is named beside them (RUN=, its ProcessIdentity), so a status that
// a killed run left is told from a live one.
bool isRunStatus(int status)
{
    return status == 2 || (status >= 4 && status <= 7);
}

// The largest information file read: what is written is a few hundred bytes.
constexpr qint64 kMaxInfoFileSize = 65536;

// Shift_JIS text as an ini file holds it: every byte read as CP932, no control characters
// but tabs and line ends.
bool isIniText(const QByteArray& bytes)
{
    QString text;
    if (!Cp932::TryToUnicode(bytes, text))
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

// Why the information file at path may be neither read nor written over; empty when it is
// absent (a new one is written) or this folder's own: a regular file of this account with no
// other name, not a link (which may stand for another data set's file), holding Shift_JIS text
// in sections. Garbage read as lines would give the defaults (a free data set) and stay at the
// top of every rewrite. Each refusal names the fault and how to put it right; a second name is
// what a data root copied with `cp -al` gives every file, and a copy of the file under its own
// name parts it from the other.
QString infoFileFault(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("データ情報ファイルがリンクになっています。"
                              "リンクを削除し、このデータのデータ情報ファイルをこの名前で置いて下さい。");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return QStringLiteral("データ情報ファイルが通常のファイルでないか、この利用者のものではありません。"
                              "このデータを使う利用者のファイルにして下さい。");
    if (st.st_nlink > 1)
        return QStringLiteral("データ情報ファイルに別の名前（ハードリンク）があり、別の場所と同じファイルを共有しています"
                              "（cp -al でコピーしたデータの場所など）。"
                              "ファイルをコピーしてリンクを切って下さい（例: cp -p \"%1\" \"%1.new\" の後、"
                              "mv \"%1.new\" \"%1\"）。")
            .arg(path);
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(kMaxInfoFileSize + 1) : QByteArray();
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxInfoFileSize || !isIniText(bytes)
        || TIniFile(path, TIniFile::Saving::Batched).ReadSections().isEmpty())
        return QStringLiteral("データ情報ファイルの内容が読み取れません（セクションがないか、Shift_JISの文字でないデータがあります）。");
    return {};
}

// Applies the edits to the information file as read once and writes the result over it
// whole, through the checked write, flushed once, under the file's lock: a reader never sees a
// half-rewritten file, no writer's change is lost between another's read and write, and a
// failed write (a full disk) keeps the old file as it was. Throws EFileWrite naming the
// information file; false, nothing written, when another holds the file's lock past its bound.
bool rewriteIni(const QString& path, const std::function<void(TIniFile&)>& edit)
{
    const InfoFileLock lock(path);
    if (lock.HeldByAnother())
        return false;
    TIniFile ini(path, TIniFile::Saving::Batched);
    FaultPause("info-file-read");
    edit(ini);
    if (!ini.UpdateFile())
        throw EFileWrite(path, "write", ini.WriteError() ? ini.WriteError() : EIO);
    return true;
}

// rewriteIni, a failure shown to the operator with the file's name and the system's reason.
bool writeIni(const QString& path, const std::function<void(TIniFile&)>& edit)
{
    if (const QString fault = infoFileFault(path); !fault.isEmpty()) {
        fnShowError(QStringLiteral("データ情報ファイルの書き込みに失敗しました。"), path + QLatin1Char('\r') + fault);
        return false;
    }
    try {
        if (rewriteIni(path, edit))
            return true;
        fnShowError(QStringLiteral("データ情報ファイルの書き込みに失敗しました。"),
                    path + QLatin1Char('\r')
                        + QStringLiteral("他のプログラムがこのファイルを使用中です（ロックされています）。"
                                         "そのプログラムを終了してから、もう一度行って下さい。"));
        return false;
    } catch (const EFileWrite& e) {
        fnShowError(QStringLiteral("データ情報ファイルの書き込みに失敗しました。"),
                    e.Path() + QLatin1Char('\r') + SystemErrorText(e.Errno()));
        return false;
    }
}

// Frees the status a gone run left, only while the file still holds that status and run as it
// is rewritten: a program that has since written a status of its own keeps it. False when the
// status was not cleared (another was written meanwhile, or the write failed).
bool clearEndedRun(const QString& path, int status, const QString& run)
{
    const QString s = QLatin1String(kDataSts);
    bool still = false;
    const bool written = writeIni(path, [&](TIniFile& ini) {
        still = ini.ReadInteger(s, QStringLiteral("STATUS"), 0) == status
                && ini.ReadString(s, QStringLiteral("RUN"), {}) == run;
        if (!still)
            return;
        ini.WriteInteger(s, QStringLiteral("STATUS"), 1);
        for (const char* key : {"RUN", "OPCODE", "OPERATOR"})
            ini.DeleteKey(s, QLatin1String(key));
    });
    return written && still;
}

// Copies the data set's files (the database file's base name with any extension), each
// through the checked write.
bool copyDataSetFiles(const QString& from, const QString& to)
{
    const QString base = QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".*");
    const QFileInfoList files = QDir(from).entryInfoList({base}, QDir::Files);
    if (files.isEmpty())
        return false;
    for (const QFileInfo& f : files) {
        try {
            // gate: the take-out's and store-back's copies: their caller (the shared data's take-out or store-back) holds both sets
            CopyFileAtomically(f.filePath(), to + QLatin1Char('/') + f.fileName());
        } catch (const EFileWrite& e) {
            fnShowError(QStringLiteral("データファイルのコピーに失敗しました。"),
                        e.Path() + QLatin1Char('\r') + SystemErrorText(e.Errno()));
            return false;
        }
    }
    return true;
}

// The names of the sub-folders of folder that hold a data set: a consolidated set's
// distributed sets.
QStringList dataSetSubFolders(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(databaseFile(JoinPath(folder, name))))
            names << name;
    return names;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd())
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
}

// Whether the two folders hold the same data set: its files but the information file, and its
// distributed sets. What cannot be read counts as different.
bool sameDataSet(const QString& a, const QString& b)
{
    const QString pattern = QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".*");
    const QString info = QFileInfo(TDataInfomation::IniFileName(a)).fileName();
    QStringList names = QDir(a).entryList({pattern}, QDir::Files, QDir::Name);
    names.removeAll(info);
    QStringList other = QDir(b).entryList({pattern}, QDir::Files, QDir::Name);
    other.removeAll(info);
    if (names.isEmpty() || names != other)
        return false;
    for (const QString& name : names)
        if (!sameFile(JoinPath(a, name), JoinPath(b, name)))
            return false;
    const QStringList children = dataSetSubFolders(a);
    if (children != dataSetSubFolders(b))
        return false;
    for (const QString& child : children)
        if (!sameDataSet(JoinPath(a, child), JoinPath(b, child)))
            return false;
    return true;
}

} // namespace

TDataInfomation::TDataInfomation()
{
    VersionList.LoadList(false);
}

QString TDataInfomation::IniFileName(const QString& folder)
{
    return folder + QLatin1Char('/') + QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".ini");
}

void TDataInfomation::ClearDataInfo(TDataInfomationRec& rec)
{
    rec = TDataInfomationRec();
}

bool TDataInfomation::GetDataInfoFromDB(TDataInfomationRec& rec)
{
    ClearDataInfo(rec);
    TDM& d = dm();
    const bool wasConnected = d.IBDatabaseDAT.Connected();
    const QString message = QStringLiteral("基本情報の取得に失敗しました。\r(iniファイル)");
    try {
        if (!wasConnected)
            d.IBDatabaseDAT.Open();
        FbTransactionGuard tr(d.IBTransactionDAT);
        {
            FbQuery q(tr, QStringLiteral("SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,"
                                         "KIMATU,SITEN,BUMON,DATALOCK FROM ACCDEF1"));
            q.AddLine(QStringLiteral("WHERE REC=1"));
            q.Open();
            if (!q.Eof()) {
                rec.DATALISTNAME = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
                rec.CODE = q.FieldByName(QStringLiteral("SCODE1")).AsString();
                rec.DATAKBN = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
                rec.CODEKBN = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
                rec.SHOUGOU = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
                rec.KANA = q.FieldByName(QStringLiteral("SKANA")).AsString();
                rec.NENDO = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
                rec.KISHU = dateText(q.FieldByName(QStringLiteral("KISHU")).AsDate());
                rec.KIMATU = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsDate());
                rec.TANTO = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
                rec.SITEN = q.FieldByName(QStringLiteral("SITEN")).AsInteger();
                rec.BUMON = q.FieldByName(QStringLiteral("BUMON")).AsInteger();
                rec.UPDATE_LOCK = q.FieldByName(QStringLiteral("DATALOCK")).AsInteger();
            }
            q.Close();
        }
        {
            FbQuery q(tr, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"));
            q.AddLine(QStringLiteral("WHERE REC=1"));
            q.AddLine(QStringLiteral("ORDER BY MAJOR,MINOR1,MINOR2"));
            q.Open();
            if (!q.Eof()) {
                rec.MAJOR = q.Field(0).AsInteger();
                rec.MINOR1 = q.Field(1).AsInteger();
                rec.MINOR2 = q.Field(2).AsInteger();
                rec.VERSION2 = GetVersionName(rec.MAJOR, rec.MINOR1);
            }
            q.Close();
        }
        if (rec.SITEN > 0)
            rec.SITENCNT = infoCountRows(tr, QStringLiteral("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE <> ''"));
        if (rec.BUMON > 0)
            rec.BUMONCNT = infoCountRows(tr, QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE <> ''"));
        rec.SIWAKE = d.GetYukouSiwakeCount(QString());
        rec.TOTALSIWAKE = d.GetSiwakeCountTotal(QString());
        try {
            rec.GASSANKBN = static_cast<quint8>(infoRegInt("合算データ区分"));
        } catch (const std::exception&) {
            rec.GASSANKBN = 0;
        }
        rec.USEMYNUMBER = infoRegInt("＃USE");
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        if (!wasConnected)
            d.IBDatabaseDAT.Close();
        if (e.IscErrorCode() == kIscDsqlError)
            throw;
        FbErrorLog(e, QStringLiteral("TDataInfomation.GetDataInfoRec"), message);
    } catch (const std::exception& e) {
        if (!wasConnected)
            d.IBDatabaseDAT.Close();
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

bool TDataInfomation::ReadDataBaseInfo(const QString& folder, TDataInfomationRec& rec)
{
    TDM& d = dm();
    if (!d.FExist(databaseFile(folder), Mode))
        return false;
    bool ok = false;
    if (d.fnAccDatConnected(SystemDef().HOSTNAME, folder, false))
        ok = GetDataInfoFromDB(rec);
    d.AccDatDisconnect(folder, false, false);
    return ok;
}

bool TDataInfomation::readCatalogue(const QString& folder, TDataInfomationRec& rec)
{
    TDM& d = dm();
    const bool wasConnected = d.IBDatabaseDEF.Connected();
    bool locked = false;
    try {
        if (!wasConnected)
            d.fnAccDefConnected(SystemDef().HOSTNAME);
        FbTransactionGuard tr(d.IBTransactionDEF);
        const QString table = CatalogueTableOfFolder(folder);
        FbQuery q(tr, QStringLiteral("SELECT D.DATALOCK,O.OPCODE,O.OPNAME,"));
        q.AddLine(QStringLiteral("D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,"
                                 "D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT"));
        q.AddLine(QStringLiteral("FROM %1 D").arg(table));
        q.AddLine(QStringLiteral("LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)"));
        q.AddLine(QStringLiteral("WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)"));
        q.Bind({{"PASNAME", folder.toUpper()}, {"GROUPID", SystemDef().GROUPID}});
        for (q.Open(); !q.Eof(); q.Next()) {
            locked = true;
            rec.STATUS = 3;
            rec.OPCODE = q.FieldByName(QStringLiteral("OPCODE")).AsInteger() + SystemDef().GROUPID * 10000;
            rec.OPERATOR = q.FieldByName(QStringLiteral("OPNAME")).AsString();
            rec.DATALISTNAME = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            rec.CODE = q.FieldByName(QStringLiteral("DATACODE")).AsString();
            rec.DATAKBN = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            rec.CODEKBN = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            rec.SHOUGOU = q.FieldByName(QStringLiteral("SHOUGOU")).AsString();
            rec.NENDO = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            rec.KISHU = dateText(q.FieldByName(QStringLiteral("KISHU")).AsDate());
            rec.KIMATU = dateText(q.FieldByName(QStringLiteral("KIMATU")).AsDate());
            rec.TANTO = q.FieldByName(QStringLiteral("TANTOU")).AsInteger();
            rec.UPDATE_LOCK = q.FieldByName(QStringLiteral("UPDATE_LOCK")).AsInteger();
            rec.VERSION2 = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
        }
        q.Close();
        tr.Commit();
    } catch (const std::exception& e) {
        // Who holds the data set is unknown: it counts as locked, by nobody named, so that
        // no one opens a data set another computer may be working on.
        const QString message = QStringLiteral("ロック情報の取得に失敗しました。");
        if (const auto* fb = dynamic_cast<const FbError*>(&e))
            FbErrorLog(*fb, QStringLiteral("TDataInfomation.ReadIniFile"), message);
        else
            fnShowError(message, ExceptionText(e));
        ClearDataInfo(rec);
        rec.STATUS = 3;
        locked = true;
    }
    if (!wasConnected)
        d.IBDatabaseDEF.Close();
    return locked;
}

bool TDataInfomation::ReadIniFile(const QString& server, const QString& folder, TDataInfomationRec& rec)
{
    ClearDataInfo(rec);
    if (folder.isEmpty())
        return true;
    if (Mode == 1 || Mode == 2) {
        TDM& d = dm();
        if (readCatalogue(folder, rec))
            return false;
        ClearDataInfo(rec);
        if (d.fnAccDatConnected(server, folder, false)) {
            GetDataInfoFromDB(rec);
            d.AccDatDisconnect(folder, false, false);
            rec.STATUS = d.AccDatInConnection(1, server, folder, false) ? 2 : 1;
        } else {
            rec.STATUS = 0;
        }
        return true;
    }
    if (Mode > 2)
        return true;

    const QString iniName = IniFileName(folder);
    const bool hasDatabase = QFileInfo::exists(databaseFile(folder));
    if (!hasDatabase && !QFileInfo::exists(iniName))
        return false;
    if (hasDatabase && !QFileInfo::exists(iniName) && isLocalPath(folder)) {
        // Opening and closing with recording makes the data module write the file.
        TDM& d = dm();
        if (!d.fnAccDatConnected(server, folder, true)) {
            rec.STATUS = 0;
            return true;
        }
        d.AccDatDisconnect(folder, true, false);
    }
    if (const QString fault = infoFileFault(iniName); !fault.isEmpty()) {
        // Nothing it says is known: no information, and the operator is told which file.
        rec.STATUS = 0;
        fnShowError(QStringLiteral("データ情報ファイルを読み込めません。"), iniName + QLatin1Char('\r') + fault,
                    TMsgDlgType::mtWarning);
        return false;
    }
    // Read once: one copy of the file for all its keys, not a read per key.
    const TIniFile ini(iniName, TIniFile::Saving::Batched);
    const QString sts = QLatin1String(kDataSts);
    const QString info = QLatin1String(kDataInfo);
    rec.STATUS = static_cast<quint8>(ini.ReadInteger(sts, QStringLiteral("STATUS"), 1));
    rec.OPCODE = ini.ReadInteger(sts, QStringLiteral("OPCODE"), 0);
    rec.OPERATOR = ini.ReadString(sts, QStringLiteral("OPERATOR"), {});
    rec.SHARE_STATUS = static_cast<quint8>(ini.ReadInteger(sts, QStringLiteral("SHARE_STATUS"), 1));
    rec.SHARE_OPCODE = ini.ReadInteger(sts, QStringLiteral("SHARE_OPCODE"), 0);
    rec.SHARE_OPERATOR = ini.ReadString(sts, QStringLiteral("SHARE_OPERATOR"), {});
    rec.SHARE_HOLDER = ini.ReadString(sts, QStringLiteral("SHARE_HOLDER"), {});
    rec.SHARE_TIME = ini.ReadString(sts, QStringLiteral("SHARE_TIME"), {});
    rec.UPDATE_LOCK = ini.ReadInteger(sts, QStringLiteral("UPDATE_LOCK"), 0);
    rec.DATALISTNAME = ini.ReadString(info, QStringLiteral("DATALISTNAME"), {});
    rec.CODE = ini.ReadString(info, QStringLiteral("CODE"), {});
    rec.DATAKBN = ini.ReadInteger(info, QStringLiteral("DATAKBN"), 0);
    rec.CODEKBN = ini.ReadInteger(info, QStringLiteral("CODEKBN"), 0);
    rec.SHOUGOU = ini.ReadString(info, QStringLiteral("SHOUGOU"), {});
    rec.KANA = ini.ReadString(info, QStringLiteral("KANA"), {});
    rec.NENDO = ini.ReadInteger(info, QStringLiteral("NENDO"), 0);
    rec.KISHU = ini.ReadString(info, QStringLiteral("KISHU"), {});
    rec.KIMATU = ini.ReadString(info, QStringLiteral("KIMATU"), {});
    rec.TANTO = ini.ReadInteger(info, QStringLiteral("TANTO"), 0);
    rec.SITEN = ini.ReadInteger(info, QStringLiteral("SITEN"), 0);
    rec.SITENCNT = ini.ReadInteger(info, QStringLiteral("SITENCNT"), 0);
    rec.BUMON = ini.ReadInteger(info, QStringLiteral("BUMON"), 0);
    rec.BUMONCNT = ini.ReadInteger(info, QStringLiteral("BUMONCNT"), 0);
    rec.SIWAKE = ini.ReadInteger(info, QStringLiteral("SIWAKE"), 0);
    rec.TOTALSIWAKE = ini.ReadInteger(info, QStringLiteral("TOTALSIWAKE"), 0);
    const QStringList version = ini.ReadString(info, QStringLiteral("VERSION1"), {}).split(QLatin1Char('.'));
    int* const parts[] = {&rec.MAJOR, &rec.MINOR1, &rec.MINOR2};
    for (int i = 0; i < 3 && i < version.size(); ++i)
        *parts[i] = version[i].toInt(); // a non-number reads as 0
    rec.VERSION2 = ini.ReadString(info, QStringLiteral("VERSION2"), {});
    rec.GASSANKBN = static_cast<quint8>(ini.ReadInteger(info, QStringLiteral("GASSANKBN"), 0));
    rec.USEMYNUMBER = ini.ReadInteger(info, QStringLiteral("USEMYNUMBER"), 0);
    if (rec.DATALISTNAME.isEmpty())
        rec.DATALISTNAME = rec.SHOUGOU;
    if (clearEndedRunStatus(folder, rec.STATUS, ini.ReadString(sts, QStringLiteral("RUN"), {}))) {
        rec.STATUS = 1;
        rec.OPCODE = 0;
        rec.OPERATOR.clear();
    }
    return true;
}

bool TDataInfomation::clearEndedRunStatus(const QString& folder, int status, const QString& run)
{
    const QString iniName = IniFileName(folder);
    if (!isRunStatus(status) || !RunStampEnded(run) || !writesFiles(folder) || !clearEndedRun(iniName, status, run))
        return false;
    // A killed run's status would keep the data set marked busy until cleared by hand.
    WriteErrorLog(QStringLiteral("TDataInfomation.ReadIniFile"),
                  QStringLiteral("%1: STATUS=%2 of the ended run %3 cleared").arg(iniName).arg(status).arg(run));
    // Its half restore beside the database is never put in place (the server modes clear theirs with the row).
    if (ConnectMode == cmStandAlone && dmExists())
        dm().RemoveCutRestoreWork(JoinPath(folder, DataDbFileName));
    return true;
}

void TDataInfomation::ClearEndedRunStatus(const QString& folder)
{
    const QString iniName = IniFileName(folder);
    if (!writesFiles(folder) || !QFileInfo::exists(iniName) || !infoFileFault(iniName).isEmpty())
        return; // a file that cannot be read is told when its row is used
    const QString sts = QLatin1String(kDataSts);
    const TIniFile ini(iniName, TIniFile::Saving::Batched);
    clearEndedRunStatus(folder, ini.ReadInteger(sts, QStringLiteral("STATUS"), 0), ini.ReadString(sts, QStringLiteral("RUN"), {}));
}

bool TDataInfomation::ReadDataInfo(const QString& folder, TDataInfomationRec& rec)
{
    return ReadIniFile(SystemDef().HOSTNAME, folder, rec);
}

bool TDataInfomation::WriteIniFile(const QString& folder, const QString& section, const TDataInfomationRec& rec)
{
    return writeRecord(folder, section, rec, false);
}

bool TDataInfomation::writeRecord(const QString& folder, const QString& section, const TDataInfomationRec& given,
                                  bool keepShare)
{
    DataInfo = given;
    if (!writesFiles(folder))
        return true;
    const bool sts = section.isEmpty() || section == QLatin1String(kDataSts);
    const bool info = section.isEmpty() || section == QLatin1String(kDataInfo);
    return writeIni(IniFileName(folder), [&](TIniFile& ini) {
        TDataInfomationRec rec = given;
        if (sts) {
            const QString s = QLatin1String(kDataSts);
            if (keepShare) { // as the file holds it now, under the lock of this rewrite
                rec.SHARE_STATUS = static_cast<quint8>(ini.ReadInteger(s, QStringLiteral("SHARE_STATUS"), 1));
                rec.SHARE_OPCODE = ini.ReadInteger(s, QStringLiteral("SHARE_OPCODE"), 0);
                rec.SHARE_OPERATOR = ini.ReadString(s, QStringLiteral("SHARE_OPERATOR"), {});
                rec.SHARE_HOLDER = ini.ReadString(s, QStringLiteral("SHARE_HOLDER"), {});
                rec.SHARE_TIME = ini.ReadString(s, QStringLiteral("SHARE_TIME"), {});
                DataInfo = rec;
            }
            ini.EraseSection(s);
            ini.WriteInteger(s, QStringLiteral("STATUS"), rec.STATUS);
            if (isRunStatus(rec.STATUS))
                ini.WriteString(s, QStringLiteral("RUN"), ThisRunStamp());
            if (rec.OPCODE != 0) {
                ini.WriteInteger(s, QStringLiteral("OPCODE"), rec.OPCODE);
                ini.WriteString(s, QStringLiteral("OPERATOR"), rec.OPERATOR);
            }
            ini.WriteInteger(s, QStringLiteral("SHARE_STATUS"), rec.SHARE_STATUS);
            if (rec.SHARE_OPCODE != 0) {
                ini.WriteInteger(s, QStringLiteral("SHARE_OPCODE"), rec.SHARE_OPCODE);
                ini.WriteString(s, QStringLiteral("SHARE_OPERATOR"), rec.SHARE_OPERATOR);
            }
            if (rec.SHARE_STATUS == 2 && !rec.SHARE_HOLDER.isEmpty())
                ini.WriteString(s, QStringLiteral("SHARE_HOLDER"), rec.SHARE_HOLDER);
            if (rec.SHARE_STATUS == 2 && !rec.SHARE_TIME.isEmpty())
                ini.WriteString(s, QStringLiteral("SHARE_TIME"), rec.SHARE_TIME);
            ini.WriteInteger(s, QStringLiteral("UPDATE_LOCK"), rec.UPDATE_LOCK);
        }
        if (info) {
            const QString s = QLatin1String(kDataInfo);
            ini.EraseSection(s);
            ini.WriteString(s, QStringLiteral("DATALISTNAME"), rec.DATALISTNAME);
            ini.WriteString(s, QStringLiteral("CODE"), rec.CODE);
            ini.WriteInteger(s, QStringLiteral("DATAKBN"), rec.DATAKBN);
            ini.WriteInteger(s, QStringLiteral("CODEKBN"), rec.CODEKBN);
            ini.WriteString(s, QStringLiteral("SHOUGOU"), rec.SHOUGOU);
            ini.WriteString(s, QStringLiteral("KANA"), rec.KANA);
            ini.WriteInteger(s, QStringLiteral("NENDO"), rec.NENDO);
            ini.WriteString(s, QStringLiteral("KISHU"), rec.KISHU);
            ini.WriteString(s, QStringLiteral("KIMATU"), rec.KIMATU);
            ini.WriteInteger(s, QStringLiteral("TANTO"), rec.TANTO);
            ini.WriteInteger(s, QStringLiteral("SITEN"), rec.SITEN);
            ini.WriteInteger(s, QStringLiteral("SITENCNT"), rec.SITENCNT);
            ini.WriteInteger(s, QStringLiteral("BUMON"), rec.BUMON);
            ini.WriteInteger(s, QStringLiteral("BUMONCNT"), rec.BUMONCNT);
            ini.WriteInteger(s, QStringLiteral("SIWAKE"), rec.SIWAKE);
            ini.WriteInteger(s, QStringLiteral("TOTALSIWAKE"), rec.TOTALSIWAKE);
            ini.WriteString(s, QStringLiteral("VERSION1"),
                            QStringLiteral("%1.%2.%3").arg(rec.MAJOR).arg(rec.MINOR1).arg(rec.MINOR2));
            ini.WriteString(s, QStringLiteral("VERSION2"), rec.VERSION2);
            ini.WriteInteger(s, QStringLiteral("GASSANKBN"), rec.GASSANKBN);
            ini.WriteInteger(s, QStringLiteral("USEMYNUMBER"), rec.USEMYNUMBER);
        }
    });
}

bool TDataInfomation::WriteIniValue(const QString& folder, const QString& section, bool deleteKey,
                                    const QString& value, const QString& key)
{
    if (!writesFiles(folder))
        return true;
    return writeIni(IniFileName(folder), [&](TIniFile& ini) {
        if (deleteKey)
            ini.DeleteKey(section, key);
        else
            ini.WriteString(section, key, value);
    });
}

bool TDataInfomation::writeStatus(const QString& folder, const char* statusKey, const char* opKey,
                                  const char* nameKey, int status, const QString& holderFolder)
{
    if (!writesFiles(folder))
        return true;
    const QString s = QLatin1String(kDataSts);
    const bool free = status == 1;
    return writeIni(IniFileName(folder), [&](TIniFile& ini) {
        ini.WriteString(s, QLatin1String(statusKey), QString::number(status));
        if (qstrcmp(statusKey, "STATUS") == 0) {
            if (isRunStatus(status))
                ini.WriteString(s, QStringLiteral("RUN"), ThisRunStamp());
            else
                ini.DeleteKey(s, QStringLiteral("RUN"));
        }
        // A hold names its holder: the one given, else the one it had (a hold marked again); a
        // free copy has none.
        if (qstrcmp(statusKey, "SHARE_STATUS") == 0 && free) {
            ini.DeleteKey(s, QStringLiteral("SHARE_HOLDER"));
            ini.DeleteKey(s, QStringLiteral("SHARE_TIME"));
        } else if (qstrcmp(statusKey, "SHARE_STATUS") == 0 && !holderFolder.isEmpty()) {
            ini.WriteString(s, QStringLiteral("SHARE_HOLDER"), ShareHolder(holderFolder));
            ini.WriteString(s, QStringLiteral("SHARE_TIME"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
        }
        if (free) {
            ini.DeleteKey(s, QLatin1String(opKey));
            ini.DeleteKey(s, QLatin1String(nameKey));
        } else {
            ini.WriteString(s, QLatin1String(opKey), QString::number(SystemDef().OPNO));
            ini.WriteString(s, QLatin1String(nameKey), SystemDef().OPNAME);
        }
    });
}

bool TDataInfomation::RecordKeptRebuildCopy(const QString& folder, bool kept)
{
    // A record cleared stays as 0: a file whose only section went would no longer read as an
    // information file. Where none is recorded nothing is written.
    const QString section = QLatin1String(kRebuild);
    const QString key = QLatin1String(kKeptCopy);
    return writeIni(IniFileName(folder), [&](TIniFile& ini) {
        if (kept || ini.ReadInteger(section, key, 0) != 0)
            ini.WriteInteger(section, key, kept ? 1 : 0);
    });
}

TDataInfomation::KeptCopy TDataInfomation::KeptRebuildCopy(const QString& folder)
{
    const QString iniName = IniFileName(folder);
    if (!QFileInfo(folder).isDir() || !infoFileFault(iniName).isEmpty())
        return KeptCopy::Unknown;
    const TIniFile ini(iniName, TIniFile::Saving::Batched);
    return ini.ReadInteger(QLatin1String(kRebuild), QLatin1String(kKeptCopy), 0) != 0 ? KeptCopy::Yes : KeptCopy::No;
}

bool TDataInfomation::WriteDataStatus(const QString& folder, int status)
{
    return writeStatus(folder, "STATUS", "OPCODE", "OPERATOR", status, {});
}

bool TDataInfomation::WriteShareStatus(const QString& folder, int status, const QString& holderFolder)
{
    return writeStatus(folder, "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", status, holderFolder);
}

void TDataInfomation::RecordDataUse(const QString& folder, int status)
{
    TDataInfomationRec rec;
    if (!GetDataInfoFromDB(rec)) {
        // An empty summary would overwrite a good file: keep the file as it was.
        WriteErrorLog(QStringLiteral("TDataInfomation.RecordDataUse"),
                      QStringLiteral("%1 (STATUS=%2)").arg(IniFileName(folder)).arg(status));
        return;
    }
    rec.STATUS = static_cast<quint8>(status);
    if (status != 1) {
        rec.OPCODE = SystemDef().OPNO;
        rec.OPERATOR = SystemDef().OPNAME;
    }
    // The share state, its holder with it, belongs to the take-out and store-back operations:
    // kept as the file holds it when it is rewritten.
    writeRecord(folder, {}, rec, true);
}

void TDataInfomation::RefreshIniFile(const QString& folder, const QString& section)
{
    if (!writesFiles(folder))
        return;
    TDM& d = dm();
    if (section.isEmpty()) {
        if (isLocalPath(folder) && d.fnAccDatConnected(SystemDef().HOSTNAME, folder, true))
            d.AccDatDisconnect(folder, true, false);
        return;
    }
    ClearDataInfo(DataInfo);
    if (section == QLatin1String(kDataInfo)) {
        if (d.fnAccDatConnected(SystemDef().HOSTNAME, folder, false))
            GetDataInfoFromDB(DataInfo);
        d.AccDatDisconnect(folder, false, false);
    }
    WriteIniFile(folder, section, DataInfo);
}

void TDataInfomation::UpdateDataInfomation(const QString& server, const QString& folder, TDataInfomationRec& rec)
{
    TDM& d = dm();
    const QString message = QStringLiteral("データ情報の更新に失敗しました。");
    if (!d.fnAccDatConnected(server, folder, false))
        return;
    try {
        FbTransactionGuard tr(d.IBTransactionDAT);
        if (rec.DATALISTNAME.isEmpty()) {
            FbQuery q(tr, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1"));
            q.Open();
            if (!q.Eof())
                rec.DATALISTNAME = q.Field(0).AsString();
            q.Close();
        }
        rec.DATALISTNAME = fnAllTrim(fnLeftFix(rec.DATALISTNAME, 40));
        FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK\nWHERE REC=1"));
        q.Bind({{"ENTTEXT", rec.DATALISTNAME}, {"DATALOCK", rec.UPDATE_LOCK}});
        q.ExecQuery();
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.UpdateDataInfomation"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    d.AccDatDisconnect(folder, false, false);
}

bool TDataInfomation::IsUseData(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    TDM& d = dm();
    if (!d.FExist(databaseFile(folder), Mode) || fnIsAdminOperator())
        return true;
    if (!d.fnAccDatConnected(SystemDef().HOSTNAME, folder, false))
        return false;
    // Fails closed: the answer is true only when every check has run to its end.
    bool allowed = false;
    const bool started = !d.IBTransactionDAT.InTransaction();
    const QString message = QStringLiteral("データ使用権限の問い合わせに失敗しました。");
    try {
        TSitenList list;
        FbTransactionGuard tr(d.IBTransactionDAT);
        bool permitted = d.fnGetExistsOpeDefSisetu() && d.fnGetAccInfo();
        if (permitted) {
            list.SetTransaction(d.IBTransactionDAT);
            list.Kind = TSitenList::kbFacilities;
            list.Open(-1);
            const int all = list.Count;
            list.Open(SystemDef().OPNO);
            permitted = all == list.Count;
        }
        tr.Commit();
        allowed = permitted;
        if (!allowed)
            ShowMessageBox(QStringLiteral("このデータを扱う権限がありません。\r\r権限を付与するには、管理者でログインし"
                                          "「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。"),
                           TMsgDlgType::mtWarning);
    } catch (const std::exception& e) {
        if (started) {
            if (const auto* fb = dynamic_cast<const FbError*>(&e))
                FbErrorLog(*fb, QStringLiteral("TDataInfomation.IsUseData"), message);
            else
                fnShowError(message, ExceptionText(e));
        }
    }
    d.AccDatDisconnect(folder, false, false);
    return allowed;
}

QString TDataInfomation::GetVersionName(int major, int minor) const
{
    const QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (major == 0 && minor >= 1)
        return QStringLiteral("評価版");
    for (int i = 0; i < VersionList.Count; ++i)
        if (VersionList.GetVersionText(i) == text)
            return VersionList.GetName(i);
    return text;
}

int TDataInfomation::GetShareData(const QString& serverFolder, const QString& localFolder, int silent)
{
    if (serverFolder.isEmpty() || localFolder.isEmpty())
        return 0;
    if (!fnForceDirectories(localFolder)) {
        if (silent != 1)
            ShowMessageBox(QStringLiteral("\"%1\"の作成に失敗しました。").arg(localFolder), TMsgDlgType::mtWarning);
        return 0;
    }
    const QString missing = QStringLiteral("共有サーバーが起動していない、接続が切断されている \rまたは "
                                           "共有サーバー上のデータ領域が削除された可能性があります。\r処理を中止します。");
    ReadDataInfo(serverFolder, DataInfo);
    if (DataInfo.STATUS == 10) {
        if (silent != 1)
            throw std::runtime_error("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                     "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
        return -1;
    }
    const bool serverExists = QFileInfo(serverFolder).isDir();
    const bool heldHere = HeldBy(DataInfo, localFolder);
    if (DataInfo.SHARE_STATUS == 2 && !heldHere) {
        // Held elsewhere, or not provably here. A working copy taken out on this computer may
        // hold work not yet stored back, whichever operator took it: it is never overwritten by
        // the shared copy.
        if (serverExists && !HoldsUnstoredWork(localFolder))
            copyDataSetFiles(serverFolder, localFolder);
        else if (!serverExists && silent != 1)
            throw std::runtime_error(missing.toStdString());
        return -1;
    }
    if (!serverExists) {
        if (silent != 1)
            throw std::runtime_error(missing.toStdString());
        return 0;
    }
    // A take-out cut off after both copies said so: it is done, only its row was missing.
    if (heldHere && workingCopyHeld(localFolder))
        return 1;
    // One take-out at a time, from the look at who holds the shared copy to the hold written: of
    // two computers taking it out at once, one has the claim and the other is refused.
    const ShareClaim claim(serverFolder);
    TDataInfomationRec now;
    ReadDataInfo(serverFolder, now);
    if ((!claim.Taken() && claim.Error() == 0) || (now.SHARE_STATUS == 2 && !HeldBy(now, localFolder))) {
        DataInfo = now;
        return -1;
    }
    if (!claim.Taken()) {
        fnShowError(QStringLiteral("共有データの取得に失敗しました。"),
                    serverFolder + QLatin1Char('\r') + SystemErrorText(claim.Error()));
        return 0;
    }
    if (HoldsUnstoredWork(localFolder) && !sameDataSet(serverFolder, localFolder) && !keepWorkAside(localFolder))
        return 0;
    WriteDataStatus(serverFolder, 7);
    FaultPoint("take-out-started");
    if (!copyDataSetFiles(serverFolder, localFolder)) {
        WriteDataStatus(serverFolder, 1);
        return 0;
    }
    FaultPoint("take-out-copied");
    if (!writeShareHold(serverFolder, localFolder)) {
        WriteDataStatus(serverFolder, 1);
        return 0;
    }
    FaultPoint("take-out-claimed");
    if (!writeShareHold(localFolder, localFolder)) {
        // The write was refused with the file and the system's reason (a full disk, say). A whole
        // copy the working copy cannot record as taken out would be a data set in a row shown
        // free: the copy goes (the shared copy has all of it), and the shared copy stays free.
        // The caller holds both for the take-out.
        WriteShareStatus(serverFolder, 1);
        RemoveTakenOutCopy(localFolder);
        if (silent != 1)
            ShowMessageBox(QStringLiteral("作業用データに取得の状態を記録できないため、共有データの取得を取り消しました。\r"
                                          "共有データは取得されていない状態のままです。空き容量などを確かめてから、もう一度取得して下さい。\r"
                                          "【作業用データ】\r")
                               + localFolder,
                           TMsgDlgType::mtWarning);
        return 0;
    }
    FaultPoint("take-out-held");
    return 1;
}

int TDataInfomation::PutShareData(const QString& serverFolder, const QString& localFolder, int silent)
{
    if (serverFolder.isEmpty() || localFolder.isEmpty())
        return 0;
    const bool areaExists = QFileInfo(serverFolder).isDir() && TIniFile(IniFileName(serverFolder)).Exists();
    if (areaExists) {
        ReadDataInfo(serverFolder, DataInfo);
        if (!storesBackTo(DataInfo, localFolder))
            return -1;
    } else if (silent != 1) {
        ShowMessageBox(QStringLiteral("共有サーバー上のデータ領域が削除された可能性があります。\r"
                                      "現在の領域設定情報でデータ領域を作成します。"),
                       TMsgDlgType::mtInformation);
    }
    // The shared copy is built beside the area and swapped in whole, the working copy's
    // distributed sets (its sub-folders holding a database) in the place of the shared ones:
    // a store-back that breaks off leaves the shared copy as it was, still held.
    // gate: the store-back's swap of the area: its caller holds the area and the working copy
    DataFolderReplace replace(serverFolder);
    bool stored = replace.IsValid();
    const QStringList children = dataSetSubFolders(localFolder);
    if (stored && QFileInfo(serverFolder).isDir()) {
        const QString dataSetFiles = QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".*");
        const QDir area(serverFolder);
        const QStringList sharedChildren = dataSetSubFolders(serverFolder);
        for (const QFileInfo& entry : area.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (!QDir::match(dataSetFiles, entry.fileName()) && !sharedChildren.contains(entry.fileName()))
                // gate: into the swap's own staging folder
                stored = fnCopyDirectory(entry.filePath(), JoinPath(replace.StagingPath(), entry.fileName())) && stored;
    }
    for (const QString& child : children) {
        const QString staged = JoinPath(replace.StagingPath(), child);
        stored = stored && QDir().mkdir(staged) && copyDataSetFiles(JoinPath(localFolder, child), staged)
                 && WriteDataStatus(staged, 1) && WriteShareStatus(staged, 1);
    }
    stored = stored && copyDataSetFiles(localFolder, replace.StagingPath());
    stored = stored && WriteDataStatus(replace.StagingPath(), 1) && WriteShareStatus(replace.StagingPath(), 1);
    FaultPoint("store-back-staged");
    if (stored && areaExists) {
        // Another computer may have been given the shared copy meanwhile: its work stays.
        TDataInfomationRec now;
        ReadDataInfo(serverFolder, now);
        if (!storesBackTo(now, localFolder)) {
            DataInfo = now;
            return -1;
        }
    }
    stored = stored && replace.Commit();
    WriteDataStatus(localFolder, 1);
    if (!stored)
        return 0;
    FaultPoint("store-back-swapped");
    for (const QString& child : children)
        WriteShareStatus(JoinPath(localFolder, child), 1);
    WriteShareStatus(localFolder, 1);
    return 1;
}

void TDataInfomation::RemoveTakenOutCopy(const QString& localFolder)
{
    const QString base = QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".*");
    for (const QFileInfo& f : QDir(localFolder).entryInfoList({base}, QDir::Files))
        // gate: a take-out's copy undone under its caller's holds on both sets
        if (!QFile::remove(f.filePath()))
            WriteErrorLog(QStringLiteral("TDataInfomation.RemoveTakenOutCopy"), f.filePath());
}

QString TDataInfomation::ShareHolder(const QString& localFolder)
{
    const ProcessIdentity self = ProcessIdentity::This();
    return self.Machine + QLatin1Char('/') + self.Host + QLatin1Char(':') + fnExcludeBackslash(localFolder);
}

TDataInfomation::Holder TDataInfomation::HolderOf(const TDataInfomationRec& rec, const QString& localFolder)
{
    if (rec.SHARE_STATUS != 2)
        return Holder::None;
    const qsizetype colon = rec.SHARE_HOLDER.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return Holder::Nobody;
    if (rec.SHARE_OPCODE != 0 && rec.SHARE_OPCODE / 10000 != SystemDef().OPNO / 10000)
        return Holder::Elsewhere; // another group's
    if (rec.SHARE_HOLDER.mid(colon + 1) != fnExcludeBackslash(localFolder))
        return Holder::Elsewhere; // another working copy
    const QString computer = rec.SHARE_HOLDER.left(colon);
    const qsizetype slash = computer.indexOf(QLatin1Char('/'));
    if (slash < 0) // an earlier build's holder: the computer's name only
        return computer == QSysInfo::machineHostName() ? Holder::Perhaps : Holder::Elsewhere;
    switch (ProcessIdentity::ComputerOf(computer.left(slash), computer.mid(slash + 1))) {
    case ProcessIdentity::Computer::This: return Holder::Here;
    case ProcessIdentity::Computer::SameMachineId: return Holder::Perhaps;
    case ProcessIdentity::Computer::Other: break;
    }
    return Holder::Elsewhere;
}

bool TDataInfomation::HeldBy(const TDataInfomationRec& rec, const QString& localFolder)
{
    return HolderOf(rec, localFolder) == Holder::Here;
}

bool TDataInfomation::storesBackTo(const TDataInfomationRec& shared, const QString& localFolder)
{
    const Holder holder = HolderOf(shared, localFolder);
    if (AcceptEarlierBuildHold && earlierBuildHold(shared, localFolder))
        return true;
    return holder == Holder::Here || (holder == Holder::Perhaps && workingCopyHeld(localFolder));
}

bool TDataInfomation::EarlierBuildHoldHere(const QString& localFolder)
{
    return earlierBuildHold(DataInfo, localFolder);
}

bool TDataInfomation::earlierBuildHold(const TDataInfomationRec& shared, const QString& localFolder)
{
    const QString computer = shared.SHARE_HOLDER.section(QLatin1Char(':'), 0, 0);
    const QString folder = shared.SHARE_HOLDER.section(QLatin1Char(':'), 1);
    if (shared.SHARE_STATUS != 2 || computer.isEmpty() || computer.contains(QLatin1Char('/'))
        || computer != QSysInfo::machineHostName() || (!folder.isEmpty() && folder != fnExcludeBackslash(localFolder))
        || (shared.SHARE_OPCODE != 0 && shared.SHARE_OPCODE / 10000 != SystemDef().OPNO / 10000))
        return false;
    TDataInfomationRec local;
    return QFileInfo::exists(databaseFile(localFolder)) && QFileInfo::exists(IniFileName(localFolder))
           && ReadDataInfo(localFolder, local) && local.SHARE_STATUS == 2 && local.SHARE_HOLDER.isEmpty();
}

bool TDataInfomation::writeShareHold(const QString& folder, const QString& localFolder)
{
    if (!writesFiles(folder))
        return true;
    const QString s = QLatin1String(kDataSts);
    // One rewrite: the hold is named whole, and the copy is free of the take-out's run.
    return writeIni(IniFileName(folder), [&](TIniFile& ini) {
        ini.WriteString(s, QStringLiteral("STATUS"), QStringLiteral("1"));
        ini.DeleteKey(s, QStringLiteral("RUN"));
        ini.DeleteKey(s, QStringLiteral("OPCODE"));
        ini.DeleteKey(s, QStringLiteral("OPERATOR"));
        ini.WriteString(s, QStringLiteral("SHARE_STATUS"), QStringLiteral("2"));
        ini.WriteString(s, QStringLiteral("SHARE_OPCODE"), QString::number(SystemDef().OPNO));
        ini.WriteString(s, QStringLiteral("SHARE_OPERATOR"), SystemDef().OPNAME);
        ini.WriteString(s, QStringLiteral("SHARE_HOLDER"), ShareHolder(localFolder));
        ini.WriteString(s, QStringLiteral("SHARE_TIME"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    });
}

bool TDataInfomation::workingCopyHeld(const QString& localFolder)
{
    TDataInfomationRec local;
    return QFileInfo::exists(databaseFile(localFolder)) && QFileInfo::exists(IniFileName(localFolder))
           && ReadDataInfo(localFolder, local)
           && (HolderOf(local, localFolder) == Holder::Here || HolderOf(local, localFolder) == Holder::Perhaps);
}

TDataInfomation::ShareHold TDataInfomation::SettleShareHold(const QString& serverFolder, const QString& localFolder,
                                                            bool rowHeld)
{
    TDataInfomationRec shared;
    if (!QFileInfo(serverFolder).isDir() || !QFileInfo::exists(IniFileName(serverFolder))
        || !ReadDataInfo(serverFolder, shared) || shared.STATUS == 7 || ShareClaim::Claimed(serverFolder))
        return ShareHold::Unknown; // unreachable, or a take-out works on it now
    DataInfo = shared;
    const Holder holder = HolderOf(shared, localFolder);
    // The working copy is read and rewritten only in a folder of this account's alone, as the
    // share buttons ask; where the row's hold is not the shared copy's, the row stays as it is
    // and the caller tells why.
    if (!DataFolderWriteRefusal(localFolder).isEmpty()) {
        const bool heldElsewhereOrFree = holder == Holder::None || holder == Holder::Elsewhere;
        return (rowHeld ? heldElsewhereOrFree : holder == Holder::Here) ? ShareHold::Refused : ShareHold::Unknown;
    }
    // The working copy holds it when it and each of its distributed sets say so.
    const QStringList children = dataSetSubFolders(serverFolder);
    bool localHeld = workingCopyHeld(localFolder);
    for (const QString& child : children)
        localHeld = localHeld && workingCopyHeld(JoinPath(localFolder, child));
    const bool sharedHeld = holder == Holder::Here;
    if ((sharedHeld || holder == Holder::Perhaps || holder == Holder::Nobody) && (localHeld || rowHeld))
        return ShareHold::Held; // a row already held keeps its work even where marks were lost
    if (holder == Holder::Perhaps || holder == Holder::Nobody)
        return ShareHold::Free; // not provably this computer's: nothing of it is given back from here
    if (!sharedHeld && (rowHeld || workingCopyHeld(localFolder)))
        return settleLostHold(serverFolder, localFolder, holder);
    releaseWorkingCopy(localFolder);
    if (!sharedHeld)
        return ShareHold::Free; // never claimed from here
    // A take-out cut after its claim, before the working copy knew: nothing was worked on
    // under it, and the shared copy is given back.
    for (const QString& child : children) {
        TDataInfomationRec childInfo;
        const QString sharedChild = JoinPath(serverFolder, child);
        if (ReadDataInfo(sharedChild, childInfo) && HeldBy(childInfo, JoinPath(localFolder, child)))
            WriteShareStatus(sharedChild, 1);
    }
    WriteShareStatus(serverFolder, 1);
    return ShareHold::Released;
}

TDataInfomation::ShareHold TDataInfomation::settleLostHold(const QString& serverFolder, const QString& localFolder,
                                                           Holder holder)
{
    // The shared copy no longer says this computer holds it. Its work is there only when a
    // store-back of it swapped the shared copy in and was cut before the working copy knew: the
    // two hold the same data. Otherwise the hold was released elsewhere (a record tells who and
    // when) and the work stays in the working copy, marked so that no take-out copies over it.
    TDataInfomationRec working;
    const bool named = QFileInfo::exists(IniFileName(localFolder)) && ReadDataInfo(localFolder, working)
                       && working.SHARE_STATUS == 2;
    ReleaseKnown = named && ShareRelease::Find(serverFolder, working.SHARE_HOLDER, working.SHARE_TIME, ReleasedBy);
    if (QFileInfo::exists(databaseFile(localFolder)) && (ReleaseKnown || !sameDataSet(serverFolder, localFolder))) {
        QStringList folders = {localFolder};
        for (const QString& child : dataSetSubFolders(localFolder))
            folders << JoinPath(localFolder, child);
        for (const QString& folder : folders) {
            TDataInfomationRec local;
            if (QFileInfo::exists(IniFileName(folder)) && ReadDataInfo(folder, local) && local.SHARE_STATUS == 2
                && !WriteShareStatus(folder, 3))
                return ShareHold::Unknown; // told; the next read tries again
        }
        if (ReleaseKnown)
            ShareRelease::Forget(serverFolder, working.SHARE_HOLDER, working.SHARE_TIME);
        return ShareHold::TakenAway;
    }
    releaseWorkingCopy(localFolder);
    return holder == Holder::None ? ShareHold::StoredBack : ShareHold::Free;
}

bool TDataInfomation::HoldsUnstoredWork(const QString& localFolder)
{
    // A consolidated set's working copy holds its distributed sets in sub-folders: work in any
    // of them is work of the copy, which is set aside or kept whole.
    for (const QString& child : dataSetSubFolders(localFolder))
        if (HoldsUnstoredWork(JoinPath(localFolder, child)))
            return true;
    TDataInfomationRec local;
    return QFileInfo::exists(databaseFile(localFolder))
           && (!QFileInfo::exists(IniFileName(localFolder)) || !ReadDataInfo(localFolder, local) || local.SHARE_STATUS != 1);
}

bool TDataInfomation::keepWorkAside(const QString& localFolder)
{
    const QString stem = fnExcludeBackslash(localFolder) + QStringLiteral("_未保管_")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QStringLiteral("_%1").arg(n);
    const QString why = QStringLiteral("このコンピュータの作業用データには、共有データに保管されていない作業が残っています。\r");
    // gate: the take-out sets the working copy aside: its caller holds it
    if (::rename(QFile::encodeName(fnExcludeBackslash(localFolder)).constData(), QFile::encodeName(aside).constData()) != 0
        || !fnForceDirectories(localFolder)) {
        fnShowError(why + QStringLiteral("作業用データを退避できないため、共有データの取得を中止します。"),
                    localFolder + QLatin1Char('\r') + SystemErrorText(errno));
        return false;
    }
    WriteErrorLog(QStringLiteral("TDataInfomation.GetShareData"), localFolder + QStringLiteral(" -> ") + aside);
    ShowMessageBox(why + QStringLiteral("作業用データを次のフォルダに退避してから、共有データを取得します。\r"
                                        "退避したデータは、データの復元などで取り出して下さい。\r【退避先】\r")
                       + aside,
                   TMsgDlgType::mtInformation);
    return true;
}

void TDataInfomation::releaseWorkingCopy(const QString& localFolder)
{
    QStringList folders = {localFolder};
    for (const QString& child : dataSetSubFolders(localFolder))
        folders << JoinPath(localFolder, child);
    for (const QString& folder : folders) {
        TDataInfomationRec local;
        if (QFileInfo::exists(IniFileName(folder)) && ReadDataInfo(folder, local) && local.SHARE_STATUS == 2)
            WriteShareStatus(folder, 1);
    }
}

bool TDataInfomation::SetShareStatus(const QString& folder, int status)
{
    ReadDataInfo(folder, DataInfo);
    if (status != 1 && status != 2)
        return false;
    if (DataInfo.SHARE_STATUS != status)
        WriteShareStatus(folder, status);
    return true;
}

TDataInfomation::Release TDataInfomation::ReleaseShareHold(const QString& serverFolder, const TDataInfomationRec& named,
                                                           const QString& claimRun)
{
    if (!writesFiles(serverFolder))
        return Release::Released;
    const QString s = QLatin1String(kDataSts);
    const bool heldOut = named.SHARE_STATUS == 2;
    const auto changed = [&] {
        ReadDataInfo(serverFolder, DataInfo);
        return Release::HoldChanged;
    };
    // Whether the shared copy still holds what the operator was shown: looked at first, so that a
    // hold changed meanwhile leaves every file as it was, and again under the information file's
    // lock from its read to its write.
    bool still = false;
    const auto stillNamed = [&](const TIniFile& ini) {
        if (heldOut)
            return ini.ReadInteger(s, QStringLiteral("SHARE_STATUS"), 1) == 2
                   && ini.ReadString(s, QStringLiteral("SHARE_HOLDER"), {}) == named.SHARE_HOLDER
                   && ini.ReadString(s, QStringLiteral("SHARE_TIME"), {}) == named.SHARE_TIME;
        QString run;
        QDateTime made;
        return ini.ReadInteger(s, QStringLiteral("SHARE_STATUS"), 1) != 2 && ShareClaim::ClaimOf(serverFolder, run, made)
               && run == claimRun;
    };
    if (!stillNamed(TIniFile(IniFileName(serverFolder), TIniFile::Saving::Batched)))
        return changed();
    // The record first: a hold released without it would leave its holder untold.
    if (heldOut && !ShareRelease::Record(serverFolder, named.SHARE_HOLDER, named.SHARE_TIME)) {
        fnShowError(QStringLiteral("共有データの取得の解除に失敗しました。"), serverFolder);
        return Release::Failed;
    }
    QStringList folders = {serverFolder};
    for (const QString& child : dataSetSubFolders(serverFolder))
        folders << JoinPath(serverFolder, child);
    bool released = true;
    for (const QString& folder : folders) {
        if (!QFileInfo::exists(IniFileName(folder)))
            continue;
        released = writeIni(IniFileName(folder), [&](TIniFile& ini) {
                       if (folder == serverFolder && !(still = stillNamed(ini)))
                           return;
                       if (ini.ReadInteger(s, QStringLiteral("STATUS"), 1) == 7) { // the cut take-out's
                           ini.WriteString(s, QStringLiteral("STATUS"), QStringLiteral("1"));
                           for (const char* key : {"RUN", "OPCODE", "OPERATOR"})
                               ini.DeleteKey(s, QLatin1String(key));
                       }
                       ini.WriteString(s, QStringLiteral("SHARE_STATUS"), QStringLiteral("1"));
                       for (const char* key : {"SHARE_OPCODE", "SHARE_OPERATOR", "SHARE_HOLDER", "SHARE_TIME"})
                           ini.DeleteKey(s, QLatin1String(key));
                   })
                   && released;
        if (folder == serverFolder && (!released || !still))
            break;
    }
    if (!still) {
        if (heldOut)
            ShareRelease::Forget(serverFolder, named.SHARE_HOLDER, named.SHARE_TIME);
        return released ? changed() : Release::Failed;
    }
    if (released)
        ShareClaim::Release(serverFolder);
    WriteErrorLog(QStringLiteral("TDataInfomation.ReleaseShareHold"), serverFolder);
    return released ? Release::Released : Release::Failed;
}
