// Carrying a data set of the server catalogue out to this computer's catalogue and back
// (F3 in the client-server catalogue): the data set travels as a backup through the
// temporary folder, and this module, started again with processing type 5 while the
// environment points at the local catalogue, restores or saves it there.
#include "selection/TDataSentakuBox.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <stdexcept>

#include "core/AppGlobals.h"
#include "core/DataChangeStamp.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/InfoFileLock.h"
#include "core/TDataInfomation.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "platform/text/TIniFile.h"
#include "selection/ConfirmBox.h"
#include "selection/RoutedDialog.h"
#include "selection/TWhichDataSetBox.h"

namespace {

// The folder the carried backup passes through: the temporary folder of the user.
QString carryFolder()
{
    const QString temp = SystemDef().WINTEMPDIR;
    return temp.isEmpty() ? fnGetEnvironment(QString()) : temp;
}

// The carry's identity travels beside the backup in the carry folder ("<identity>", and when the
// carried copy is saved to be brought back "<identity>;<its journals>;<the copy's folder>"), and
// stays with the carried copy in its information file; the server row's mark holds it with the
// journals the data set had when it was carried out and its change stamp then
// ("<identity>;<journals>;<stamp>"). The carry's identity is spent when its bring-back ends: the
// mark goes, the copy keeps the identity as brought back (BROUGHT_BACK), and a copy that names it
// is brought onto an unmarked row only after a question.
const QString kCarryFileName = QStringLiteral("qxacc.carry");
const QString kCarrySection = QStringLiteral("CARRY");
const QString kCarryKey = QStringLiteral("ID");
const QString kBroughtBackKey = QStringLiteral("BROUGHT_BACK");

QString readCarryFile(const QString& folder)
{
    QFile file(JoinPath(folder, kCarryFileName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(256)).trimmed() : QString();
}

bool writeCarryFile(const QString& folder, const QString& id)
{
    try {
        // gate: the carry-out mark beside the set, no database file
        WriteFileAtomically(JoinPath(folder, kCarryFileName), id.toUtf8(), 0600);
        return true;
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("持ち出し情報の書き込みに失敗しました。"), ExceptionText(e));
        return false;
    }
}

// The carry a copy came from, whether or not its bring-back has ended.
QString carriedCopyId(const QString& dataFolder)
{
    const TIniFile ini(TDataInfomation::IniFileName(dataFolder));
    const QString id = ini.ReadString(kCarrySection, kCarryKey, QString());
    return id.isEmpty() ? ini.ReadString(kCarrySection, kBroughtBackKey, QString()) : id;
}

// The carried copy in copyFolder (this computer's) is home: its identity is kept as brought back,
// so that it is never again taken for a copy still out. Only a copy that still names that carry.
void retireCarriedCopy(const QString& copyFolder, const QString& id)
{
    const QString file = TDataInfomation::IniFileName(copyFolder);
    if (copyFolder.isEmpty() || id.isEmpty() || !QFileInfo::exists(file))
        return;
    const InfoFileLock lock(file);
    TIniFile ini(file, TIniFile::Saving::Batched);
    if (lock.HeldByAnother() || ini.ReadString(kCarrySection, kCarryKey, QString()) != id)
        return;
    ini.DeleteKey(kCarrySection, kCarryKey);
    ini.WriteString(kCarrySection, kBroughtBackKey, id);
    if (!ini.UpdateFile())
        WriteErrorLog(QStringLiteral("TDataSentakuBox.CarryOutBringBack"),
                      QStringLiteral("持ち帰ったデータの持ち出し情報を更新できませんでした: %1").arg(file));
}

} // namespace

