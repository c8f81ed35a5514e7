// The company-information reader of the data module: TDM::fnGetAccInfo.
#include "core/TDM.h"

#include <stdexcept>
#include <utility>

#include "core/AccReg.h"
#include "core/FbErrorLog.h"
#include "core/Gengo.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "core/TextScramble.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Group and type names handed to GetAccReg. They are UTF-8 bytes, so they have to pass through
// QString::fromUtf8 in accReg; the Latin-1 conversion used for the ASCII column names would garble
// them.
const char kGroupBasic[] = "基本設定";
const char kTypeInt[] = "整数";
const char kTypeText[] = "文字";
const char kTypeDate[] = "日付";

// For columns that are taken for granted. A column that may be absent goes through optionalText or
// optionalInt, which test the result of FindField before using it.
QString fieldText(FbQuery& q, const char* name)
{
    return q.FieldByName(QLatin1String(name)).AsString();
}

int fieldInt(FbQuery& q, const char* name)
{
    return q.FieldByName(QLatin1String(name)).AsInteger();
}

QDate fieldDate(FbQuery& q, const char* name)
{
    return q.FieldByName(QLatin1String(name)).AsDate();
}

// Columns that data sets of older versions lack keep the value the caller set.
void optionalInt(FbQuery& q, const char* name, int& value)
{
    if (FbField* f = q.FindField(QLatin1String(name)))
        value = f->AsInteger();
}

void optionalText(FbQuery& q, const char* name, QString& value)
{
    if (FbField* f = q.FindField(QLatin1String(name)))
        value = f->AsString();
}

// The default is passed as text whatever the setting's type; the caller converts the returned
// QVariant with toInt, toDate or toString.
QVariant accReg(const char* group, const char* key, const char* typeName, const QString& defaultText)
{
    return GetAccReg(QString::fromUtf8(group), QString::fromUtf8(key), QString::fromUtf8(typeName), defaultText);
}

// Works on the basic group only; settings of other groups call accReg directly. QVariant::toInt
// gives 0 for a value it cannot convert, so such a value looks the same as a setting of 0.
int accRegInt(const char* key)
{
    return accReg(kGroupBasic, key, kTypeInt, QStringLiteral("0")).toInt();
}

QString readPasswordSetting(const char* key)
{
    return fnAllTrim(accReg(kGroupBasic, key, kTypeText, QString()).toString());
}

// The data password in plain text. From data version 7 it is kept scrambled under
// "データパスワードV2"; only its first eight characters count.
QString readDataPassword(int verMajor)
{
    QString password = readPasswordSetting("データパスワード");
    // The version must have been read from ACCVERSION before this call: 6 returns the plain entry,
    // 7 goes on to the scrambled one.
    if (verMajor < 7)
        return password;
    return UnscrambleDataPassword(readPasswordSetting("データパスワードV2"));
}

