/*
 * Keeps one date behind a masked line edit and converts between it and the text in both
 * directions. Display style and fiscal-year mode select an entry of kMasks, which supplies both
 * the input mask and the character positions of the fields. Changes to the mask, the era table or
 * the first date rewrite the text from m_date through dateText, so typing that has not been
 * checked yet is lost. In the other direction CheckEntry reads the fields, works out the year,
 * holds the date within the allowed range and writes it back in the same form.
 */
#include "ui/controls/TAmbrelDateEdit.h"

#include <QFocusEvent>

namespace {

struct MaskRow
{
    const char* twoDigit;  // the suite's mask with a two-digit year
    const char* fourDigit; // with a four-digit year
    int parts[3][2];       // start and length of year, month and day with a four-digit year (-1: absent)
};

// By display style: 0 year/month/day, 1 year/month, 2 year, 3 month/day, 4 month, 5 day.
const MaskRow kMasks[] = {
    {"00/99/99;1; ", "0000/99/99;1; ", {{0, 4}, {5, 2}, {8, 2}}},
    {"00/99;1; ", "0000/99;1; ", {{0, 4}, {5, 2}, {-1, 0}}},
    {"00;1; ", "0000;1; ", {{0, 4}, {-1, 0}, {-1, 0}}},
    {"99/99;1; ", "99/99;1; ", {{-1, 0}, {0, 2}, {3, 2}}},
    {"99;1; ", "99;1; ", {{-1, 0}, {0, 2}, {-1, 0}}},
    {"99;1; ", "99;1; ", {{-1, 0}, {-1, 0}, {0, 2}}},
};

// The suite's mask in the widget's notation: its required digit "0" is the
// widget's "9" and its optional digit "9" the widget's "0"; " " is the blank.
QString widgetMask(const QString& mask)
{
    // Only the part before the first semicolon is the mask itself. The two digits are swapped in a
    // single pass, because two replacements in turn would merge them: "0000/99/99;1; " becomes
    // "9999/00/00; ".
    QString m = mask.section(QLatin1Char(';'), 0, 0);
    for (QChar& c : m) {
        if (c == QLatin1Char('0'))
            c = QLatin1Char('9');
        else if (c == QLatin1Char('9'))
            c = QLatin1Char('0');
    }
    return m + QStringLiteral("; ");
}

} // namespace

TAmbrelDateEdit::TAmbrelDateEdit(QWidget* parent) : QLineEdit(parent)
{
    applyMask();
    connect(this, &QLineEdit::editingFinished, this, [this] { CheckEntry(); });
}

QString TAmbrelDateEdit::EditMask() const
{
    const MaskRow& row = kMasks[m_displayStyle];
    return QLatin1String(m_fiscalYearMode ? row.twoDigit : row.fourDigit);
}

int TAmbrelDateEdit::TextLength() const
{
    return int(EditMask().section(QLatin1Char(';'), 0, 0).size());
}

void TAmbrelDateEdit::SetDisplayStyle(int style)
{
    if (style == 0 || style == 3)
        m_displayStyle = style;
    // Month/day has no year field, so an entry part of 0 turns into 1 when that style is set.
    SetEntryPart(m_entryPart); // consistent with the style
    applyMask();
}

void TAmbrelDateEdit::SetEntryPart(int part)
{
    switch (m_displayStyle) {
    case 1: part = part == 2 ? 0 : part; break;
    case 2: part = 0; break;
    case 3: part = part == 0 ? 1 : part; break;
    case 4: part = 1; break;
    case 5: part = 2; break;
    default: break;
    }
    m_entryPart = part;
    if (hasFocus())
        selectEntryPart();
}

void TAmbrelDateEdit::limitLastDate()
{
    if (!m_fiscalYearMode || !m_firstDate.isValid())
        return;
    // Twelve months less one day: a first date of 1 April 2024 gives 31 March 2025. A last date
    // that is unset, later than this or before the first date is replaced by it.
    const QDate limit = AddMonths(12, m_firstDate).addDays(-1);
    if (!m_lastDate.isValid() || m_lastDate > limit || m_lastDate < m_firstDate)
        m_lastDate = limit;
}

void TAmbrelDateEdit::SetFirstDate(const QDate& date)
{
    m_firstDate = date;
    m_date = date;
    limitLastDate();
    setText(dateText());
}

void TAmbrelDateEdit::SetLastDate(const QDate& date)
{
    m_lastDate = date;
    limitLastDate();
}

void TAmbrelDateEdit::SetFiscalYearMode(bool on)
{
    m_fiscalYearMode = on;
    limitLastDate();
    applyMask();
}

