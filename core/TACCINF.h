#pragma once
// The company-information record of the open accounting data set.
// Filled by TDM::fnGetAccInfo; one instance per process, reached through AccInf().
//
// Types: dates are QDate, an invalid QDate standing for "not recorded" (day 0);
// money is an int64 count of 1/10000 yen; bytes are quint8; texts are QString.
// Setting names that cannot be C++ names keep their wording in the comment:
// 印刷用期間（期首）/（期末） become 印刷用期間_期首/_期末, ＃USE/＃KEY/＃VALUE become
// NUMBER_USE/NUMBER_KEY/NUMBER_VALUE.

#include <array>

#include <QDate>
#include <QString>

struct TACCINF
{
    int GROUPID = 0;
    QString ENTTEXT;      // the data set's name
    QString SERIAL;
    int TANTOU = 0;       // person in charge
    int GYOUSHU = 0;      // line of business
    int DATATYPE = 0;     // 1 corporation, 2 individual, 3 medical corporation
    QString DATATYPENAME;
    int CODETYPE = 0;     // code scheme
    QString CODETYPENAME; // without the data kind's name in front
    int BUMONCNT = 0;     // number of departments; 0 when BUMON is 0
    QString SCODE1;
    QString SCODE2;
    QString SKANA;        // trade-name reading
    QString SHOUGOU;      // trade name
    QString POST;
    QString ADD1;
    QString ADD2;
    QString TEL;
    // Blue-return filing data.
    QString AO_ADD1;
    QString AO_ADD2;
    QString AO_KANA;
    QString AO_SIMEI;
    QString AO_GYOUSHU;
    QString AO_YAGO;
    QString AO_KANYU;
    QString AO_TEL;
    QString AO_SHOKUGYO1;
    QString AO_SHOKUGYO2;
    QString MAIL;
    QDate zzKISHU;        // first day of the fiscal year two years back (invalid: not recorded)
    QDate zKISHU;         // first day of the previous fiscal year (invalid: not recorded)
    int NENDO = 0;        // fiscal-year number
    QDate KISHU;          // first day of the fiscal year
    QDate KIMATU;         // last day of the fiscal year
    QDate KAISI;          // first day of entry
    int SIME = 0;         // closing day: 1-28, or 99 for the month's end
    int KAISINO = 0;      // fiscal month (1-12) in which entry starts
    int KAISIINDEX = 0;   // 0-based slot of KAISINO in the sixteen-slot period list
    int LASTKIKANNO = 0;  // 1-based slot of the fiscal year's last month
    int KAISIMONTHS = 0;  // whole months from the period of KISHU to that of KAISI
    int KIKANMONTHS = 0;  // whole months from the period of KISHU to that of KIMATU
    int GENGOU_FLG = 0;   // era display switch
    int GENGOU_HOSEI = 0; // era year correction
    QString GENGOU_NAME;
    QString YAKUMEI1;     // officer titles
    QString YAKUMEI2;
    QString YAKUMEI3;
    std::array<qint64, 5> OLD_TAX_RATE{}; // OLD_TAX_RATE1..5
    std::array<qint64, 5> NEW_TAX_RATE{}; // NEW_TAX_RATE1..5
    std::array<QDate, 5> CHG_DAYS;        // CHG_DAYS1..5: dates on which the rates change
    QDate KANSA_FIXDATE;
    QDate KANSA_DATE;
    int CALCU = 0;
    int TAXU_HASUU = 0;   // rounding mode of received consumption tax
    int TAXH_HASUU = 0;   // rounding mode of paid consumption tax
    int TAXDEFUH = 0;
    int TAXKANNI = 0;     // 1: simplified taxation
    int TAXJIGYOU = 0;    // business-kind number under simplified taxation
    int GENKAPRINT = 0;
    int KANSA_LOCK = 0;
    int TEGATADICSW = 0;
    int KESSAN_KIKAN = 0;    // optional column
    int CASHFLOW_KIKAN1 = 0; // optional column
    int CASHFLOW_KIKAN2 = 0; // optional column
    int CASHFLOWSW = 0;
    int SDAI_HASUU1 = 0;
    int SDAI_HASUU2 = 0;
    int SDAI_HASUU3 = 0;     // optional column
    int CONVERT = 0;         // 1 for converted data
    int SHOUHYOU = 0;
    int SITEN = 0;           // 1 when facilities (branches) are managed
    int BUMON = 0;           // departments in use
    int DATALOCK = 0;        // operator holding a data lock (0 none)
    int GENKA_USE = 0;       // cost accounting in use
    std::array<QString, 5> GENKA_HWORD; // GENKA_HWORD1..5
    // Total names of ACCTOTALNAME by KGROUP.
    QString PLUSNAME5880;
    QString PLUSNAME5580;
    QString PLUSNAME5680;
    QString PLUSNAME5780;
    QString PLUSNAME5790;
    QString PASWORD;
    QString WEB_HOLDER;                     // optional column
    std::array<QString, 6> TUSIN_PASWORD;   // [0] PASWORD, [1] TUSIN_ID row 1
    std::array<QString, 6> TUSIN_HOLDER;    // [0] WEB_HOLDER, [1] TUSIN_ID row 1
    std::array<QString, 12> SYSKCODE;       // account codes of the system accounts
    std::array<QString, 12> SYSUSERCODE;    // their user codes
    QString FUMEI_KCODE;
    QString FUMEI_USERCODE;
    quint8 IRYOUFLG = 0;                    // 1 when DATATYPE 3 and CODETYPE 1
    std::array<QDate, 3> NENDOKISHU;        // first days of this, the previous and the year before
    std::array<QDate, 3> NENDOKIMATU;       // last days of the same years
    std::array<QDate, 3> NENDOKAISI;        // first days of entry of the same years
    // Typed settings of ACCREG.
    int 過去明細取り込み = 0;
    quint8 合算データ区分 = 0;
    int 合算データ数 = 0;
    quint8 科目コード桁数 = 0;
    quint8 補助コード桁数 = 0;
    quint8 部門コード桁数 = 0;
    QString データパスワード;               // the data set's password in plain text
    int 印刷用期間使用区分 = 0;
    QDate 印刷用期間_期首;                  // 印刷用期間（期首）
    QDate 印刷用期間_期末;                  // 印刷用期間（期末）
    std::array<QString, 3> TEGATAKCODE;     // 受取手形, 割引手形, 裏書手形 (corporations only)
    std::array<QString, 3> TEGATAUSERCODE;
    std::array<int, 3> KURIKOSI{};          // [0] TAXDEFUH; [1], [2] KURIKOSI1/2 or TAXDEFUH
    QString GENKA_HWORD6;                   // optional column
    QString PLUSNAME5688;
    int VER_MAJOR = 0;                      // newest ACCVERSION row (0 when none)
    int VER_MINOR1 = 0;
    int VER_MINOR2 = 0;
    int 個別原価使用区分 = 0;
    QString 個別原価別名;
    quint8 個別原価コード桁数 = 0;
    int NUMBER_USE = 0;                     // ＃USE: personal numbers managed
    QString NUMBER_KEY;                     // ＃KEY
    QString NUMBER_VALUE;                   // ＃VALUE
    int クラウド区分 = 0;                   // group 通信設定
    int Reserve4Bit4 = 0;                   // operator flag; 1 whenever SITEN is 0
};

// Slots of SYSKCODE and SYSUSERCODE: the system accounts, looked up by their name in ACCDEF2.
enum SysAccount {
    saGenkin = 0, saKaribaraiTax = 1, saKariukeTax = 2, saShokuchi = 3, saKurikosiRieki = 4,
    saJigyounusiKasi = 5, saJigyounusiKari = 6, saMotoirekin = 7,
    saKyuryo = 8, saShoyo = 9, saShoyoHikiate = 10, saTaishokuKyufu = 11,
};

// The process's company record (zero-filled until the first read).
TACCINF& AccInf();