void TDataSentakuBox::SwitchDataConnection(const QString& word)
{
    TSystemDef& sd = SystemDef();
    if (word == QLatin1String("backup")) {
        m_savedConnection = {ConnectMode, sd.HOSTNAME, sd.SYSDIR, sd.DataDir, sd.AdminForAll};
    } else if (word == QLatin1String("local")) {
        ConnectMode = cmStandAlone;
        sd.HOSTNAME.clear();
        const QString appData = fnExcludeBackslash(fnGetAppDataFolder(true));
        if (appData.isEmpty())
            throw std::runtime_error(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。")
                                         .arg(sd.APPTITLE).toStdString());
        sd.SYSDIR = JoinPath(JoinPath(appData, HomeDir), QStringLiteral("data"));
        sd.AdminForAll = 1; // every operator counts as an administrator on the local catalogue
    } else if (word == QLatin1String("server")) {
        ConnectMode = m_savedConnection.mode;
        sd.HOSTNAME = m_savedConnection.hostName;
        sd.SYSDIR = m_savedConnection.sysDir;
        sd.DataDir = m_savedConnection.dataDir;
        sd.AdminForAll = m_savedConnection.adminForAll;
    }
}

bool TDataSentakuBox::reconnectSystemDatabase()
{
    TDM& d = dm();
    d.IBDatabaseDEF.Close();
    return d.fnAccDefConnected(SystemDef().HOSTNAME);
}

int TDataSentakuBox::startLocalInstance(const QString& syori, const QString& folder)
{
    if (!StartModuleHook)
        return -1;
    const QString params = QStringLiteral("SyoriType=5\rOnlySA_Syori=%1\rOnlySA_BackupPath=%2").arg(syori, folder);
    return StartModuleHook(QStringLiteral("QmDataSenkaku"), 1, params);
}

void TDataSentakuBox::SetCarryOutMark(int mark, const QString& carry)
{
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return;
    const int lock = mark != 0 ? SystemDef().LOGINCODE : 0;
    // The catalogue holds the mark as the carry's own (MarkCarriedOut), told from a hand lock;
    // the row shows what the catalogue holds.
    if (mark != 0 && !m_listCtl->MarkCarriedOut(rec->REC, lock, carry))
        return;
    if (mark != 0)
        m_carriedOut[rec->REC] = lock;
    else
        m_carriedOut.erase(rec->REC);
    PerfectGrid1->SetCellPicture(row, colLockPicture, FPictures[mark != 0 ? 3 : 0]);
    PerfectGrid1->SetCell(row, colLock, QString::number(lock));
    rec->DATALOCK = lock;
}

void TDataSentakuBox::tellStillCarriedOut()
{
    InfoBox({QStringLiteral("持ち帰りが完了していないため、このデータは持ち出し中のままです。"),
             QStringLiteral("持ち帰りをやり直して下さい。")});
}

int TDataSentakuBox::bringBackInto(int row, const QString& folder)
{
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return 0;
    const int32_t number = rec->REC;
    CarryOutMark mark;
    // A row that is not carried out takes the work as any restore does, once a carried copy is
    // agreed to.
    if (!m_listCtl->CarryOutMarkOf(number, mark))
        return unmarkedBringBackAgreed(row, folder) ? DataFukugen(folder) : -1;
    if (!m_listCtl->HoldCarriedOutRow(number)) {
        if (!ConnectionLost)
            ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。"));
        return 0;
    }
    FaultPoint("bring-back-held");
    const int restored = bringBackMatches(row, folder, mark.carryId) ? DataFukugen(folder) : -1;
    // Only a restore that ran to its end takes the mark off; anything less leaves the row
    // carried out, as the work is still only on the computer it was carried to.
    if (!m_listCtl->EndBringBack(number, restored == 1) || restored != 1) {
        tellStillCarriedOut();
        return restored == 1 ? 0 : restored;
    }
    SetCarryOutMark(0);
    const QString brought = readCarryFile(folder);
    retireCarriedCopy(brought.section(QLatin1Char(';'), 2), brought.section(QLatin1Char(';'), 0, 0));
    return 1;
}

