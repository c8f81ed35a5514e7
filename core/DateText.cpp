/*
 * Turns dates into text and text into dates, choosing western or era output on each call by one
 * setting. The two format routines compare the caller's format with fixed lists and mostly fill a
 * printf pattern for a match. Western formats without a pattern go through SuiteDateFormatToQt to
 * Qt, while an unlisted format in era form gives an empty text. Era output takes its parts from
 * eraParts, and in the format routines it ends in finishEra, which settles the blanks by era kind.
 */
#include "core/DateText.h"

#include <initializer_list>

#include "core/Gengo.h"
#include "core/SjisText.h"
#include "core/TSystemDef.h"

// Reads the format one run of equal characters at a time, so "yyyy/mm/dd" becomes yyyy'/'MM'/'dd.
// The quotes keep Qt from taking a literal character for a format letter.
QString SuiteDateFormatToQt(const QString& format)
{
    // Letters of the suite's format: y year, m month, d day, h hour, n minute, s second.
    // A single "y" stands for the two-digit year. Everything else is literal.
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        const QString same(run, c);
        switch (c.unicode()) {
        case 'y':
            out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'm':
            // Case matters to Qt: M is the month and m the minute, so the suite's m is raised here
            // and its n becomes m below.
            out += QString(run, u'M');
            break;
        case 'n':
            out += QString(run, u'm');
            break;
        case 'd':
        case 'h':
        case 's':
            out += same;
            break;
        default:
            // Inside a quoted literal Qt prints a quote only when it is doubled.
            out += u'\'' + QString(same).replace(u'\'', QLatin1String("''")) + u'\'';
        }
        i += run;
    }
    return out;
}

QString fnDateToStr(int kind, const QDateTime& dateTime)
{
    if (!dateTime.isValid() || !dateTime.date().isValid())
        return {};
    switch (kind) {
    case 2:
        return dateTime.date().toString(QStringLiteral("yy/MM/dd"));
    case 4:
        return dateTime.date().toString(QStringLiteral("yyyy/MM/dd"));
    default:
        return dateTime.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    }
}

QDate fnStrToDateDef(const QString& text)
{
    const QString t = text.trimmed();
    // The four-digit form goes first; "24/3/5" fails it and is read by the second.
    for (const char* f : {"yyyy/M/d", "yy/M/d"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) {
            // Qt places a two-digit year in the 1900s, so 24 arrives as 1924 and is moved to 2024,
            // while 50 to 99 stay in 1950 to 1999. The format test leaves a year typed in full as
            // 1924 alone.
            if (QLatin1String(f) == QLatin1String("yy/M/d") && d.year() < 1950)
                d = d.addYears(100);
            return d;
        }
    }
    return {};
}

namespace {

bool eraForm()
{
    return SystemDef().WarekiDisplay == 1;
}

struct EraParts
{
    QString era; // by era-name kind
    int year = 0;
    int month = 0;
    int day = 0;
};

EraParts eraParts(int eraKind, const QDate& date)
{
    TWarekiRec r;
    DateToWareki(r, date);
    EraParts p;
    // Kind 0 leaves the era text empty, yet the year is still the era year.
    p.era = eraKind == 1 ? r.eraName : (eraKind == 2 || eraKind == 3) ? r.eraLetter : QString();
    p.year = r.eraYear;
    p.month = date.month();
    p.day = date.day();
    return p;
}

// Most patterns put a blank between era and year, so the empty era of kind 0 leaves a leading
// blank to trim. Kind 3 also drops the padding before numbers: "R  6/ 3/ 5" becomes "R6/3/5".
QString finishEra(const QString& text, int eraKind)
{
    if (eraKind == 0)
        return fnAllTrim(text);
    if (eraKind == 3)
        return fnDelAllSpaces(text);
    return text;
}

// asprintf reads %s as UTF-8, hence the conversion. A pattern may use fewer numbers than it is
// given, but it takes them in the order a, b, c.
QString fmt(const char* pattern, const QString& era, int a, int b = 0, int c = 0)
{
    return QString::asprintf(pattern, era.toUtf8().constData(), a, b, c);
}

QString fmt3(const char* pattern, int a, int b = 0, int c = 0)
{
    return QString::asprintf(pattern, a, b, c);
}

// The items are decoded as UTF-8 because the kanji formats are not Latin-1.
bool oneOf(const QString& s, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (s == QString::fromUtf8(item))
            return true;
    return false;
}

QString asDateFormat(const QString& format, const QDate& date)
{
    return date.toString(SuiteDateFormatToQt(format));
}

// "yyyy/MM/dd" as QDate::toString writes it, without reading a format and a locale for
// every date: a catalogue list writes two for each of its rows.
QString slashDate(const QDate& date)
{
    // The fixed buffer has room for four year digits and needs real date parts; other dates are
    // left to Qt.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    const auto digits = [](char* at, int value, int count) {
        // Fills from the right, so short values get leading zeros: month 3 gives "03".
        for (int i = count - 1; i >= 0; --i, value /= 10)
            at[i] = static_cast<char>('0' + value % 10);
    };
    char text[10] = {0, 0, 0, 0, '/', 0, 0, '/', 0, 0};
    digits(text, date.year(), 4);
    digits(text + 5, date.month(), 2);
    digits(text + 8, date.day(), 2);
    // The buffer has no terminating zero, so its length must be passed.
    return QString::fromLatin1(text, sizeof text);
}

} // namespace

