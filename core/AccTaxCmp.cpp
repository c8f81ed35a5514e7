/*
 * Turns consumption-tax codes, dates and entry amounts into the attributes, rates and tax amounts
 * a journal entry carries. The answers come from a fixed code table, a short rate history and the
 * company record, which is read through AccInf() at the time of the call and not kept here. The
 * fnCheck functions judge a code against its account or date; some also replace the code they
 * refuse. For amounts, fnCalcSiwakeTax runs fnCalcSiwakeSideTax on the left side and then the
 * right, and brings their gross amounts together only when both have succeeded.
 */
#include "core/AccTaxCmp.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/DateText.h"
#include "core/MessageHook.h"
#include "core/NumberUtil.h"
#include "core/TACCINF.h"
#include "core/TSWKREC.h"
#include "platform/text/Cp932.h"

// RateNo follows the numbering of fnGetTaxRate, not the row order: 0 is 8%, 2 is 5%, 1 is 3%.
// fnCheckZeirituNo takes the first row already in force as the standard rate, so a newer rate has
// to go on top.
const std::array<TTaxRateRow, 3> TaxRateTable = {{
    {"8%", 80000, 0, QDate(2014, 4, 1)},
    {"5%", 50000, 2, QDate(1997, 4, 1)},
    {"3%", 30000, 1, QDate(1989, 4, 1)},
}};

