#pragma once
// The process-wide application environment record and the three process-wide mode bytes.
// Carries: TSystemDef (environment, log-on and operator-settings parts), SystemDef(),
// ConnectMode, RunMode, EditionKind (EditionValue), IsFederationEdition.
//
// Texts are held as QString inside; they become Shift_JIS only at the edges (files,
// database). Folder texts carry no trailing separator. Colours are Windows colour values
// ($BBGGRR). Field names are the record's documented names, so that the SYSDEF columns and
// the typed-setting keys land in the field of the same name.

#include <QFont>
#include <QString>

#include <cstdint>

struct TSystemDef
{
    // ---- Environment and log-on part (record order) ----
    int32_t GROUPID = 0;        // operator group; 10000 after start-up
    QString INIFILE;            // settings ini: DATAROOT/AppName.ini
    QString WINUSER;            // log-on user name
    QString WINSYSDIR;          // system folder (empty when none)
    QString DOCDIR;             // documents folder + HomeDir
    QString DATAROOT;           // common application-data folder + HomeDir
    QString PROGDIR;            // folder of the program file
    QString BASEDIR;            // parent of PROGDIR
    QString PRINTDIR;           // BASEDIR/print
    QString HELPDIR;            // BASEDIR/help
    QString SQLDIR;             // BASEDIR/sql
    QString INIDIR;             // DATAROOT/ini
    QString LOGDIR;             // DATAROOT/log (database error log)
    QString TEMPDIR;            // DATAROOT/temp
    QString WINTEMPDIR;         // $TEMP when it names an existing folder, else empty
    QString VIEWDIR;            // WINTEMPDIR/ViewDirName
    QString SYSDIR;             // folder of the system database on the database host
    QString DataDir;            // folder of the chosen data set (also a SYSDEF column)
    QString HOSTNAME;           // database server; empty in connection mode 0
    bool GOGLOBAL = false;      // server-based operation
    bool GROUP = false;         // group log-on
    bool ConnectFlag3 = false;  // third connection flag, carried for the suite
    QString USER;               // database user, upper case
    QString PASSWORD;           // database password; never logged or shown
    QString SERIAL;             // written after "Serial=" in the error log; stays empty
    QString PCNAME;             // this computer's name
    int32_t OPNO = 0;           // GROUPID * 10000 + LOGINCODE
    int32_t LOGINCODE = 0;
    QString OPNAME;
    int32_t JOBLEVEL = 0;       // 9 is the highest
    bool JIMUSHO = false;       // operator belongs to the accountants' office
    QString SISETUCODE;         // facility in use
    bool MYNUMBER_ADM = false;  // operator administers personal numbers
    int32_t JIGYOKBN = 0;       // business kind of the facility in use
    QString DEFSISETUCODE;      // operator's default facility; " " for the whole company
    QString APPTITLE;           // program title used in start-up and closing messages
    QString APPVER;             // written after "AppVer=" in the error log; stays empty
    int32_t APPVERNO = 0;       // passed to the log-on procedure; stays 0
    QString DATAVER;            // data version of the connected data set
    int32_t WINVER = 0;         // major version of the operating system
    QFont BASEFONT;             // copy of the main form's font
    QFont SCREENFONT;           // operator's screen font
    int32_t MENUHEIGHT = 0;
    int32_t MENUEXTRA = 0;
    int32_t FRAMEHEIGHT = 0;
    int32_t CAPTIONHEIGHT = 0;
    int32_t FRAMEEXTRA = 0;     // (FRAMEHEIGHT - 4) * 2 when FRAMEHEIGHT > 4, else 0
    int32_t HASON = 0;          // 1 when the connected data set was found damaged
    QString TARGETPATHS;        // "PATH1=%s\rPATH2=%s" of the data-selection module
    QString SENTAKUDIR;         // folder chosen in the data-selection module
    int32_t SISETUCOLOR = 0;    // colour of the facility in use
    QString SVBACKUPDIR;        // server-side work folder (modes 1 and 2)