// Expects an open query standing on a row; the caller has tested Eof. The order of the lines
// matters where a value is derived from one read earlier, as with the type names and KURIKOSI.
void readAccdef1(FbQuery& q, TACCINF& r)
{
    r.GROUPID = fieldInt(q, "GROUPID");
    r.ENTTEXT = fieldText(q, "ENTTEXT");
    r.SERIAL = fieldText(q, "SERIAL");
    r.TANTOU = fieldInt(q, "TANTOU");
    r.GYOUSHU = fieldInt(q, "GYOUSHU");
    r.DATATYPE = fieldInt(q, "DATATYPE");
    r.DATATYPENAME = TDM::GetDataTypeName(r.DATATYPE);
    r.CODETYPE = fieldInt(q, "CODETYPE");
    // The code type's name depends on the data type as well, so both numbers must be in the record
    // by now.
    r.CODETYPENAME = TDM::GetCodeTypeName(r.DATATYPE, r.CODETYPE, false);
    r.SCODE1 = fieldText(q, "SCODE1");
    r.SCODE2 = fieldText(q, "SCODE2");
    r.SKANA = fieldText(q, "SKANA");
    r.SHOUGOU = fieldText(q, "SHOUGOU");
    r.POST = fieldText(q, "POST");
    r.ADD1 = fieldText(q, "ADD1");
    r.ADD2 = fieldText(q, "ADD2");
    r.TEL = fieldText(q, "TEL");
    r.AO_ADD1 = fieldText(q, "AO_ADD1");
    r.AO_ADD2 = fieldText(q, "AO_ADD2");
    r.AO_KANA = fieldText(q, "AO_KANA");
    r.AO_SIMEI = fieldText(q, "AO_SIMEI");
    r.AO_GYOUSHU = fieldText(q, "AO_GYOUSHU");
    r.AO_YAGO = fieldText(q, "AO_YAGO");
    r.AO_KANYU = fieldText(q, "AO_KANYU");
    r.AO_TEL = fieldText(q, "AO_TEL");
    r.AO_SHOKUGYO1 = fieldText(q, "AO_SHOKUGYO1");
    r.AO_SHOKUGYO2 = fieldText(q, "AO_SHOKUGYO2");
    r.MAIL = fieldText(q, "MAIL");
    r.zzKISHU = fieldDate(q, "ZZKISHU");
    r.zKISHU = fieldDate(q, "ZKISHU");
    r.NENDO = fieldInt(q, "NENDO");
    r.KISHU = fieldDate(q, "KISHU");
    r.KIMATU = fieldDate(q, "KIMATU");
    r.KAISI = fieldDate(q, "KAISI");
    r.SIME = fieldInt(q, "SIME");
    r.KAISINO = fieldInt(q, "KAISINO");
    r.GENGOU_FLG = fieldInt(q, "GENGOU_FLG");
    r.GENGOU_HOSEI = fieldInt(q, "GENGOU_HOSEI");
    r.GENGOU_NAME = fieldText(q, "GENGOU_NAME");
    r.YAKUMEI1 = fieldText(q, "YAKUMEI1");
    r.YAKUMEI2 = fieldText(q, "YAKUMEI2");
    r.YAKUMEI3 = fieldText(q, "YAKUMEI3");
    // Columns are numbered from 1 and the arrays from 0: i = 0 reads OLD_TAX_RATE1, i = 4 reads
    // OLD_TAX_RATE5.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        r.OLD_TAX_RATE[i] = q.FieldByName(QStringLiteral("OLD_TAX_RATE") + n).AsMoney();
        r.NEW_TAX_RATE[i] = q.FieldByName(QStringLiteral("NEW_TAX_RATE") + n).AsMoney();
        r.CHG_DAYS[i] = q.FieldByName(QStringLiteral("CHG_DAYS") + n).AsDate();
    }
    r.KANSA_FIXDATE = fieldDate(q, "KANSA_FIXDATE");
    r.KANSA_DATE = fieldDate(q, "KANSA_DATE");
    r.CALCU = fieldInt(q, "CALCU");
    r.TAXU_HASUU = fieldInt(q, "TAXU_HASUU");
    r.TAXH_HASUU = fieldInt(q, "TAXH_HASUU");
    r.TAXDEFUH = fieldInt(q, "TAXDEFUH");
    r.TAXKANNI = fieldInt(q, "TAXKANNI");
    r.TAXJIGYOU = fieldInt(q, "TAXJIGYOU");
    r.GENKAPRINT = fieldInt(q, "GENKAPRINT");
    r.KANSA_LOCK = fieldInt(q, "KANSA_LOCK");
    r.TEGATADICSW = fieldInt(q, "TEGATADICSW");
    optionalInt(q, "KESSAN_KIKAN", r.KESSAN_KIKAN);
    optionalInt(q, "CASHFLOW_KIKAN1", r.CASHFLOW_KIKAN1);
    optionalInt(q, "CASHFLOW_KIKAN2", r.CASHFLOW_KIKAN2);
    r.CASHFLOWSW = fieldInt(q, "CASHFLOWSW");
    r.SDAI_HASUU1 = fieldInt(q, "SDAI_HASUU1");
    r.SDAI_HASUU2 = fieldInt(q, "SDAI_HASUU2");
    optionalInt(q, "SDAI_HASUU3", r.SDAI_HASUU3);
    r.CONVERT = fieldInt(q, "CONVERT");
    r.SHOUHYOU = fieldInt(q, "SHOUHYOU");
    r.SITEN = fieldInt(q, "SITEN");
    r.BUMON = fieldInt(q, "BUMON");
    r.DATALOCK = fieldInt(q, "DATALOCK");
    r.GENKA_USE = fieldInt(q, "GENKA_USE");
    for (int i = 0; i < 5; ++i)
        r.GENKA_HWORD[i] = q.FieldByName(QStringLiteral("GENKA_HWORD%1").arg(i + 1)).AsString();
    r.PASWORD = fieldText(q, "PASWORD");
    optionalText(q, "WEB_HOLDER", r.WEB_HOLDER);
    r.FUMEI_KCODE = fieldText(q, "FUMEI_KCODE");
    // All three slots start from TAXDEFUH, then slots 1 and 2 take their own column where it
    // exists. With TAXDEFUH 1, KURIKOSI1 2 and no KURIKOSI2 the result is 1, 2, 1. Moving this
    // line below the optional reads would wipe them out.
    r.KURIKOSI = {r.TAXDEFUH, r.TAXDEFUH, r.TAXDEFUH};
    optionalInt(q, "KURIKOSI1", r.KURIKOSI[1]);
    optionalInt(q, "KURIKOSI2", r.KURIKOSI[2]);
    optionalText(q, "GENKA_HWORD6", r.GENKA_HWORD6);
}