void TAmbrelDateEdit::SetGengoTable(const TGengoArray& table)
{
    m_eras.SetGengoTable(table);
    // The date is unchanged, but its two-digit year is counted from the era table, so the text has
    // to be rebuilt.
    setText(dateText());
}

QString TAmbrelDateEdit::dateText() const
{
    if (!m_date.isValid())
        return QString();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString year = m_fiscalYearMode ? two(m_eras.WarekiOf(m_date).eraYear)
                                          : QStringLiteral("%1").arg(m_date.year(), 4, 10, QLatin1Char('0'));
    switch (m_displayStyle) {
    case 0: return year + QLatin1Char('/') + two(m_date.month()) + QLatin1Char('/') + two(m_date.day());
    case 3: return two(m_date.month()) + QLatin1Char('/') + two(m_date.day());
    default: return QString();
    }
}

void TAmbrelDateEdit::applyMask()
{
    setInputMask(widgetMask(EditMask()));
    setText(dateText());
}

TAmbrelDateEdit::Span TAmbrelDateEdit::fieldSpan(int part) const
{
    Span span{kMasks[m_displayStyle].parts[part][0], kMasks[m_displayStyle].parts[part][1]};
    // In "00/99/99" the month starts at 3 instead of 5 and the day at 6 instead of 8. Month/day
    // has no year in front, so its positions stay.
    if (span.start >= 0 && m_fiscalYearMode && m_displayStyle <= 2) { // two-digit year: later parts move up two
        if (part == 0)
            span.length = 2;
        else
            span.start -= 2;
    }
    return span;
}

void TAmbrelDateEdit::selectEntryPart()
{
    const Span span = fieldSpan(m_entryPart);
    if (span.start >= 0)
        setSelection(span.start, span.length);
}

// The constant true lets CheckEntry store the code and report failure in one return statement.
bool TAmbrelDateEdit::fail(int code)
{
    m_errorCode = code;
    return true;
}

bool TAmbrelDateEdit::CheckEntry()
{
    m_errorCode = 0;
    // With an input mask text() leaves out the blanks, which would shift the fields; displayText()
    // keeps every character at its mask position.
    const QString shown = displayText();
    const int blankCodes[3] = {2, 4, 8};
    int values[3] = {0, 0, 0};
    int blanks = 0;
    bool allBlank = true;
    for (int part = 0; part < 3; ++part) {
        const Span span = fieldSpan(part);
        if (span.start < 0)
            continue;
        const QString field = shown.mid(span.start, span.length).trimmed();
        bool number = false;
        values[part] = field.toInt(&number);
        if (!number) {
            // Codes add up over the fields: year and month blank with a day typed gives 2 + 4 = 6.
            // A field with a gap between its digits is no number either and counts as blank.
            blanks |= blankCodes[part];
            continue;
        }
        allBlank = false;
    }
    if (allBlank)
        return fail(1);
    if (blanks)
        return fail(blanks);

    // The year: typed in full, as an era year of the current date's era (fiscal-year mode),
    // or, for month and day, the one that puts the date in the fiscal year (or the current date's).
    const QDate current = m_date.isValid() ? m_date : m_firstDate.isValid() ? m_firstDate : QDate::currentDate();
    int year = values[0];
    if (fieldSpan(0).start < 0) {
        year = current.year();
        // With a first date of 1 April 2024, 02/10 lies before 04/01 and becomes 2025, while 05/10
        // stays in 2024.
        if (m_fiscalYearMode && m_firstDate.isValid())
            year = m_firstDate.year()
                   + ((values[1] < m_firstDate.month() || (values[1] == m_firstDate.month() && values[2] < m_firstDate.day())) ? 1 : 0);
    } else if (m_fiscalYearMode) {
        const QString eraName = m_eras.WarekiOf(current).eraName;
        for (const TGengoRec& row : m_eras.Table())
            if (row.eraName == eraName) {
                // Era years count from 1, so year 6 of an era that starts in 2019 is 6 + 2019 - 1
                // = 2024. If no row has the era's name, the year stays as typed and fails the
                // first-year check below.
                year += row.startYear - 1;
                break;
            }
        if (year >= 2088)
            return fail(32768);
    }
    if (year < DateEditEras::kFirstYear)
        return fail(256);
    QDate date(year, values[1], values[2]);
    if (!date.isValid())
        return fail(0);
    // A date outside the range is moved to the nearer limit and is not an error. The last date is
    // applied second, so it wins if the two limits cross.
    if (m_firstDate.isValid() && date < m_firstDate)
        date = m_firstDate;
    if (m_lastDate.isValid() && date > m_lastDate)
        date = m_lastDate;
    m_date = date;
    setText(dateText());
    return false;
}

void TAmbrelDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Must follow the base handling, which sets its own cursor or selection on entry.
    selectEntryPart();
}