bool TDataSentakuBox::bringBackMatches(int row, const QString& folder, const QString& carry)
{
    const QString carriedId = carry.section(QLatin1Char(';'), 0, 0);
    bool counted = false;
    const int journalsOut = carry.section(QLatin1Char(';'), 1, 1).toInt(&counted);
    const QString stampOut = carry.section(QLatin1Char(';'), 2, 2);
    TDataInfomationRec now;
    const bool read = m_dataInfo->ReadDataBaseInfo(GetRowDataPath(row), now);
    const QLocale numbers(QLocale::English);
    const QStringList journalLines = {
        QStringLiteral("　【持ち出し時】：%1 件").arg(counted ? numbers.toString(journalsOut) : QStringLiteral("不明")),
        QStringLiteral("　【現在】：%1 件").arg(read ? numbers.toString(now.TOTALSIWAKE) : QStringLiteral("不明"))};
    FMessageLines.clear();
    if (readCarryFile(folder).section(QLatin1Char(';'), 0, 0) != carriedId)
        FMessageLines << QStringLiteral("持ち帰るデータは、このデータから持ち出したデータではありません。")
                      << QStringLiteral("　持ち帰りを続行すると、このデータは持ち帰るデータで置き換えられます。") << QString();
    if (counted && read && now.TOTALSIWAKE != journalsOut) {
        FMessageLines << QStringLiteral("持ち出し後に、このデータの仕訳件数(修正・削除仕訳含む)が変わっています。") << journalLines
                      << QStringLiteral("　持ち帰りを続行すると、持ち出し後にこのデータで行われた作業は失われます。") << QString();
    } else {
        // An equal count proves nothing: the change stamp tells, and where it cannot, the
        // operator is asked.
        const QString stampNow = stampOut.isEmpty() ? QString() : DataChangeStamp(GetRowDataPath(row));
        if (stampNow.isEmpty() || !counted || !read)
            FMessageLines << QStringLiteral("持ち出し後に、このデータが変更されたかどうかを確認できません。") << journalLines
                          << QStringLiteral("　持ち帰りを続行すると、持ち出し後にこのデータで作業が行われていた場合、その作業は失われます。")
                          << QString();
        else if (stampNow != stampOut)
            FMessageLines << QStringLiteral("持ち出し後に、このデータが変更されています(仕訳件数は変わっていません)。") << journalLines
                          << QStringLiteral("　持ち帰りを続行すると、持ち出し後にこのデータで行われた作業は失われます。") << QString();
    }
    if (FMessageLines.isEmpty())
        return true;
    return showLinesBox(2, QStringLiteral("持ち帰りの確認"), QStringLiteral("以下の項目に違いが検出されました。"),
                        QStringLiteral("データ持ち帰り処理の続行に同意します。"))
        == mrOk;
}

bool TDataSentakuBox::unmarkedBringBackAgreed(int row, const QString& folder)
{
    const QString brought = readCarryFile(folder);
    if (brought.section(QLatin1Char(';'), 0, 0).isEmpty())
        return true; // not a carried copy
    bool counted = false;
    const int journalsBrought = brought.section(QLatin1Char(';'), 1, 1).toInt(&counted);
    TDataInfomationRec now;
    const bool read = m_dataInfo->ReadDataBaseInfo(GetRowDataPath(row), now);
    const QLocale numbers(QLocale::English);
    FMessageLines = {
        QStringLiteral("このデータは持ち出し中ではありません。持ち帰るデータは持ち出したデータで、その持ち帰りは終わっています。"),
        QStringLiteral("　【持ち帰るデータ】：%1 件").arg(counted ? numbers.toString(journalsBrought) : QStringLiteral("不明")),
        QStringLiteral("　【このデータ】：%1 件").arg(read ? numbers.toString(now.TOTALSIWAKE) : QStringLiteral("不明")),
        QStringLiteral("　持ち帰りを続行すると、このデータは持ち帰るデータで置き換えられ、"
                       "前回の持ち帰りの後にこのデータで行われた作業は失われます。"),
        QString()};
    return showLinesBox(2, QStringLiteral("持ち帰りの確認"), QStringLiteral("以下の項目に違いが検出されました。"),
                        QStringLiteral("データ持ち帰り処理の続行に同意します。"))
        == mrOk;
}