// Needs DATATYPE and IRYOUFLG set, since they choose which further accounts are looked up. Slots
// of a kind that does not apply are left as they were in the record passed in.
void readSystemAccounts(TDM& d, TACCINF& r)
{
    // One slot number indexes both arrays, which keeps an account's internal code and its user
    // code paired.
    auto lookUp = [&](int slot, const char* name) {
        d.SetSystemCode(QString::fromUtf8(name), r.SYSKCODE[slot], r.SYSUSERCODE[slot]);
    };
    lookUp(saGenkin, "現金");
    lookUp(saKaribaraiTax, "仮払消費税");
    lookUp(saKariukeTax, "仮受消費税");
    lookUp(saKurikosiRieki, "繰越利益剰余金");
    lookUp(saShokuchi, "諸口");
    if (r.DATATYPE == 1) {
        const char* const bills[] = {"受取手形", "割引手形", "裏書手形"};
        for (int i = 0; i < 3; ++i)
            d.SetSystemCode(QString::fromUtf8(bills[i]), r.TEGATAKCODE[i], r.TEGATAUSERCODE[i]);
    }
    if (r.DATATYPE == 2) {
        lookUp(saJigyounusiKasi, "事業主貸");
        lookUp(saJigyounusiKari, "事業主借");
        lookUp(saMotoirekin, "元入金");
    }
    if (r.IRYOUFLG == 1) {
        lookUp(saKyuryo, "給料");
        lookUp(saShoyo, "賞与");
        lookUp(saShoyoHikiate, "賞与引当金繰入額");
        lookUp(saTaishokuKyufu, "退職給付費用");
        // This is the slot already used for 繰越利益剰余金 above. Medical data looks it up again under
        // its own account name, so this call has to come after the general one.
        lookUp(saKurikosiRieki, "前期繰越利益");
    }
}

// GetTusinId fills slot 1 of the process record; the slot is taken into the record
// being read and the process record keeps its values until the read succeeds.
void readTusinId(TDM& d, TACCINF& r)
{
    TACCINF& live = AccInf();
    // The destructor puts the old values back on every way out, including an exception from
    // GetTusinId. live is declared first because the initializers of holder and pasword read
    // through it.
    struct Restore
    {
        TACCINF& live;
        QString holder = live.TUSIN_HOLDER[1];
        QString pasword = live.TUSIN_PASWORD[1];
        ~Restore()
        {
            live.TUSIN_HOLDER[1] = holder;
            live.TUSIN_PASWORD[1] = pasword;
        }
    } restore{live};
    d.GetTusinId(1, 1);
    // Copied while the guard is still alive; once the function ends, slot 1 of the process record
    // holds its former values again.
    r.TUSIN_HOLDER[1] = live.TUSIN_HOLDER[1];
    r.TUSIN_PASWORD[1] = live.TUSIN_PASWORD[1];
}

