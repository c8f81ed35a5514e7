/*
 * Fills a record of product names, paths, file names and menu texts from the AppInfo.ini beside
 * the program, and words the outcome for the user. fnLoadAppInfo checks that the file exists and
 * opens, then reads OEM: with a value, readValues takes the rest from the file; without one,
 * fnSetDefaultAppInfo fills the record from built-in values. The two sources are not mixed, so a
 * key absent from a file that has OEM does not fall back on the built-in text. The returned code
 * goes to AppInfoLoadMessage. AppInfo() gives the process-wide record, but loading writes to
 * whichever record the caller passes.
 */
#include "core/TAppInfoRec.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/text/FileIdentity.h"
#include "platform/text/TIniFile.h"

TAppInfoRec& AppInfo()
{
    static TAppInfoRec rec;
    return rec;
}

// Covers the same fields as readValues, plus OEM. A field added to one belongs in the other too,
// or a record that is filled again keeps its old value there.
void fnSetDefaultAppInfo(TAppInfoRec& rec)
{
    // The record leaves here with a non-empty OEM although the file gave none; the code
    // appInfoNoOem is what reports the difference.
    rec.OEM = QStringLiteral("-");
    rec.Since = QStringLiteral("2009-2016");
    rec.RegKey = QStringLiteral("\\SOFTWARE\\QUORIN");
    rec.Ryv = QStringLiteral("ＲｙＶ データバックアップサービス");
    rec.RyvAlias = QStringLiteral("ＲｙＶ");
    rec.VerMajorDiff = 0;
    rec.VerMinorDiff = 0;
    rec.VerRevDiff = 0;
    // Cleared explicitly, as are the other empty fields, because the record may hold values from
    // an earlier load.
    rec.VerTest.clear();
    rec.ZezuroruBlind = 0;
    rec.WebMirovanthServer = QStringLiteral("web.quorin.example");
    rec.CloudZipPassword.clear();
    rec.CompanyName = QStringLiteral("株式会社クオリン");
    rec.CompanyZipCode = QStringLiteral("000-0000");
    rec.CompanyAddr.clear();
    rec.CompanyTEL.clear();
    rec.CompanyFAX.clear();
    rec.CompanyMail.clear();
    rec.CompanyURL = QStringLiteral("https://www.quorin.example/");
    rec.AppName = QStringLiteral("qxzaimu");
    rec.AppTitle = QStringLiteral("アンブレル財務");
    rec.AppTitle_CL = QStringLiteral("顧問先版");
    rec.ZaimuRegKey = QStringLiteral("RIVERUZUVAZ");
    rec.HomeDir = QStringLiteral("quorin\\riveruzuvaz");
    rec.ShareDir = QStringLiteral("riveruzuvaz");
    // The two server paths start with a backslash, while HomeDir and ShareDir do not; each doubled
    // backslash in the source is a single one in the value.
    rec.ServerDir = QStringLiteral("\\riveruzuvaz\\data");
    rec.ServerTempDir = QStringLiteral("\\riveruzuvaz\\temp");
    rec.DataDefFile = QStringLiteral("qxaccdef.fdb");
    rec.DataFile = QStringLiteral("qxacc.fdb");
    rec.DataBackupFile = QStringLiteral("qxacc.fbk");
    // A printf-style pattern: the number 3 gives acc3.gbk.
    rec.DataInitFile = QStringLiteral("acc%d.gbk");
    rec.DataIniFile = QStringLiteral("qxacc.ini");
    rec.DataListCnt = 120;
    rec.DbUser.clear();
    rec.DbPassword.clear();
    rec.SysUserPassword = QStringLiteral("1");
    rec.FileKeyPrefix.clear();
    rec.RIredeAppTitle = QStringLiteral("電子帳簿");
    rec.RIredeDataDir = QStringLiteral("qxzview");
    // Pads to at least two digits: 7 gives qxz07cd, and 123 gives qxz123cd.
    rec.RIredeWriteDirFmt = QStringLiteral("qxz%.2dcd");
    rec.MirovaneAppTitle = QStringLiteral("経営ミロベイン");
    rec.MirovaneRegKey = QStringLiteral("MIROVANE");
    rec.MirovaneHomeDir = QStringLiteral("quorin\\riveruzuvaz");
    rec.ZezuroruAppTitle = QStringLiteral("アンブレル現金出納帳");
    rec.ZezuroruRegKey = QStringLiteral("ZEZURORU");
    rec.ZezuroruDataDir = QStringLiteral("cb_data");
    rec.ZezuroruBackupFile = QStringLiteral("qxcashbook.fbk");
    rec.MenuDataCon = QStringLiteral("データ通信");
    rec.MenuDataCon01 = QStringLiteral("データ送信");
    rec.MenuDataCon02 = QStringLiteral("データ受信");
    rec.MenuDataCon03 = QStringLiteral("通信設定");
    rec.MenuDataConRyv01 = QStringLiteral("ＲｙＶ保存");
    rec.MenuDataConRyv02 = QStringLiteral("ＲｙＶ復元");
}

