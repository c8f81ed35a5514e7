/*
 * Turns an asset row into the ordered texts of one record, with one function per depreciation
 * group. Each function creates a Row of the group's size, writes the positions it knows and
 * returns the list; positions not written stay empty but keep their place, so the texts still line
 * up with the child names. The straight-line and declining-balance functions choose between the
 * old and new rule by acquisition date and share fillOldRule for old rows. Amounts stay in money
 * units until they are formatted, which keeps the comparisons between them exact.
 */
#include "linkage/Hj19Values.h"

#include "linkage/EDataExportError.h"
#include "linkage/Hj19Format.h"
#include "linkage/THj19Asset.h"
#include "core/TACCINF.h"

using namespace Hj19Format;
using enum THj19Column;

namespace {

const QDate kKind200Date {2012, 4, 1};
const QString kSumOfLines = QStringLiteral("(21)+(22)");

// A record's texts addressed by their position (from 1) in the group's child list.
class Row
{
public:
    // All texts exist from the start, so a position that is skipped later is output as an empty
    // text and does not shift its neighbours.
    explicit Row(int count) : m_texts(count, QString()) {}
    QString& operator[](int pos) { return m_texts[pos - 1]; }
    // Moves the list out, so the row must not be used afterwards.
    QStringList take() { return std::move(m_texts); }

private:
    QStringList m_texts;
};

QString decimal(qint64 v)
{
    return QString::number(v);
}

QString periodMonths(const THj19Asset& a)
{
    // Both end months count: from 4 to 12 gives 12 - 4 + 1 = 9.
    return decimal(a.Int(SYOUKIKANEND) - a.Int(SYOUKIKANSTR) + 1);
}

QString fiscalMonths(const TACCINF& acc)
{
    return decimal(acc.KIKANMONTHS - acc.KAISIMONTHS + 1);
}

QString rate(const THj19Asset& a)
{
    // The stored rate counts 1/10000, so 2500 is written as "0.250".
    return Fixed(a.Number(SYOURITU), 4, 3);
}

QString periodAmount(const THj19Asset& a)
{
    return PeriodAmount(a.Number(SYOUKINKEI));
}

// Positions 1-4 (or 1-3 without attribute) and the date parts shared by groups 1-3:
// names cut to 16 bytes, then "gg", "ee", "mm", "dd" and "gg", "ee", "mm" again.
void fillHead(Row& r, const THj19Asset& a, const QString& zokusei, int repeatAt)
{
    // Position 3 is left empty. repeatAt is 9 for groups 1 and 3 but 10 for group 2, whose
    // position 9 takes a flag.
    const QDate d = a.Date(SYUTODATE);
    r[1] = zokusei;
    r[2] = Fix16(a.Text(KNAME));
    r[4] = Fix16(a.Text(MEISYOU));
    r[5] = EraName(d);
    r[6] = EraYear(d);
    r[7] = TwoDigits(d.month());
    r[8] = TwoDigits(d.day());
    r[repeatAt] = r[5];
    r[repeatAt + 1] = r[6];
    r[repeatAt + 2] = r[7];
}

// Positions of the old-rule block, which groups 1 and 2 share from the rate onward.
struct OldBlock
{
    // The callers fill this by member order in a braced list, so reordering the members would
    // silently move texts to other positions.
    int rate, futu, wari, sumText, period, atLimit;
};

void fillOldRule(Row& r, const THj19Asset& a, const TACCINF& acc, const OldBlock& p)
{
    // A row at the limit reports its amount in one position only; rate, ordinary and extra amounts
    // stay empty.
    if (Hj19Values::AtLimit(a, acc)) {
        r[p.atLimit] = periodAmount(a);
        return;
    }
    r[p.rate] = rate(a);
    r[p.futu] = Amount(a.Number(FUTUSYOUKIN));
    r[p.wari] = Amount(a.Number(WARISYOUKIN));
    r[p.sumText] = kSumOfLines;
    r[p.period] = periodAmount(a);
}

// Group 5: a name of one or two pieces fills both fields, a longer one neither.
void fillPieces(Row& r, int pos, const QString& text)
{
    const QStringList pieces = Pieces16(text);
    // Two pieces hold at most 32 bytes. A name of 40 single-byte characters makes three pieces and
    // leaves both fields empty, while one of 20 fills them with 16 and 4.
    if (pieces.size() > 2)
        return;
    r[pos] = pieces.value(0);
    r[pos + 1] = pieces.value(1);
}

} // namespace