// Index 0 is the current year, 1 the year before, 2 the one before that. With KISHU 2024-04-01 and
// neither earlier start stored, the starts are 2024-04-01, 2023-04-01 and 2022-04-01, and the two
// past years end on 2024-03-31 and 2023-03-31.
void computeYears(TACCINF& r)
{
    r.NENDOKISHU[0] = r.KISHU;
    // A stored start wins over the twelve-month step, as an earlier year may have been shorter.
    // The next line steps back from this result, not from KISHU, so the order must stay.
    r.NENDOKISHU[1] = r.zKISHU.isValid() ? r.zKISHU : AddMonths(-12, r.KISHU);
    r.NENDOKISHU[2] = r.zzKISHU.isValid() ? r.zzKISHU : AddMonths(-12, r.NENDOKISHU[1]);
    r.NENDOKIMATU[0] = r.KIMATU;
    // A past year ends the day before the following one starts, which leaves no gap or overlap
    // even when a year is not twelve months long.
    r.NENDOKIMATU[1] = AddDays(-1, r.NENDOKISHU[0]);
    r.NENDOKIMATU[2] = AddDays(-1, r.NENDOKISHU[1]);
    r.NENDOKAISI[0] = r.KAISI;
    r.NENDOKAISI[1] = r.NENDOKISHU[1];
    r.NENDOKAISI[2] = r.NENDOKISHU[2];
}

void readTypedSettings(TACCINF& r)
{
    r.過去明細取り込み = accRegInt("過去明細取り込み");
    try {
        // The cast keeps the low eight bits only, so 256 would become 0. This setting alone has
        // its own handler; an exception from another one here leaves the function and fails the
        // whole read.
        r.合算データ区分 = static_cast<quint8>(accRegInt("合算データ区分"));
    } catch (const std::exception&) {
        r.合算データ区分 = 0; // older data sets: the setting may be unreadable; not reported
    }
    r.合算データ数 = accRegInt("合算データ数");
    accRegInt("一括税抜処理"); // read so that the setting exists
    r.科目コード桁数 = static_cast<quint8>(accRegInt("科目コード桁数"));
    r.補助コード桁数 = static_cast<quint8>(accRegInt("補助コード桁数"));
    r.部門コード桁数 = static_cast<quint8>(accRegInt("部門コード桁数"));
    accReg("減価償却設定", "250%定率法で償却する経過措置", kTypeInt, QStringLiteral("0"));
    accReg("減価償却設定", "200%定率法で償却する経過措置", kTypeInt, QStringLiteral("0"));
    r.印刷用期間使用区分 = accRegInt("印刷用期間使用区分");
    r.印刷用期間_期首 = accReg(kGroupBasic, "印刷用期間（期首）", kTypeDate, QStringLiteral("0")).toDate();
    r.印刷用期間_期末 = accReg(kGroupBasic, "印刷用期間（期末）", kTypeDate, QStringLiteral("0")).toDate();
    r.個別原価使用区分 = accRegInt("個別原価使用区分");
    r.個別原価別名 = accReg(kGroupBasic, "個別原価別名", kTypeText, QStringLiteral("個別原価")).toString();
    r.個別原価コード桁数 = static_cast<quint8>(accRegInt("個別原価コード桁数"));
    r.NUMBER_USE = accRegInt("＃USE");
    r.NUMBER_KEY = accReg(kGroupBasic, "＃KEY", kTypeText, QString()).toString();
    r.NUMBER_VALUE = accReg(kGroupBasic, "＃VALUE", kTypeText, QString()).toString();
    r.クラウド区分 = accReg("通信設定", "クラウド区分", kTypeInt, QStringLiteral("0")).toInt();
}

// For statements whose first column is the count. It runs in the caller's transaction, and an
// empty result counts as 0.
int countRows(FbTransaction& tr, const QString& sql)
{
    FbQuery q(tr, sql);
    q.Open();
    const int count = q.Eof() ? 0 : q.Field(0).AsInteger();
    q.Close();
    return count;
}

} // namespace