    // Values other subsystems keep in the record.
    QString ProcessName;        // process display name
    QString ProcessNameCopy;    // and its copy
    int32_t PeriodMode = 0;     // > 0 puts period selectors on their first slots
    int32_t NextYearMode = 0;   // > 0 when the data set is worked on for the next fiscal year
    bool ProcessHistoryFlag = false; // a process-history row was written
    QString MenuHandOverText;   // text handed back to the suite's menu
    QString OfficeName;         // office information
    QString OfficeAddress;
    QString OfficeTel;
    int32_t OfficeInfoSwitch = 0;
    int32_t OfficeInfoOptions = 0;
    int32_t OfficeConverted = 0;

    // ---- Operator-settings part: SYSDEF columns (read order) ----
    QString PrinterName;
    int32_t MFLeft = 0, MFTop = 0, MFWidth = 0, MFHeight = 0;
    int32_t LastMenu = 0;
    QString FontName;
    int32_t FontSize = 0, FontStyle = 0, FontCharSet = 0, FontHeight = 0;
    int32_t GridResize = 0, ShowHint = 0, GridMaxRow = 0, GridRsiz = 0;
    int32_t ClientColor = 0, ClientColor1 = 0, ClientColor2 = 0, ClientColor3 = 0;
    int32_t ForeColor = 0, BorderColor = 0;
    int32_t ActiveColor = 0;
    int32_t ThruBorderColor = 0;
    int32_t ColHeaderColor = 0;
    int32_t FixedTopColor = 0, RowHeaderColor = 0, FixedLeftColor = 0;
    int32_t TotalColor = 0;
    int32_t NetColor1 = 0, NetColor2 = 0;     // heading-row and total-row shading of forms
    int32_t PLineColor1 = 0, PLineColor2 = 0; // frame line and rules of forms
    int32_t PreviewZOOM = 0;
    int32_t PanelColor = 0, PanelBackColor = 0;
    int32_t MenuPrintSw = 0, HojWait = 0;
    int32_t DicSwitch = 0, DicTekAuto = 0, DicTorAuto = 0;
    int32_t DicUsednt = 0, DicType = 0, DicNum1 = 0, DicNum2 = 0, DicSortType = 0;
    int32_t ColHeaderGradColor1 = 0, ColHeaderGradColor2 = 0;
    int32_t ShowDataSentaku = 0;
    QString ZenkaiDrive;        // drive last used for shared data
    int32_t UserPrint = 0, SwkTotal = 0, SwkLine = 0, KingakuPlus = 0, ZeroPrint = 0;
    int32_t SankakuPlus = 0;
    int32_t TEK_AUTOUP = 0, TOR_AUTOUP = 0;
    int32_t Reserve1 = 0, Reserve2 = 0, Reserve3 = 0, Reserve4 = 0, Reserve5 = 0;
    QString SSTR;

    // Flags packed into Reserve2 and Reserve4 (each 0 or 1 unless said).
    int32_t Reserve2Bit1 = 0;
    int32_t Reserve2Bit2 = 0;
    int32_t KyoyuDataAuto = 0;  // Reserve4 bit 1
    int32_t DataListUpdate = 0; // Reserve4 bit 2
    int32_t Reserve4Bit3 = 0;
    int32_t Reserve4Bit4 = 0;
    int32_t Reserve4Bit56 = 0;  // 1 bit 5, 2 bit 6, else 0
    int32_t 元帳最終行残高出力区 = 0; // Reserve4 bit 7, and the typed setting of that name
    int32_t Reserve4Bit8 = 0;
    int32_t Reserve4Bit9 = 0;
    int32_t WarekiDisplay = 0;  // Reserve4 bit 10: dates shown in era form
    int32_t Reserve4Bit11 = 0;