namespace Hj19Values {

bool NewRule(const THj19Asset& a)
{
    return a.Date(SYUTODATE) >= kReformDate;
}

bool AtLimit(const THj19Asset& a, const TACCINF& acc)
{
    // Both ends of the fiscal year must reach the reform date, so a year that merely spans it does
    // not count.
    if (acc.KISHU < kReformDate || acc.KIMATU < kReformDate)
        return false;
    // Equality counts as at the limit. With a cost of 1,000,000 yen the bound is 50,000 yen: a sum
    // of 50,000 is at the limit, 50,001 is not.
    return TruncYen(a.Number(SYUTOKIN), 5, 100) >= a.Number(MATUMISYOUKIN) + a.Number(SYOUKINKEI);
}

TMethodKind MethodKind(const THj19Asset& a, const TACCINF& acc)
{
    const int t250 = a.Flag(TEIRITU250);
    const int t200 = a.Flag(TEIRITU200);
    const QDate acquired = a.Date(SYUTODATE);
    // The default depends on the acquisition date. From April 2012 a row is Rate200 unless only
    // the 250 flag is set; between the reform and that day it is Rate250 unless the 200 flag is
    // set.
    if (acc.KIMATU >= kReformDate && acquired >= kKind200Date) {
        if (t250 == 1 && t200 != 1)
            return TMethodKind::Rate250;
        return TMethodKind::Rate200;
    }
    if (acc.KIMATU >= kReformDate && acquired >= kReformDate)
        return t200 == 1 ? TMethodKind::Rate200 : TMethodKind::Rate250;
    return TMethodKind::None;
}

const TDepreciationRate& RateEntry(const THj19Asset& a, TMethodKind kind)
{
    // The life is the direct index into the rate table, so it is checked before use. The returned
    // reference points into that table.
    const int life = a.Int(TAIYOUYY);
    if (life < 0 || life > DepreciationRates::kMaxLife)
        throw EDataExportError(QStringLiteral("耐用年数が0～100年の範囲にありません。"), 7,
                               QStringLiteral("資産名:%1").arg(a.Text(MEISYOU)));
    const auto& table = kind == TMethodKind::Rate200 ? DepreciationRates::Table200 : DepreciationRates::Table250;
    return table[static_cast<size_t>(life)];
}

QStringList Teigaku(const THj19Asset& a, const TACCINF& acc)
{
    Row r(61);
    fillHead(r, a, QStringLiteral("2"), 9);
    r[12] = periodMonths(a);
    r[13] = fiscalMonths(acc);
    r[14] = decimal(a.Int(TAIYOUYY));
    const qint64 cost = a.Number(SYUTOKIN);
    const qint64 balance = a.Number(MATUMISYOUKIN);
    const qint64 total = a.Number(SYOUKINKEI);
    r[15] = Amount(cost);
    r[17] = r[15];
    r[18] = Amount(balance);
    r[21] = Amount(balance);
    r[22] = Amount(total);
    r[24] = Amount(balance + total);
    if (NewRule(a)) {
        r[35] = Amount(a.Number(KISOKIN));
        r[36] = rate(a);
        r[37] = Amount(a.Number(FUTUSYOUKIN));
        r[39] = Amount(a.Number(WARISYOUKIN));
        r[40] = periodAmount(a);
    } else {
        // Both shares are cut to whole yen: a cost of 123,456 yen gives 12,345 for the tenth,
        // 6,172 for the 5 % and 111,111 for the cost less the tenth.
        const qint64 tenth = TruncYen(cost, 1, 10);
        r[25] = Amount(tenth);
        r[26] = Amount(TruncYen(cost, 5, 100));
        if (!AtLimit(a, acc))
            r[27] = Amount(cost - tenth);
        fillOldRule(r, a, acc, {28, 29, 31, 32, 33, 34});
    }
    r[41] = periodAmount(a);
    r[48] = r[41];
    r[49] = r[41];
    return r.take();
}

QStringList Teiritu(const THj19Asset& a, const TACCINF& acc)
{
    Row r(69);
    fillHead(r, a, QStringLiteral("2"), 10);
    r[9] = decimal(a.Flag(TEIRITU250));
    r[13] = periodMonths(a);
    r[14] = fiscalMonths(acc);
    r[15] = decimal(a.Int(TAIYOUYY));
    const qint64 cost = a.Number(SYUTOKIN);
    const qint64 balance = a.Number(MATUMISYOUKIN);
    const qint64 total = a.Number(SYOUKINKEI);
    const bool adjusted = a.Flag(TEIRITU200) == 1;
    r[16] = Amount(cost);
    r[18] = r[16];
    r[20] = Amount(balance);
    r[23] = Amount(balance);
    r[24] = Amount(total);
    r[26] = Amount(balance + total);
    r[28] = Amount(a.Number(KISOKIN));
    if (NewRule(a)) {
        // Looked up for new-rule rows only, so an old-rule row with a life outside the table
        // raises no error here.
        const TDepreciationRate& entry = RateEntry(a, MethodKind(a, acc));
        // A, the guarantee amount, and B, the unadjusted amount, compared before rounding to yen.
        const qint64 guarantee = adjusted
            ? TruncYen(a.Number(SYUTOKUKAGAKUCHOSEI), entry.Guarantee, DepreciationRates::kRateUnit)
            : RoundUnits(cost, entry.Guarantee, DepreciationRates::kRateUnit);
        // KISOKIN and the rate of 1/10000 steps give an amount that still has fractions of a yen,
        // which the comparison below needs.
        const qint64 unadjusted = RoundUnits(a.Number(KISOKIN), a.Number(SYOURITU), 10000);
        if (adjusted)
            r[19] = Amount(cost - a.Number(SYUTOKUKAGAKUCHOSEI));
        // Positions 37 and 39 are children 2510 and 2610, which stand before 2500 and 2600, so the
        // rate goes to 38 and the amount to 40.
        r[38] = rate(a);
        r[40] = Amount(TruncYen(unadjusted, 1, 1));
        r[41] = Fixed(entry.Guarantee, 5, 5);
        r[42] = Amount(TruncYen(guarantee, 1, 1));
        // Strictly greater, on unrounded values: 100.6 against 100.2 yen fills the three positions
        // although both print as 100, while equal amounts leave them empty.
        if (guarantee > unadjusted) {
            r[43] = Amount(a.Int(ISINPKAITEISYUTOKUKAGAKU) == 1 ? a.Number(KAITEISYUTOKUKAGAKU_INPUT)
                                                                 : a.Number(KAITEISYUTOKUKAGAKU));
            // Revised counts 1/100000 but is written with three decimals, so 33400 becomes
            // "0.334".
            r[44] = Fixed(entry.Revised, 5, 3);
            r[45] = Amount(a.Number(FUTUSYOUKIN));
        }
        r[47] = Amount(a.Number(WARISYOUKIN));
        r[48] = periodAmount(a);
    } else {
        r[29] = Amount(TruncYen(cost, 5, 100));
        fillOldRule(r, a, acc, {30, 31, 33, 34, 35, 36});
    }
    r[49] = periodAmount(a);
    r[56] = r[49];
    r[57] = r[49];
    return r.take();
}

QStringList Lease(const THj19Asset& a)
{
    Row r(60);
    fillHead(r, a, QStringLiteral("1"), 9);
    const qint64 cost = a.Number(SYUTOKIN);
    const qint64 residual = a.Number(ZANKAHOSYOUGAKU);
    r[30] = Amount(cost);
    r[31] = Amount(residual);
    r[32] = Amount(cost - residual);
    r[38] = decimal(a.Int(TAIYOUYY));
    r[39] = periodMonths(a);
    r[40] = Amount(a.Number(FUTUSYOUKIN));
    return r.take();
}

QStringList Kintou(const THj19Asset& a)
{
    Row r(17);
    const QDate d = a.Date(SYUTODATE);
    r[1] = QStringLiteral("1");
    r[2] = Fix16(a.Text(KNAME));
    r[4] = Fix16(a.Text(MEISYOU));
    r[5] = EraName(d);
    r[6] = EraYear(d);
    r[7] = TwoDigits(d.month());
    r[8] = Amount(a.Number(KISOKIN));
    // Written in months, so a life of 5 becomes "60"; the cast widens the value before the
    // multiplication.
    r[9] = decimal(static_cast<qint64>(a.Int(TAIYOUYY)) * 12);
    r[10] = periodMonths(a);
    r[11] = Amount(a.Number(SYOUKINKEI));
    r[12] = r[11];
    return r.take();
}

QStringList Shougaku(const THj19Asset& a)
{
    Row r(15);
    const QDate d = a.Date(SYUTODATE);
    fillPieces(r, 1, a.Text(KNAME));
    fillPieces(r, 7, a.Text(MEISYOU));
    r[10] = EraName(d);
    r[11] = EraYear(d);
    r[12] = TwoDigits(d.month());
    r[13] = Amount(a.Number(SYUTOKIN));
    r[15] = r[13];
    return r.take();
}

QStringList Ikkatu(const THj19Asset& a)
{
    Row r(15);
    // Only positions 7 to 10 are filled; no name or date is written for this group.
    r[7] = Amount(a.Number(KISOKIN));
    r[8] = periodMonths(a);
    r[9] = Amount(a.Number(SYOUKINKEI));
    r[10] = r[9];
    return r.take();
}

QStringList Toki(qint64 sum, int roundingMode)
{
    Row r(9);
    r[1] = Amount(sum);
    r[2] = QStringLiteral("12");
    // Amount expects money units, while HasuuSyori returns yen, hence the factor kYen. For a sum
    // of 1,000,000 yen the third is 333,333.3333 yen, which mode 0 writes as 333333 and mode 2 as
    // 333334.
    r[3] = Amount(HasuuSyori(roundingMode, RoundUnits(sum, 1, 3)) * kYen);
    r[4] = r[3];
    return r.take();
}

} // namespace Hj19Values