// Builds the whole record in r, in an order set by dependencies: the ACCDEF1 row first, then the
// medical flag and period figures, the accounts, the years and settings, and the version before
// the password that depends on it. An FbError or std::exception on the way is reported and gives
// false.
bool TDM::fnGetAccInfo()
{
    const QString message = QStringLiteral("基本情報の取得に失敗しました。\r");
    // Filled apart and swapped in on success, so that a failed read leaves the
    // previous data set's record whole.
    TACCINF r;
    try {
        FbTransactionGuard tr(IBTransactionDAT);
        {
            FbQuery q(tr, QStringLiteral("SELECT * FROM ACCDEF1"));
            q.Open();
            // A missing row is turned into an exception, so it takes the same reporting path as
            // other failures and no half-filled record goes live.
            if (q.Eof())
                throw std::runtime_error("基本設定(ACCDEF1)のレコードが見つかりませんでした。");
            readAccdef1(q, r);
            q.Close();
        }
        const std::pair<const char*, QString*> totals[] = {
            {"5880", &r.PLUSNAME5880}, {"5580", &r.PLUSNAME5580}, {"5680", &r.PLUSNAME5680},
            {"5780", &r.PLUSNAME5780}, {"5688", &r.PLUSNAME5688}, {"5790", &r.PLUSNAME5790},
        };
        for (const auto& [group, name] : totals)
            fnGetAccTotalName(QLatin1String(group), QStringLiteral("PLUSNAME"), *name);
        // Must come before readSystemAccounts, which tests IRYOUFLG.
        r.IRYOUFLG = IsMedicalData(r.DATATYPE, r.CODETYPE) ? 1 : 0;

        r.KAISIINDEX = MonthNoToKikanIndex(r.KAISINO);
        r.LASTKIKANNO = GetKikanNo16(r.SIME, 0, r.KISHU, r.KIMATU, r.KIMATU);
        r.KAISIMONTHS = GetMonthCount(r.SIME, r.KISHU, r.KAISI);
        r.KIKANMONTHS = GetMonthCount(r.SIME, r.KISHU, r.KIMATU);

        readSystemAccounts(*this, r);
        GetKamokuUserCode(r.FUMEI_KCODE, r.FUMEI_USERCODE);
        // Slot 0 comes from the ACCDEF1 columns already read, slot 1 from GetTusinId.
        r.TUSIN_HOLDER[0] = r.WEB_HOLDER;
        r.TUSIN_PASWORD[0] = r.PASWORD;
        readTusinId(*this, r);

        computeYears(r);
        readTypedSettings(r);

        // Without departments the query is skipped and BUMONCNT keeps the value a new TACCINF has.
        if (r.BUMON != 0)
            r.BUMONCNT = countRows(tr, QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE<>''"));
        {
            FbQuery q(tr, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION"));
            // The highest version comes first, so one row is enough: of 6.9.0 and 7.0.1 the latter
            // is read. An empty table is no error; the version fields then keep their initial
            // values.
            q.AddLine(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
            q.Open();
            if (!q.Eof()) {
                r.VER_MAJOR = q.Field(0).AsInteger();
                r.VER_MINOR1 = q.Field(1).AsInteger();
                r.VER_MINOR2 = q.Field(2).AsInteger();
            }
            q.Close();
        }
        tr.Commit();

        // Placed after the commit but still inside the try, so a failure here also discards r.
        r.データパスワード = readDataPassword(r.VER_MAJOR);
        // A SITEN of 0 forces 1; otherwise the system-wide definition decides.
        r.Reserve4Bit4 = r.SITEN == 0 ? 1 : SystemDef().Reserve4Bit4;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnGetAccInfo"), message, true);
        return false;
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
        return false;
    }
    // The report tables follow the record: switched only with a record that was read whole.
    fnSetReportTables(r.DATATYPE, r.CODETYPE);
    // After the swap r holds the previous record, so anything that needs the new data type or code
    // type from r has to run before this line.
    std::swap(AccInf(), r);
    return true;
}