bool TDataSentakuBox::CarryOutBringBack()
{
    if (ConnectMode == cmServerBased)
        return true;
    SwitchDataConnection(QStringLiteral("backup"));
    const int row = gridRow();
    const int out = row != kNoRow && PerfectGrid1->Cell(row, colLock).toInt() != 0 ? 1 : 0;
    TWhichDataSetBox choiceBox(this);
    choiceBox.FChoice = 0;
    choiceBox.FNoCarryOut = out;
    choiceBox.Setup(1);
    if (RunRoutedDialog(choiceBox) != 1)
        return false;
    const QString folder = carryFolder();
    // Whatever the local side did, the environment and the system database go back to the
    // server catalogue; false when the server could not be reached again.
    auto runLocally = [&](const QString& syori, int& result) {
        result = -1;
        try {
            SwitchDataConnection(QStringLiteral("local"));
            if (!SystemDef().SYSDIR.isEmpty() && reconnectSystemDatabase())
                result = startLocalInstance(syori, folder);
        } catch (const std::exception& e) {
            fnShowError(ExceptionText(e), QString());
        }
        SwitchDataConnection(QStringLiteral("server"));
        return reconnectSystemDatabase();
    };

    int result = -1;
    if (choiceBox.FChoice == 0) {
        if (DataHozon(folder) != 1)
            return false;
        // The save read the data set's journals into FInfoRec.
        const QString carryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString carry =
            QStringLiteral("%1;%2;%3").arg(carryId).arg(FInfoRec.TOTALSIWAKE).arg(DataChangeStamp(GetRowDataPath(row)));
        if (!writeCarryFile(folder, carryId))
            return false;
        InfoBox({QStringLiteral("続いて、このコンピュータのデータリストを表示します。"), QStringLiteral("持ち出し先を選んで下さい。")});
        const bool back = runLocally(QStringLiteral("Restore"), result);
        if (!back)
            return false;
        if (result == 1)
            SetCarryOutMark(1, carry);
        return true;
    }
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec || !m_dataInfo->IsUseData(GetRowDataPath(row)))
        return false;
    InfoBox({QStringLiteral("このコンピュータのデータリストを表示します。"), QStringLiteral("持ち帰ったデータを選んで下さい。")});
    const bool back = runLocally(QStringLiteral("Backup"), result);
    if (!back || result != 1)
        return false;
    bringBackInto(row, folder);
    return true;
}

bool TDataSentakuBox::storeAfterCarryOut()
{
    // With the automation on, a shared data set taken out for the carry goes back to the
    // share once it is saved, as the operator would otherwise have to do by hand.
    const TDataListRec* rec = GetRowRecord(gridRow());
    if (SystemDef().KyoyuDataAuto != 1 || !rec || rec->NETDRIVE != 1 || rec->KYOYULOCK != 1)
        return true;
    return KyoyuDataHokan(1) >= 1;
}

void TDataSentakuBox::carryChoice(int result)
{
    TSystemDef& sd = SystemDef();
    if (result == 0 && FOnlySASyori == 0) {
        ShowInfo(QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。"));
        clearChoice();
        return;
    }
    sd.DataDir = FSelectPath;
    sd.SENTAKUDIR = FSelectPasName;
    // Only a save or restore that ran to its end counts as done: anything less would mark
    // the server row as carried out (or brought back) while nothing travelled.
    const int done = FOnlySASyori == 0 ? DataHozon(FOnlySABackupPath) : DataFukugen(FOnlySABackupPath);
    if (done != 1 || (FOnlySASyori == 0 && !storeAfterCarryOut())) {
        clearChoice();
        return;
    }
    // The carried copy keeps the carry's identity; the copy saved to be brought back says
    // which carry it is (none: it was not carried out).
    const QString carriedId = FOnlySASyori == 0 ? carriedCopyId(FSelectPath) : QString();
    const bool named = FOnlySASyori == 0
        ? writeCarryFile(FOnlySABackupPath,
                         carriedId.isEmpty() ? carriedId
                                             : QStringLiteral("%1;%2;%3").arg(carriedId).arg(FInfoRec.TOTALSIWAKE).arg(FSelectPath))
        : m_dataInfo->WriteIniValue(FSelectPath, kCarrySection, false,
                                    readCarryFile(FOnlySABackupPath).section(QLatin1Char(';'), 0, 0), kCarryKey);
    if (!named) {
        clearChoice();
        return;
    }
    setModalResult(1);
}