namespace {

// Reads the value as text and converts it here, so that a missing, empty, malformed or overflowing
// entry gives def: " 12 " yields 12, "12a" yields def. A stored 0 stays 0, since the conversion
// flag decides and not the value.
int readInt(const TIniFile& ini, const QString& section, const QString& key, int def)
{
    bool ok = false;
    const int v = ini.ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? v : def;
}

// Expects OEM to have been read already. Every field is assigned whether or not its key exists, so
// nothing from an earlier load survives.
void readValues(const TIniFile& ini, TAppInfoRec& rec)
{
    const QString app = QStringLiteral("Application");
    // An absent key reads as an empty text, and that replaces what the field held.
    const auto str = [&ini](const QString& section, const char* key) {
        return ini.ReadString(section, QString::fromLatin1(key), QString());
    };
    rec.Since = str(app, "Since");
    rec.RegKey = str(app, "RegKey");
    rec.Ryv = str(app, "Ryv");
    rec.RyvAlias = str(app, "RyvAlias");
    rec.VerMajorDiff = readInt(ini, app, QStringLiteral("VerMajorDiff"), 0);
    rec.VerMinorDiff = readInt(ini, app, QStringLiteral("VerMinorDiff"), 0);
    rec.VerRevDiff = readInt(ini, app, QStringLiteral("VerRevDiff"), 0);
    rec.VerTest = str(app, "VerTest");
    rec.ZezuroruBlind = readInt(ini, app, QStringLiteral("ZezuroruBlind"), 0);
    rec.WebMirovanthServer = str(app, "WebMirovanthServer");
    rec.CloudZipPassword = str(app, "CloudZipPassword");

    const QString company = QStringLiteral("Company");
    // Keys leave out the prefix their field carries, because the section supplies it: Name under
    // Company fills CompanyName.
    rec.CompanyName = str(company, "Name");
    rec.CompanyZipCode = str(company, "ZipCode");
    rec.CompanyAddr = str(company, "Addr");
    rec.CompanyTEL = str(company, "TEL");
    rec.CompanyFAX = str(company, "FAX");
    rec.CompanyMail = str(company, "Mail");
    rec.CompanyURL = str(company, "URL");

    const QString zaimu = QStringLiteral("Zaimu");
    rec.AppName = str(zaimu, "AppName");
    rec.AppTitle = str(zaimu, "AppTitle");
    rec.AppTitle_CL = str(zaimu, "AppTitle_CL");
    // RegKey also occurs under Application, Mirovane and Zezuroru, so the section passed here
    // decides which value is read.
    rec.ZaimuRegKey = str(zaimu, "RegKey");
    rec.HomeDir = str(zaimu, "HomeDir");
    rec.ShareDir = str(zaimu, "ShareDir");
    rec.ServerDir = str(zaimu, "ServerDir");
    rec.ServerTempDir = str(zaimu, "ServerTempDir");
    rec.DataDefFile = str(zaimu, "DataDefFile");
    rec.DataFile = str(zaimu, "DataFile");
    rec.DataBackupFile = str(zaimu, "DataBackupFile");
    rec.DataInitFile = str(zaimu, "DataInitFile");
    rec.DataIniFile = str(zaimu, "DataIniFile");
    // The fallback repeats the 120 of fnSetDefaultAppInfo; keep the two equal.
    rec.DataListCnt = readInt(ini, zaimu, QStringLiteral("DataListCnt"), 120);
    rec.DbUser = str(zaimu, "DbUser");
    rec.DbPassword = str(zaimu, "DbPassword");
    // Read without the str helper because an absent key must give the same non-empty default as
    // fnSetDefaultAppInfo.
    rec.SysUserPassword = ini.ReadString(zaimu, QStringLiteral("SysUserPassword"), QStringLiteral("1"));
    rec.FileKeyPrefix = str(zaimu, "FileKeyPrefix");

    const QString rirede = QStringLiteral("RIrede");
    rec.RIredeAppTitle = str(rirede, "AppTitle");
    rec.RIredeDataDir = str(rirede, "DataDir");
    rec.RIredeWriteDirFmt = str(rirede, "WriteDirFmt");

    const QString mirovane = QStringLiteral("Mirovane");
    rec.MirovaneAppTitle = str(mirovane, "AppTitle");
    rec.MirovaneRegKey = str(mirovane, "RegKey");
    rec.MirovaneHomeDir = str(mirovane, "HomeDir");

    const QString zezuroru = QStringLiteral("Zezuroru");
    rec.ZezuroruAppTitle = str(zezuroru, "AppTitle");
    rec.ZezuroruRegKey = str(zezuroru, "RegKey");
    rec.ZezuroruDataDir = str(zezuroru, "DataDir");
    rec.ZezuroruBackupFile = str(zezuroru, "DataBackupFile");

    const QString menu = QStringLiteral("Menu");
    rec.MenuDataCon = str(menu, "DataCon");
    rec.MenuDataCon01 = str(menu, "DataCon01");
    rec.MenuDataCon02 = str(menu, "DataCon02");
    rec.MenuDataCon03 = str(menu, "DataCon03");
    rec.MenuDataConRyv01 = str(menu, "DataConRyv01");
    rec.MenuDataConRyv02 = str(menu, "DataConRyv02");
}

// The suite's operators (the set-up's group) may read the file: joining the group is then what
// the account lacks; otherwise the file itself must be given to the group first.
bool readableBySuiteGroup(const QString& path)
{
    struct stat st {};
    group entry {};
    // getgrgid_r stores the group's strings here and entry.gr_name points to them, so the buffer
    // must live until the comparison is done.
    std::vector<char> buffer(16384);
    // The order matters: st holds a mode and group only after stat succeeds, and gr_name is set
    // only after the group is found. A file of mode 0640 owned by the group qxsuite passes; mode
    // 0600, or another group, does not.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IRGRP) != 0
           && AccountEntry(::getgrgid_r, st.st_gid, entry, buffer) && std::strcmp(entry.gr_name, "qxsuite") == 0;
}

} // namespace