    // Values of SYSTEMINI, the same for every operator.
    QString SysIniName, SysIniJyusho, SysIniTel;
    int32_t SysIniReserve1 = 0, SysIniReserve2 = 0, SysIniReserve3 = 0;
    int32_t AdminForAll = 0;

    // Typed settings of SYSREG, named after their keys.
    int32_t 次項目移動区分 = 0;
    int8_t 科目コード桁数 = 0;
    int8_t 補助コード桁数 = 0;
    int8_t 部門コード桁数 = 0;
    int8_t 仕訳日付フォーカス = 0;
    int32_t 元帳１行出力区分 = 0;
    int32_t 元帳付箋マーク出力区 = 0;
    int32_t 連想辞書抽出条件区分 = 0;
    int32_t 試算表集計出力区分 = 0;
    int32_t 元帳タイトル出力区分 = 0;
    int32_t 試算表ＢＳ改ページ区 = 0;
    int32_t 試算表タイトル出力区 = 0;
    int32_t 試算表期間出力区分 = 0;
    QString 試算表タイトル;
    QString ２期試算表タイトル;
    int32_t データ破損チェック区 = 0;
    int32_t サーバのデータの場所 = 0;
    int32_t 摘要項目の編集モード = 0;
    int32_t 摘要項目の入力区分 = 0;
    int32_t 取引先項目の入力区分 = 0;
    int32_t 裏面の罫線印刷区分 = 0;
    int32_t 消費税コード印刷区分 = 0;
    int32_t 決算書手形相殺区分 = 0;
    int32_t 決算書販売費組入区分 = 0;
    int32_t 試算表行数調整区分 = 0;
    int32_t 連想辞書コード入力区 = 0;
    int32_t 連想辞書リスト並び順 = 0;
    int32_t 摘要＿辞書開く区分 = 0;
    int32_t 摘要＿連想開く区分 = 0;
    int32_t 摘要＿自動開く区分 = 0;
    int32_t 摘要＿入力なし区分 = 0;
    int32_t 取引先＿辞書開く区分 = 0;
    int32_t 取引先＿連想開く区分 = 0;
    int32_t 取引先＿自動開く区分 = 0;
    int32_t 取引先＿入力なし区分 = 0;

    // Print titles: rows balance sheet, assets, liabilities, profit and loss, selling and
    // administrative expenses; columns 全科目, 定形A4, 定形A3.
    enum PrintTitleRow { ptBS, ptAssets, ptLiabilities, ptPL, ptExpenses, ptRowCount };
    enum PrintTitleColumn { ptAllAccounts, ptFixedA4, ptFixedA3, ptColumnCount };
    QString PrintTitles[ptRowCount][ptColumnCount];
};

// The one record of the process, zero-filled at start and never cleared.
TSystemDef& SystemDef();
// Replaces the record with a fresh zero-filled one (tests only need this between cases).
void ResetSystemDef();

// How this computer reaches the databases; each mode reads its own section of the settings ini.
enum TConnectMode : uint8_t {
    cmStandAlone = 0,   // section LOCAL
    cmClientServer = 1, // section SERVER
    cmServerBased = 2,  // server-based computing, section SBC
};

// Process-wide mode bytes.
extern TConnectMode ConnectMode;
// Which of the suite's applications runs; this program sets 0.
extern uint8_t RunMode;
// 0 standard edition; 1 (and 2) federation edition.
extern uint8_t EditionKind;
// The same byte under the name the other subsystems use.
extern uint8_t& EditionValue;

// Client-server and server-based computing both reach the databases through a server.
inline bool IsServerConnectMode() { return ConnectMode == cmClientServer || ConnectMode == cmServerBased; }

inline bool IsFederationEdition() { return EditionKind == 1 || EditionKind == 2; }

// The OPCODE of this session's own log-on record in LOGONUSERLIST: the operator number, but in
// run modes 1-3 the password confirmation logs on as the fixed operator 1 (2 for the cash-book
// application) while OPNO becomes the group's 9999.
int32_t OwnLogonOpCode();
