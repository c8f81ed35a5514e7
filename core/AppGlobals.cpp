/*
 * Holds the program-wide names, colours and caption tables, and replaces part of them from an
 * application record. The values given here apply until CopyAppInfoToGlobals runs.
 * InitAppEnvironment builds its paths and default login from these globals, so the record has to
 * be copied before the environment is prepared; a later copy does not reach paths already built.
 * The caption tables are constant and read by index, which makes their order part of their
 * meaning.
 */
#include "core/AppGlobals.h"

#include "core/FolderUtils.h"
#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"

QString SinceText = QStringLiteral("2009-2012");
QString AppName = QStringLiteral("qxzaimu");
// Relative to the common application data folder, to which InitAppEnvironment joins it to form the
// data root.
QString HomeDir = QStringLiteral("quorin/riveruzuvaz");
QString ShareDirName = QStringLiteral("riveruzuvaz");
QString DefaultDataDir = QStringLiteral("/riveruzuvaz/data");
QString DefaultTempDir = QStringLiteral("/riveruzuvaz/temp");
QString SysDbFileName = QStringLiteral("qxaccdef.fdb");
QString DataDbFileName = QStringLiteral("qxacc.fdb");
QString DataBackupFileName = QStringLiteral("qxacc.fbk");
QString GenBackup11 = QStringLiteral("acc11.gbk");
QString GenBackup21 = QStringLiteral("acc21.gbk");
QString GenBackup22 = QStringLiteral("acc22.gbk");
QString GenBackup23 = QStringLiteral("acc23.gbk");
QString GenBackup24 = QStringLiteral("acc24.gbk");
QString GenBackup31 = QStringLiteral("acc31.gbk");
QString DataIniFileName = QStringLiteral("qxacc.ini");
QString ViewDirName = QStringLiteral("qxzview");
QString MirovaneHomeDir = QStringLiteral("quorin/Mirovane");
QString CashBookDirName = QStringLiteral("cb_data");
QString CashBookBackupFileName = QStringLiteral("qxcashbook.fbk");
int32_t DataListMax = 120;
QString BackupFileName = QStringLiteral("qxacc.fbk");
// CopyAppInfoToGlobals sets both, and InitAppEnvironment takes them as the first USER and
// PASSWORD, before the LOCAL section is read.
QString DefaultDbUser;
QString DefaultDbPassword;

int32_t DefColHeaderColor = RgbColor(219, 219, 219);
int32_t DefColHeaderGradColor1 = RgbColor(255, 255, 255);
int32_t DefColHeaderGradColor2 = RgbColor(219, 219, 219);
int32_t DefClientColor = RgbColor(255, 255, 255);
int32_t DefClientColor1 = RgbColor(255, 255, 255);
// This colour and the next two are the ones CopyAppInfoToGlobals can replace for an edition.
int32_t DefClientColor2 = RgbColor(255, 240, 225);
int32_t DefTotalColor = RgbColor(255, 199, 142);
int32_t DefActiveColor = RgbColor(255, 107, 36);

// The index is the number of the function key, with ESC at 0: entry 5 is F5.
const QString FuncKeyCaptions[13] = {
    QStringLiteral("ESC:"), QStringLiteral("F1:"), QStringLiteral("F2:"), QStringLiteral("F3:"),
    QStringLiteral("F4:"), QStringLiteral("F5:"), QStringLiteral("F6:"), QStringLiteral("F7:"),
    QStringLiteral("F8:"), QStringLiteral("F9:"), QStringLiteral("F10:"), QStringLiteral("F11:"),
    QStringLiteral("F12:")};
// Index 0 carries no name, so the named platforms start at 1.
const QString SbcPlatformNames[4] = {QString(), QStringLiteral("GO-Global"), QStringLiteral("RDS"),
                                     QStringLiteral("XenDesktop")};
// Entries 5 to 9 are empty texts, which keeps each index up to 9 valid.
const QString LockMessages[10] = {
    QStringLiteral(" 他のユーザーが実行中です。《書込が制限されます。》"),
    QStringLiteral(" 他のユーザーが実行中です。"),
    QStringLiteral(" 他のユーザーがログインしています。,,（排他アクセスが必要です）"),
    QStringLiteral(" 実行中の処理画面を閉じてください。"),
    QStringLiteral(" マスターの同時編集はできません。,,（実行中のジョブがみつかりました）"),
    {}, {}, {}, {}, {}};
