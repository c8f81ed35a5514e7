#pragma once
// The suite's product data from "AppInfo.ini" beside the program file.
// Carries: TAppInfoRec, AppInfo(), fnSetDefaultAppInfo, fnLoadAppInfo.

#include <QString>

#include <cstdint>

struct TAppInfoRec
{
    // [Application]
    QString OEM;
    QString Since;
    QString RegKey;
    QString Ryv;
    QString RyvAlias;
    int32_t VerMajorDiff = 0;
    int32_t VerMinorDiff = 0;
    int32_t VerRevDiff = 0;
    QString VerTest;
    int32_t ZezuroruBlind = 0;
    QString WebMirovanthServer;
    // The password of the zip the cloud dump travels in (key CloudZipPassword); a
    // setting, never compiled in.
    QString CloudZipPassword;
    // [Company]
    QString CompanyName;
    QString CompanyZipCode;
    QString CompanyAddr;
    QString CompanyTEL;
    QString CompanyFAX;
    QString CompanyMail;
    QString CompanyURL;
    // [Zaimu]
    QString AppName;
    QString AppTitle;
    QString AppTitle_CL;
    QString ZaimuRegKey;
    QString HomeDir;
    QString ShareDir;
    QString ServerDir;
    QString ServerTempDir;
    QString DataDefFile;
    QString DataFile;
    QString DataBackupFile;
    QString DataInitFile;
    QString DataIniFile;
    int32_t DataListCnt = 0;
    // The database account the suite's databases are opened with. It is a setting of
    // this file (keys DbUser and DbPassword), never compiled into the program.
    QString DbUser;
    QString DbPassword;
    // Initial password of the system user that a system database update adds (key
    // SysUserPassword, default "1"); the next update step empties it again.
    QString SysUserPassword;
    // The six-character start of the relay file-cipher key, the same at every
    // installation that exchanges files (key FileKeyPrefix); a setting, never compiled in.
    QString FileKeyPrefix;
    // [RIrede]
    QString RIredeAppTitle;
    QString RIredeDataDir;
    QString RIredeWriteDirFmt;
    // [Mirovane]
    QString MirovaneAppTitle;
    QString MirovaneRegKey;
    QString MirovaneHomeDir;
    // [Zezuroru]
    QString ZezuroruAppTitle;
    QString ZezuroruRegKey;
    QString ZezuroruDataDir;
    QString ZezuroruBackupFile;
    // [Menu]
    QString MenuDataCon;
    QString MenuDataCon01;
    QString MenuDataCon02;
    QString MenuDataCon03;
    QString MenuDataConRyv01;
    QString MenuDataConRyv02;
};

// The one record of the process.
TAppInfoRec& AppInfo();

// Results of fnLoadAppInfo.
enum : int {
    appInfoLoaded = 1,
    appInfoMissing = 0,
    appInfoNoOem = -1,
    appInfoUnreadable = -10,
    appInfoDenied = -11, // the account may not read it: it is not in the suite's group
    appInfoNotForGroup = -12, // the account may not read it: the suite's group may not either
};

// Every field to its built-in value (the database account has none: it comes only from the file).
void fnSetDefaultAppInfo(TAppInfoRec& rec);
// Reads "AppInfo.ini" from the folder of programPath. 1 read; 0 no file (record
// untouched); -1 OEM empty or missing (record set to the built-in values); -10 the
// file could not be read (fields read so far keep their values); -11 the account may not read it
// though the suite's group may; -12 neither the account nor the suite's group may read it.
int fnLoadAppInfo(const QString& programPath, TAppInfoRec& rec);
// The operator's message for a result other than 1.
QString AppInfoLoadMessage(int result);
