#pragma once
// The suite's product values as process-wide globals with their built-in values,
// the default colours and the shared vocabulary tables.
// Carries: SinceText .. BackupFileName, DefaultDbUser/DefaultDbPassword, the Def*Color
// defaults, FuncKeyCaptions .. PrintFontNames, CopyAppInfoToGlobals.
//
// Folder values are held in the host's form ("/" separators): the application-information
// file writes them Windows-style and CopyAppInfoToGlobals converts them.

#include <QString>

#include <cstdint>

struct TAppInfoRec;

extern QString SinceText;
extern QString AppName;
extern QString HomeDir;
extern QString ShareDirName;
extern QString DefaultDataDir;
extern QString DefaultTempDir;
extern QString SysDbFileName;
extern QString DataDbFileName;
extern QString DataBackupFileName;
extern QString GenBackup11, GenBackup21, GenBackup22, GenBackup23, GenBackup24, GenBackup31;
extern QString DataIniFileName;
extern QString ViewDirName;
extern QString MirovaneHomeDir;
extern QString CashBookDirName;
extern QString CashBookBackupFileName;
extern int32_t DataListMax;
extern QString BackupFileName;
// The database account used when the settings ini names none; empty until the
// application-information file is loaded.
extern QString DefaultDbUser;
extern QString DefaultDbPassword;

// Windows colour values ($BBGGRR).
constexpr int32_t RgbColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }
extern int32_t DefColHeaderColor;
extern int32_t DefColHeaderGradColor1;
extern int32_t DefColHeaderGradColor2;
extern int32_t DefClientColor;
extern int32_t DefClientColor1;
extern int32_t DefClientColor2;
extern int32_t DefTotalColor;
extern int32_t DefActiveColor;

extern const QString FuncKeyCaptions[13];
extern const QString SbcPlatformNames[4];
extern const QString LockMessages[10];
extern const QString DataTypeNames[6];
extern const QString FacilityTotalNames[5];
extern const QString TaxIncludedWords[2];
extern const QString TaxIncludedBracketWords[2];
extern const QString DebitCreditSigns[4];
extern const QString BusinessKindNames[6];
extern const QString DeptTotalName;
extern const QString NoChoiceText;
extern const QString PrintFontNames[2];
extern const QString PrintFontNamesProportional[2];

// Start-up: overwrites the globals from the application-information record, sets
// EditionKind from OEM (exactly "OrvalisData" selects the federation edition) and,
// in the federation edition, its three colours.
void CopyAppInfoToGlobals(const TAppInfoRec& rec);