QString fnDateToWareki(const QDate& from, const QDate& to)
{
    const auto one = [](const QDate& d) {
        if (!eraForm())
            return slashDate(d);
        const EraParts p = eraParts(2, d);
        // Skips finishEra, so the blank after the era letter stays.
        return fmt("%s %.2d/%.2d/%.2d", p.era, p.year, p.month, p.day);
    };
    return QStringLiteral("%1 ～ %2").arg(one(from), one(to));
}

QString fnFormatWareki(const QString& format, int eraKind, const QDate& date)
{
    if (!eraForm()) {
        const int y = date.year();
        const int m = date.month();
        const int d = date.day();
        if (format == QLatin1String("yyyy/m/d"))
            return fmt3("%4d/%2d/%2d", y, m, d);
        // %2d pads with a blank, not a zero: 9 March 2005 gives " 5/ 3/ 9".
        if (oneOf(format, {"yy/m/d", "y/m/d"}))
            return fmt3("%2d/%2d/%2d", y % 100, m, d);
        if (format == QLatin1String("yyyy/m"))
            return fmt3("%4d/%2d", y, m);
        if (oneOf(format, {"yy/m", "y/m"}))
            return fmt3("%2d/%2d", y % 100, m);
        // Needs its own case: the 2 is no date letter, so the converter would print it.
        if (format == QLatin1String("yy2/mm/dd"))
            return date.toString(QStringLiteral("yy/MM/dd"));
        return asDateFormat(format, date);
    }
    const EraParts p = eraParts(eraKind, date);
    QString out;
    if (oneOf(format, {"yyyy/mm/dd", "yy/mm/dd"}))
        out = fmt("%s %.2d/%.2d/%.2d", p.era, p.year, p.month, p.day);
    else if (oneOf(format, {"yyyy/mm", "yy/mm"}))
        out = fmt("%s %.2d/%.2d", p.era, p.year, p.month);
    else if (oneOf(format, {"yyyy", "yy"}))
        out = fmt("%s %.2d", p.era, p.year);
    else if (oneOf(format, {"yyyy/m/d", "yy/m/d", "y/m/d"}))
        out = fmt("%s %2d/%2d/%2d", p.era, p.year, p.month, p.day);
    else if (oneOf(format, {"yyyy/m", "yy/m", "y/m"}))
        out = fmt("%s %2d/%2d", p.era, p.year, p.month);
    else if (format == QLatin1String("y"))
        out = fmt("%s %2d", p.era, p.year);
    else if (format == QLatin1String("yy2/mm/dd"))
        out = fmt("%s%.2d/%.2d/%.2d", p.era, p.year, p.month, p.day);
    // A format matched by no branch arrives here empty and stays empty.
    return finishEra(out, eraKind);
}

QString fnFormatWarekiKanji(const QString& format, int eraKind, const QDate& date)
{
    // Ties the spellings of a format to its two patterns. Padding is set row by row: in western
    // form 2005 is "05年" for "yy年m月" but " 5年" for "yy年m月d日", so one row's pattern cannot be
    // derived from another's.
    struct Row
    {
        std::initializer_list<const char*> formats;
        const char* western; // nullptr: the format used directly
        bool twoDigitYear;
        const char* era;
    };
    static const Row rows[] = {
        {{"yyyy年mm月dd日", "yy年mm月dd日"}, nullptr, false, "%s %.2d年%.2d月%.2d日"},
        {{"yyyy年mm月", "yy年mm月"}, nullptr, false, "%s %.2d年%.2d月"},
        {{"yyyy年", "yy年"}, nullptr, false, "%s %.2d年"},
        {{"yyyy年m月d日"}, "%4d年%2d月%2d日", false, "%s %2d年%2d月%2d日"},
        {{"yy年m月d日", "y年m月d日"}, "%2d年%2d月%2d日", true, "%s %2d年%2d月%2d日"},
        {{"yyyy年m月"}, "%4d年%2d月", false, "%s %2d年%2d月"},
        {{"yy年m月", "y年m月"}, "%.2d年%2d月", true, "%s %2d年%2d月"},
        {{"y"}, nullptr, false, "%s %2d年"},
        {{"yyyy年 m月 d日"}, "%4d年 %d月 %d日", false, "%s %2d年 %d月 %d日"},
        {{"yy年 m月 d日", "y年 m月 d日"}, "%.2d年 %d月 %d日", true, "%s %2d年 %d月 %d日"},
        {{"yyyy年 m月"}, "%4d年 %d月", false, "%s %2d年 %d月"},
        {{"yy年 m月", "y年 m月"}, "%.2d年 %d月", true, "%s %2d年 %d月"},
        {{"yyyy年 mm月 dd日", "yy年 mm月 dd日"}, nullptr, false, "%s %.2d年 %.2d月 %.2d日"},
        {{"yyyy年 mm月", "yy年 mm月"}, nullptr, false, "%s %.2d年 %.2d月"},
    };
    for (const Row& row : rows) {
        if (!oneOf(format, row.formats))
            continue;
        if (!eraForm()) {
            if (!row.western)
                return asDateFormat(format, date);
            const int year = row.twoDigitYear ? date.year() % 100 : date.year();
            // Month and day are passed even to patterns that stop earlier, which ignore them.
            return fmt3(row.western, year, date.month(), date.day());
        }
        const EraParts p = eraParts(eraKind, date);
        return finishEra(fmt(row.era, p.era, p.year, p.month, p.day), eraKind);
    }
    return eraForm() ? QString() : asDateFormat(format, date);
}