const QString DataTypeNames[6] = {QStringLiteral("法人"), QStringLiteral("個人(一般)"),
                                  QStringLiteral("個人(不動産)"), QStringLiteral("医療法人"),
                                  QStringLiteral("個人(クリニック)"), QStringLiteral("個人(農業)")};
const QString FacilityTotalNames[5] = {QStringLiteral("法人全体"), QStringLiteral("病院・診療所"),
                                       QStringLiteral("老人保健施設"), QStringLiteral("指定訪問看護"),
                                       QStringLiteral("その他の事業")};
// Index 0 is tax included and 1 tax excluded; the bracketed table below keeps the same order, so
// one index serves both.
const QString TaxIncludedWords[2] = {QStringLiteral("税込"), QStringLiteral("税抜")};
const QString TaxIncludedBracketWords[2] = {QStringLiteral("（税込）"), QStringLiteral("（税抜）")};
// Debit comes before credit and plus before minus: index 2 is credit plus.
const QString DebitCreditSigns[4] = {QStringLiteral("借＋"), QStringLiteral("借－"), QStringLiteral("貸＋"),
                                     QStringLiteral("貸－")};
// Counted from 0 while the kinds count from 1, so kind 3 is entry 2.
const QString BusinessKindNames[6] = {QStringLiteral("第一種事業"), QStringLiteral("第二種事業"),
                                      QStringLiteral("第三種事業"), QStringLiteral("第四種事業"),
                                      QStringLiteral("第五種事業"), QStringLiteral("第六種事業")};
const QString DeptTotalName = QStringLiteral("全部門合計");
const QString NoChoiceText = QStringLiteral("選択なし");
// Mincho is 0 and Gothic 1, here and in the proportional table, so one font choice indexes both.
const QString PrintFontNames[2] = {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ ゴシック")};
const QString PrintFontNamesProportional[2] = {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("ＭＳ Ｐゴシック")};

namespace {

// The pattern comes from a file, so it is never handed to printf: its "%d" is replaced.
QString generationName(QString pattern, int generation)
{
    // A pattern such as acc%d.gbk with 21 becomes acc21.gbk. Only the first %d is replaced, and a
    // pattern without one comes back unchanged, giving the same name for every generation.
    const qsizetype at = pattern.indexOf(QLatin1String("%d"));
    if (at >= 0)
        pattern.replace(at, 2, QString::number(generation));
    return pattern;
}

} // namespace

// Overwrites the globals without a way back to their start values. Folder paths go through
// ToHostPath, while plain file names are taken as they are.
void CopyAppInfoToGlobals(const TAppInfoRec& rec)
{
    // The comparison is exact, including letter case; any other OEM text gives 0.
    EditionKind = rec.OEM == QLatin1String("OrvalisData") ? 1 : 0;
    SinceText = rec.Since;
    AppName = rec.AppName;
    HomeDir = ToHostPath(rec.HomeDir);
    ShareDirName = ToHostPath(rec.ShareDir);
    DefaultDataDir = ToHostPath(rec.ServerDir);
    DefaultTempDir = ToHostPath(rec.ServerTempDir);
    SysDbFileName = rec.DataDefFile;
    DataDbFileName = rec.DataFile;
    DataBackupFileName = rec.DataBackupFile;
    // The backup names share one pattern in the record and differ only in the generation number
    // put into it.
    GenBackup11 = generationName(rec.DataInitFile, 11);
    GenBackup21 = generationName(rec.DataInitFile, 21);
    GenBackup22 = generationName(rec.DataInitFile, 22);
    GenBackup23 = generationName(rec.DataInitFile, 23);
    GenBackup31 = generationName(rec.DataInitFile, 31);
    DataIniFileName = rec.DataIniFile;
    ViewDirName = rec.RIredeDataDir;
    MirovaneHomeDir = ToHostPath(rec.MirovaneHomeDir);
    CashBookDirName = rec.ZezuroruDataDir;
    CashBookBackupFileName = rec.ZezuroruBackupFile;
    DataListMax = rec.DataListCnt;
    DefaultDbUser = rec.DbUser;
    DefaultDbPassword = rec.DbPassword;
    // Swaps the orange tones for green ones. There is no opposite branch, so copying another
    // edition's record afterwards leaves the green in place.
    if (IsFederationEdition()) {
        DefClientColor2 = RgbColor(238, 255, 242);
        DefTotalColor = RgbColor(200, 255, 214);
        DefActiveColor = RgbColor(0, 128, 0);
    }
}