namespace {

// 8 * kPercent is 80000, and 100 * kPercent (1,000,000) is the whole that a rate is a part of.
constexpr int64_t kPercent = 10000;  // one percent in rate units

// The pointers refer to string literals, so a row owns nothing. fnGetTaxCodeInfo decodes them as
// UTF-8.
struct TaxCode
{
    const char* category;
    const char* caption;
    // 1 on 110, 310, 610 and 630, 2 on the six business-kind codes that follow each of them,
    // otherwise 0.
    int cls;
    // 1 is the sales side, 2 the purchase side; 0 makes fnCalcSiwakeSideTax book the whole amount
    // as net.
    int taxUH;
    // 3 on sales and on purchase returns, 1 on purchases and on sales returns, 0 on 810 and 910.
    int taxDC;
};

// In these caption arrays the position decides the code, so reordering one moves captions to other
// codes.
const char* const kExempt[] = {"免税売上", "非課税売上", "非課税売上（有価証券）", "非課税売上（輸出等）"};
const char* const kPurchase[] = {"課税売上対応課税仕入", "共通売上対応課税仕入", "非課売上対応課税仕入"};
const char* const kImport[] = {"課税売上対応課税輸入", "共通売上対応課税輸入", "非課売上対応課税輸入"};
const char* const kPurchaseReturn[] = {"課税売上対応課税仕入返還", "共通売上対応課税仕入返還", "非課売上対応課税仕入返還"};
const char* const kImportReturn[] = {"課税売上対応課税輸入返還", "共通売上対応課税輸入返還", "非課売上対応課税輸入返還"};
const char* const kSales[] = {"第１種課税売上", "第２種課税売上", "第３種課税売上",
                              "第４種課税売上", "第５種課税売上", "第６種課税売上"};
const char* const kSalesReturn[] = {"第１種課税返還", "第２種課税返還", "第３種課税返還",
                                    "第４種課税返還", "第５種課税返還", "第６種課税返還"};

// Built on the first call and constant from then on, so the references and iterators handed out
// stay valid.
const std::map<int, TaxCode>& codeTable()
{
    static const std::map<int, TaxCode> table = [] {
        std::map<int, TaxCode> t;
        // Fills n consecutive codes: first 111 with n 6 gives 111 to 116. The pointer carries no
        // length, so n must not exceed the size of the caption array.
        const auto run = [&t](int first, const char* category, const char* const* captions, int n, int cls, int uh,
                              int dc) {
            for (int i = 0; i < n; ++i)
                t[first + i] = {category, captions[i], cls, uh, dc};
        };
        // The exempt captions lie ten codes apart: first 120 gives 120, 130, 140 and 150.
        const auto exempt = [&](int first, const char* category, int dc) {
            for (int i = 0; i < 4; ++i)
                t[first + 10 * i] = {category, kExempt[i], 0, 0, dc};
        };
        t[110] = {"売上", "課税売上", 1, 1, 3};
        run(111, "売上", kSales, 6, 2, 1, 3);
        exempt(120, "売上", 3);
        t[210] = {"貸倒回収", "課税売上", 0, 1, 3};
        exempt(220, "貸倒回収", 3);
        t[310] = {"返還", "課税売上", 1, 1, 1};
        run(311, "返還", kSalesReturn, 6, 2, 1, 1);
        exempt(320, "返還", 1);
        t[410] = {"貸倒", "課税売上", 0, 1, 1};
        exempt(420, "貸倒", 1);
        run(511, "仕入", kPurchase, 3, 0, 2, 1);
        run(521, "仕入", kImport, 3, 0, 2, 1);
        const char* const stock[] = {"課税売上対応調整（棚卸）", "共通売上対応調整（棚卸）", "非課税売上対調整（棚卸）"};
        run(531, "仕入", stock, 3, 0, 2, 1);
        t[540] = {"仕入", "非課税仕入", 0, 0, 1};
        const char* const specified[] = {"課税売上対応特定課税仕入", "共通売上対応特定課税仕入", "非課売上対応特定課税仕入"};
        run(551, "仕入", specified, 3, 0, 2, 1);
        run(561, "仕入", kPurchaseReturn, 3, 0, 2, 3);
        run(571, "仕入", kImportReturn, 3, 0, 2, 3);
        const char* const specifiedReturn[] = {"課税売上対応特定仕入返還", "共通売上対応特定仕入返還", "非課売上対応特定仕入返還"};
        run(581, "仕入", specifiedReturn, 3, 0, 2, 3);
        // The 600 and 700 codes have taxUH 0: an amount booked under them is tax already, and no
        // further tax is worked out of it.
        t[610] = {"仮受", "売上", 1, 0, 3};
        run(611, "仮受", kSales, 6, 2, 0, 3);
        t[620] = {"仮受", "貸倒回収", 0, 0, 3};
        t[630] = {"仮受", "返還", 1, 0, 1};
        run(631, "仮受", kSalesReturn, 6, 2, 0, 1);
        t[640] = {"仮受", "貸倒", 0, 0, 1};
        run(711, "仮払", kPurchase, 3, 0, 0, 1);
        run(721, "仮払", kImport, 3, 0, 0, 1);
        const char* const importNational[] = {"課税売上対応課税輸入(国)", "共通売上対応課税輸入(国)", "非課売上対応課税輸入(国)"};
        run(724, "仮払", importNational, 3, 0, 0, 1);
        const char* const stockPaid[] = {"課税売上対応調整（棚卸）", "共通売上対応調整（棚卸）", "非課売上対応調整（棚卸）"};
        run(731, "仮払", stockPaid, 3, 0, 0, 1);
        run(761, "仮払", kPurchaseReturn, 3, 0, 0, 3);
        run(771, "仮払", kImportReturn, 3, 0, 0, 3);
        const char* const importReturnNational[] = {"課税売対課税輸入返還(国)", "共通売対課税輸入返還(国)", "非課売対課税輸入返還(国)"};
        run(774, "仮払", importReturnNational, 3, 0, 0, 3);
        t[810] = {"課税対象外", "課税対象外・不課税", 0, 0, 0};
        t[910] = {"区分未定", "区分未定　　　　　　", 0, 0, 0};
        return t;
    }();
    return table;
}

QString padBytes(const QString& text, int bytes)
{
    // Counts CP932 bytes, not characters: 課税売上 takes 8 bytes and gets 16 blanks to reach 24. Text
    // that is already longer is returned uncut.
    return text + QString(std::max(0, bytes - Cp932::ByteLength(text)), QLatin1Char(' '));
}

bool inRange(int code, int low, int high)
{
    return code >= low && code <= high;
}

bool isOneOf(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

bool outsideOrUndecided(int code)
{
    return code == 810 || code == 910;
}

const QString& systemUserCode(SysAccount slot)
{
    return AccInf().SYSUSERCODE[slot];
}

bool isAccount(const QString& accountCode, SysAccount slot)
{
    const QString& code = systemUserCode(slot);
    // A slot with no account configured matches nothing; without this test an entry with an empty
    // account code would pass for that system account.
    return !code.isEmpty() && accountCode == code;
}

bool isProvisionalTaxAccount(const QString& accountCode)
{
    return isAccount(accountCode, saKaribaraiTax) || isAccount(accountCode, saKariukeTax);
}

// value × multiplier ÷ divisor, rounded to the nearest unit with halves away from zero,
// without passing through floating point.
int64_t mulDivRound(int64_t value, int64_t multiplier, int64_t divisor)
{
    // The product of two 64-bit values can exceed 64 bits, so it is formed in 128.
    const __int128 product = static_cast<__int128>(value) * multiplier;
    const __int128 magnitude = product < 0 ? -product : product;
    // Adding half the divisor to the magnitude rounds halves up, and the sign returns afterwards:
    // 5 / 2 gives 3, -5 / 2 gives -3. The divisor must be positive.
    __int128 quotient = (magnitude + divisor / 2) / divisor;
    if (product < 0)
        quotient = -quotient;
    if (quotient > INT64_MAX || quotient < INT64_MIN)
        throw std::overflow_error("tax amount out of range");
    return static_cast<int64_t>(quotient);
}

bool dataVersionAtLeast61()
{
    const TACCINF& inf = AccInf();
    // 6.1 and 7.0 pass, 6.0 and 5.9 do not.
    return inf.VER_MAJOR > 6 || (inf.VER_MAJOR == 6 && inf.VER_MINOR1 >= 1);
}

} // namespace

int fnConvTaxCode(int& code)
{
    const TACCINF& inf = AccInf();
    if (inf.TAXKANNI != 1) {
        // Outside simplified taxation the business kind is dropped: 113 becomes 110, 636 becomes
        // 630. Other codes stay as they are.
        for (int generic : {110, 310, 610, 630})
            if (inRange(code, generic + 1, generic + 6))
                code = generic;
    } else if (isOneOf(code, {110, 310, 610, 630})) {
        // The company's business kind is the offset from the generic code: 110 with TAXJIGYOU 3
        // becomes 113.
        code += inf.TAXJIGYOU;
    }
    return code;
}

bool fnGetTaxCodeInfo(int code, QString& category, QString& caption, int& cls, int& taxUH, int& taxDC)
{
    const auto& table = codeTable();
    const auto found = table.find(code);
    if (found == table.end()) {
        category = padBytes(QStringLiteral("Error"), 20);
        caption = QStringLiteral(" ");
        // 9 lies outside the classes of the table, which marks the code as unknown even where the
        // return value is ignored.
        cls = 9;
        taxUH = 0;
        taxDC = 0;
        return false;
    }
    const TaxCode& c = found->second;
    category = QString::fromUtf8(c.category);
    caption = padBytes(QString::fromUtf8(c.caption), 24);
    cls = c.cls;
    taxUH = c.taxUH;
    taxDC = c.taxDC;
    return true;
}

// The order of the tests matters. Each provisional account is judged first, and only then is its
// code range refused for other accounts; an ordinary account with an ordinary code falls through
// with the message untouched.
bool fnCheckKariZeiTaxCode(QString& message, const QString& accountCode, int taxCode)
{
    if (isAccount(accountCode, saKaribaraiTax)) {
        const bool allowed = inRange(taxCode, 711, 713) || inRange(taxCode, 721, 726) || inRange(taxCode, 731, 733)
                             || inRange(taxCode, 761, 763) || inRange(taxCode, 771, 776) || outsideOrUndecided(taxCode);
        if (allowed) {
            message.clear();
            return true;
        }
        message = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
        return false;
    }
    if (inRange(taxCode, 700, 799)) {
        message = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
        return false;
    }
    if (isAccount(accountCode, saKariukeTax)) {
        const bool simplified = AccInf().TAXKANNI == 1;
        const bool businessKind = inRange(taxCode, 611, 616) || inRange(taxCode, 631, 636);
        const bool generic = taxCode == 610 || taxCode == 630;
        const bool common = isOneOf(taxCode, {620, 640, 810, 910});
        if (common || (simplified ? businessKind : generic)) {
            message.clear();
            return true;
        }
        // A code of the other taxation method is accepted, but with a note. A true result can
        // therefore come with a message to show.
        if (simplified ? generic : businessKind) {
            message = simplified ? QStringLiteral("注意：簡易課税が選択されています。")
                                 : QStringLiteral("注意：原則課税が選択されています。");
            return true;
        }
        message = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
        return false;
    }
    if (inRange(taxCode, 600, 699)) {
        message = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
        return false;
    }
    return true;
}

bool fnCheckKariZeiAiteTaxCode(QString& message, const QString& accountCode, int& otherTaxCode)
{
    if (isProvisionalTaxAccount(accountCode) && !outsideOrUndecided(otherTaxCode)) {
        message = QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
        // The refused code is already replaced by 810 when the caller sees false, so checking
        // again passes.
        otherTaxCode = 810;
        return false;
    }
    return true;
}

bool fnCheckSyokutiTaxCode(QString& message, const QString& accountCode, int& taxCode)
{
    if (isAccount(accountCode, saShokuchi) && !outsideOrUndecided(taxCode)) {
        message = QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。");
        taxCode = 810;
        return false;
    }
    return true;
}

bool fnIsTokuteiSiireCode(int code)
{
    return isOneOf(code, {551, 552, 553, 581, 582, 583});
}

// Both tests run, and a failed rate test overwrites the message of a failed date test. The code
// itself is left as it is.
bool fnCheckTokuteiSiireTaxCode(QString& message, int& taxCode, int rateNo, const QDate& date)
{
    if (!fnIsTokuteiSiireCode(taxCode))
        return true;
    const QString prefix = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では");
    const QDate start(2015, 10, 1);
    bool ok = true;
    if (date < start) {
        message = prefix + QStringLiteral("[") + fnFormatWareki(QStringLiteral("yyyy/mm/dd"), 3, start)
                  + QStringLiteral("]より前の取引を登録できません。");
        ok = false;
    }
    const int64_t rate = fnGetTaxRate(rateNo, date);
    if (rate != 8 * kPercent) {
        // Brings the rate back to whole percent for the message: 50000 becomes 5.
        message = prefix + QStringLiteral("税率[") + QString::number(mulDivRound(rate, 1, kPercent))
                  + QStringLiteral("%]は使用できません。");
        ok = false;
    }
    return ok;
}

int64_t fnGetTaxRate(int rateNo, const QDate& date)
{
    // Before this date the rate number has no effect.
    if (date < QDate(1997, 4, 1))
        return 3 * kPercent;
    // Data sets below version 6.1 skip this branch and stay on the 5% and 3% rates even for later
    // dates.
    if (dataVersionAtLeast61() && date >= QDate(2014, 4, 1)) {
        if (rateNo == 1)
            return 3 * kPercent;
        return rateNo == 2 ? 5 * kPercent : 8 * kPercent;
    }
    return rateNo == 1 ? 3 * kPercent : 5 * kPercent;
}

int fnCheckZeirituNo(int rateNo, const QDate& date)
{
    // Number 2 means an older rate only from April 2014 on; before that it falls back to 0, for
    // which fnGetTaxRate gives the same rate.
    if (date < QDate(2014, 4, 1))
        return rateNo == 0 || rateNo == 1 ? rateNo : 0;
    int standard = -1;
    for (const TTaxRateRow& row : TaxRateTable) {
        if (row.Start > date)
            continue;
        if (standard < 0)
            standard = row.RateNo;
        // A number is kept only if its row had started by the date; an unknown one such as 7 ends
        // as the standard number.
        if (row.RateNo == rateNo)
            return rateNo;
    }
    return standard;
}

int64_t fnZeiHasuuSyori(int mode, int64_t amount)
{
    return fnHasuuSyori(mode, amount); // the suite's one rounding of yen amounts
}

bool fnCalcSiwakeSideTax(const TSWKREC& line, TSwkBalance& side)
{
    try {
        QString category;
        QString caption;
        int cls = 0;
        // The result is not tested: an unknown code comes back with TAXUH 0 and is handled as
        // untaxed below.
        fnGetTaxCodeInfo(side.TAXCODE, category, caption, cls, side.TAXUH, side.TAXDC);
        side.NUK = 0;
        side.ZEI = 0;
        side.RIT = 0;
        const int64_t rate = fnGetTaxRate(line.OLDRATE, line.HIZUKE.date());
        if (side.TAXUH != 0)
            side.RIT = rate;
        const bool provisional = isProvisionalTaxAccount(side.USERCODE);
        // An untaxed side or a provisional tax account takes the full amount as net. The
        // provisional account still records the rate its tax belongs to, unless its code is 810 or
        // 910.
        if (side.TAXUH == 0 || provisional) {
            side.NUK = line.KINGAKU;
            side.ZEI = 0;
            side.RIT = provisional && !outsideOrUndecided(side.TAXCODE) ? rate : 0;
            return true;
        }
        const int rounding = side.TAXUH == 1 ? AccInf().TAXU_HASUU : AccInf().TAXH_HASUU;
        // AUTCALCU 0 keeps the tax amount that was entered; otherwise it is computed. TAXCALCU 0
        // means the amount includes tax, 1 that tax comes on top, 2 that there is none.
        if (line.AUTCALCU == 0) {
            switch (line.TAXCALCU) {
            case 0: side.NUK = line.KINGAKU - line.ZEIGAKU; side.ZEI = line.ZEIGAKU; break;
            case 1: side.NUK = line.KINGAKU; side.ZEI = line.ZEIGAKU; break;
            case 2: side.NUK = line.KINGAKU; side.ZEI = 0; break;
            default: side.NUK = 0; side.ZEI = 0; break;
            }
        } else if (line.TAXCALCU == 0) {
            // Tax contained in the amount: 1,000 yen at 8% gives 10,000,000 * 80000 / 1,080,000 =
            // 740,741, or 74.0741 yen. Truncated that is 74 yen, leaving 926 net.
            side.ZEI = fnZeiHasuuSyori(rounding, mulDivRound(line.KINGAKU, rate, 100 * kPercent + rate));
            side.NUK = line.KINGAKU - side.ZEI;
        } else if (line.TAXCALCU == 1) {
            // Tax on top: 999 yen at 8% gives 79.92 yen, so 79 when truncated and 80 when rounded
            // up.
            side.ZEI = fnZeiHasuuSyori(rounding, mulDivRound(line.KINGAKU, rate, 100 * kPercent));
            side.NUK = line.KINGAKU;
        } else {
            side.NUK = line.KINGAKU;
            side.ZEI = 0;
        }
        int64_t gross = 0; // the entry compares the sides' gross amounts
        // fnCalcSiwakeTax adds the same two values without a check, so a sum that does not fit has
        // to fail here.
        if (__builtin_add_overflow(side.NUK, side.ZEI, &gross))
            throw std::overflow_error("gross amount out of range");
        return true;
    } catch (const std::exception&) {
        ShowError(QStringLiteral("仕訳の消費税額が計算できません。"));
        return false;
    }
}

bool fnCalcSiwakeTax(TSWKREC& line)
{
    // Specified purchases carry no tax in the entry, and the changed TAXCALCU stays in the line.
    if (fnIsTokuteiSiireCode(line.L.TAXCODE) || fnIsTokuteiSiireCode(line.R.TAXCODE))
        line.TAXCALCU = 2;
    // Mode 0 cuts both amounts to whole yen before either side uses them.
    line.KINGAKU = fnZeiHasuuSyori(0, line.KINGAKU);
    line.ZEIGAKU = fnZeiHasuuSyori(0, line.ZEIGAKU);
    if (!fnCalcSiwakeSideTax(line, line.L) || !fnCalcSiwakeSideTax(line, line.R))
        return false;
    // With tax on top, a taxed side can exceed an untaxed one: 1,000 yen plus 80 against 1,000.
    // The smaller side then becomes 1,080 net with no tax, so both sides balance.
    if (line.TAXCALCU == 1) {
        const int64_t grossL = line.L.NUK + line.L.ZEI;
        const int64_t grossR = line.R.NUK + line.R.ZEI;
        if (grossL != grossR) {
            TSwkBalance& smaller = grossL < grossR ? line.L : line.R;
            smaller.NUK = std::max(grossL, grossR);
            smaller.ZEI = 0;
        }
    }
    // Replaces the entered tax with the larger of the two sides' amounts, after the balancing
    // above.
    line.ZEIGAKU = line.L.ZEI > line.R.ZEI ? line.L.ZEI : line.R.ZEI;
    return true;
}
