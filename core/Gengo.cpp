/*
 * Converts Gregorian dates to Japanese era years and computes closing dates and period slots for a
 * fiscal year. The era lookup reads one process-wide table, which InitGengoTable has to fill
 * first, or dates get no era. The period routines build on each other: GetKikanNo16 counts months
 * with GetMonthCount, which compares closing dates from GetSimekiriDate, which shifts months with
 * AddMonths. An invalid date is replaced by day zero before any arithmetic.
 */
#include "core/Gengo.h"

#include <algorithm>

namespace {

struct TGengo2Rec
{
    const char* eraName;
    const char* eraLetter;
    int year, month, day; // first day of the era
};

// Newest first. 令和 began on 2019-05-01.
const TGengo2Rec kBuiltInEras[] = {
    {"令和", "R", 2019, 5, 1},
    {"平成", "H", 1989, 1, 8},
    {"昭和", "S", 1926, 12, 25},
    {"大正", "T", 1912, 7, 30},
    {"明治", "M", 1868, 9, 8},
};

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Day 0 of the suite's date values; the empty date stands for it.
const QDate kDayZero(1899, 12, 30);

QDate orDayZero(const QDate& date)
{
    return date.isValid() ? date : kDayZero;
}

int lastDayOfMonth(int year, int month)
{
    return month == 2 && IsLeapYearSafe(year) ? 29 : kMonthDays[month - 1];
}

} // namespace

TGengoArray& GengoTable()
{
    static TGengoArray table;
    return table;
}

TGengoArray BuiltInGengoTable()
{
    TGengoArray table;
    for (const TGengo2Rec& row : kBuiltInEras) {
        const QDate start(row.year, row.month, row.day);
        table.push_back({QString::fromUtf8(row.eraName), QString::fromUtf8(row.eraLetter), start, start.year()});
    }
    return table;
}

void InitGengoTable()
{
    GengoTable() = BuiltInGengoTable();
}

void DateToWareki(TWarekiRec& rec, const QDate& date)
{
    DateToWareki(rec, date, GengoTable());
}

void DateToWareki(TWarekiRec& rec, const QDate& date, const TGengoArray& table)
{
    rec = TWarekiRec();
    const QDate d = orDayZero(date);
    rec.month = static_cast<qint16>(d.month());
    rec.day = static_cast<qint16>(d.day());
    if (d <= kDayZero) {
        rec.eraYear = static_cast<qint16>(d.year());
        return;
    }
    bool taken = false;
    // Each row overwrites the one before until a row starts on or before the date: 2019-04-30
    // first gets year 1 of 令和, then 2019 - 1988 = 31 of 平成, and stops. The table must therefore
    // run newest first, and a date before all rows keeps the oldest row's era.
    for (const TGengoRec& row : table) {
        if (row.eraName.isEmpty())
            break;
        taken = true;
        rec.eraName = row.eraName;
        rec.eraLetter = row.eraLetter;
        rec.eraYear = static_cast<qint16>(d.year() - (row.startYear - 1));
        if (d >= row.startDate)
            break;
    }
    if (!taken)
        rec.eraYear = static_cast<qint16>(d.year());
}

int MonthNoToKikanIndex(int monthNo)
{
    if (monthNo < 1 || monthNo > 12)
        return 0;
    return monthNo - 1 + (monthNo - 1) / 3;
}

QDate AddMonths(int count, const QDate& date)
{
    const QDate d = orDayZero(date);
    const int total = d.year() * 12 + count + d.month();
    int year = total / 12;
    int month = total % 12;
    // December leaves remainder 0: 2024 * 12 + 12 = 24300 gives year 2025, month 0, which is put
    // back to month 12 of 2024.
    if (month <= 0) {
        month += 12;
        --year;
    }
    const int day = std::min(d.day(), lastDayOfMonth(year, month));
    return QDate(year, month, day);
}

QDate AddDays(int count, const QDate& date)
{
    return orDayZero(date).addDays(count);
}

QDate GetSimekiriDate(int offset, int sime, const QDate& date)
{
    if ((sime < 1 || sime > 28) && sime != 99)
        return date;
    // Past the closing day the date belongs to the next period: with 20, the 25th closes next
    // month. 99 exceeds any day, so the month stays.
    if (sime < orDayZero(date).day())
        ++offset;
    const QDate d = AddMonths(offset, date);
    const int day = sime == 99 ? lastDayOfMonth(d.year(), d.month()) : sime;
    return QDate(d.year(), d.month(), day);
}

int GetMonthCount(int sime, const QDate& date1, const QDate& date2)
{
    const QDate p1 = orDayZero(GetSimekiriDate(0, sime, date1));
    const QDate p2 = orDayZero(GetSimekiriDate(0, sime, date2));
    return (p2.year() - p1.year()) * 12 + (p2.month() - p1.month());
}

int GetKikanNo16(int sime, int mode, const QDate& start, const QDate& date1, const QDate& date2)
{
    const int m = std::min(GetMonthCount(sime, start, date1), GetMonthCount(sime, start, date2));
    int extra = 0;
    if (mode == 1) {
        if (date1 == date2)
            return 16;
        if (m == 2 || m == 5 || m == 8 || m == 11)
            extra = 1;
    }
    if (m < 0 || m > 11)
        return -1;
    // m / 3 skips the closing slots already passed: m = 3 gives 3 + 1 + 1 = 5, and m = 11 in mode
    // 1 gives 11 + 1 + 3 + 1 = 16.
    return m + 1 + m / 3 + extra;
}

int GetDayOfDate(const QDate& date)
{
    return orDayZero(date).day();
}

bool IsLeapYearSafe(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
