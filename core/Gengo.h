#pragma once
// The process's Japanese era table and the date routines of fiscal periods:
// InitGengoTable, DateToWareki, AddMonths, AddDays, GetSimekiriDate, GetMonthCount,
// GetKikanNo16, MonthNoToKikanIndex, GetDayOfDate, IsLeapYearSafe.
//
// Dates are QDate; an invalid QDate stands for the empty date (day 0, 1899/12/30).
// Closing day (締日): 1-28 for periods ending on that day, 99 for the month's end.
// Sixteen-slot period list, 0-based: 0-2 months 1-3, 3 closing slot, 4-6 months 4-6,
// 7 closing slot, 8-10 months 7-9, 11 closing slot, 12-14 months 10-12, 15 year end.

#include <vector>

#include <QDate>
#include <QString>

struct TGengoRec
{
    QString eraName;   // 平成
    QString eraLetter; // "H"
    QDate startDate;   // first day of the era
    int startYear = 0; // first Gregorian year of the era
};

using TGengoArray = std::vector<TGengoRec>;

// The era table, newest era first; empty until filled after log-on.
TGengoArray& GengoTable();

struct TWarekiRec
{
    QString eraName;
    QString eraLetter;
    qint16 eraYear = 0;
    qint16 month = 0;
    qint16 day = 0;
};

// The built-in rows (令和, 平成, 昭和, 大正, 明治), newest first.
TGengoArray BuiltInGengoTable();
// Fills the era table with the built-in rows.
void InitGengoTable();
// Era name, letter and year of the date by the era table (or by the given table);
// dates up to 1899/12/30 (and an empty table) give the Gregorian year and no era.
void DateToWareki(TWarekiRec& rec, const QDate& date);
void DateToWareki(TWarekiRec& rec, const QDate& date, const TGengoArray& table);

// 1-3 -> 0-2, 4-6 -> 4-6, 7-9 -> 8-10, 10-12 -> 12-14; anything else -> 0.
int MonthNoToKikanIndex(int monthNo);
// The date count months later, the day kept or clamped to the month's length.
QDate AddMonths(int count, const QDate& date);
QDate AddDays(int count, const QDate& date);
// Closing date of the period holding the date (offset 0) or offset periods later;
// a closing day outside 1-28 and 99 returns the date unchanged.
QDate GetSimekiriDate(int offset, int sime, const QDate& date);
// Months from the period of date1 to the period of date2.
int GetMonthCount(int sime, const QDate& date1, const QDate& date2);
// 1-based slot (1-16) of the earlier of the two dates' periods counted from the start
// date's period; -1 outside the year. Mode 1 maps a quarter's last month to its
// closing slot and two equal dates to 16.
int GetKikanNo16(int sime, int mode, const QDate& start, const QDate& date1, const QDate& date2);
int GetDayOfDate(const QDate& date);
bool IsLeapYearSafe(int year);