// rec is written only after the file has been opened, so the results for a missing file or refused
// access leave it as it was.
int fnLoadAppInfo(const QString& programPath, TAppInfoRec& rec)
{
    // The folder is that of the program and not the working directory: /opt/suite/bin/prog looks
    // for /opt/suite/bin/AppInfo.ini.
    const QString path = QFileInfo(programPath).absoluteDir().filePath(QStringLiteral("AppInfo.ini"));
    // A directory of that name counts as missing too, as does a file in a folder this user may not
    // search.
    if (!QFileInfo(path).isFile())
        return appInfoMissing;
    try {
        // The ini reader treats a file it cannot open as empty; an unreadable file must
        // not pass for one without OEM.
        const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (probe < 0) {
            // errno is tested straight after the failed open, before another call can change it.
            // Only a refusal of access is looked into further, since the two answers ask the
            // administrator for different remedies.
            if (errno == EACCES)
                return readableBySuiteGroup(path) ? appInfoDenied : appInfoNotForGroup;
            // Caught below and returned as appInfoUnreadable; this happens, for instance, when the
            // file vanishes after the check above or the process has no descriptor left.
            throw std::runtime_error("AppInfo.ini cannot be opened");
        }
        ::close(probe);

        // Read once for its forty keys, each of which would read the file afresh.
        const TIniFile ini(path, TIniFile::Saving::Batched);
        // OEM comes first because it decides where all the other values come from.
        rec.OEM = ini.ReadString(QStringLiteral("Application"), QStringLiteral("OEM"), QString());
        // A missing key and a key with an empty value are treated alike.
        if (rec.OEM.isEmpty()) {
            fnSetDefaultAppInfo(rec);
            return appInfoNoOem;
        }
        readValues(ini, rec);
        return appInfoLoaded;
    } catch (const std::exception&) {
        // A failure inside readValues can leave rec partly filled, with new values up to the
        // failing key and old ones after it, so its contents mean nothing with this result.
        return appInfoUnreadable;
    }
}

QString AppInfoLoadMessage(int result)
{
    switch (result) {
    case appInfoLoaded:
        // The empty text means there is nothing to report; the other results each give a message
        // saying that the application will close.
        return {};
    case appInfoMissing:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。");
    case appInfoNoOem:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。");
    case appInfoDenied:
        // The file holds the suite database account's password: the build lets the suite's
        // group (made by the set-up) read it, and no one else.
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を、この利用者は読むことが出来ません。\r"
                              "このファイルは、グループ qxsuite の利用者だけが読めます。\r"
                              "管理者にこの利用者をグループ qxsuite に加えてもらい（usermod -aG qxsuite 利用者名）、"
                              "ログインし直してから、もう一度起動して下さい。\r"
                              "アプリケーションを強制終了します。");
    case appInfoNotForGroup:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を、この利用者は読むことが出来ません。\r"
                              "このファイルは、グループ qxsuite の利用者も読めるようになっていません。\r"
                              "管理者にこのファイルをグループ qxsuite が読めるようにしてもらい"
                              "（chgrp qxsuite AppInfo.ini、chmod 0640 AppInfo.ini）、もう一度起動して下さい。\r"
                              "アプリケーションを強制終了します。");
    default:
        // appInfoUnreadable arrives here, together with any number that has no case of its own.
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。");
    }
}
