/*
 * Lets a date and time be typed into separate fields, with combo boxes for the era and for morning
 * or afternoon, and turns the typed text into one QDateTime. m_value is the accepted state:
 * display() writes it into the fields, while CheckEntry() reads and checks the fields and stores
 * the result through SetValue(), which displays it again. Typing alone does not change m_value, so
 * a caller has to run CheckEntry() before it reads Value(). The mode setters refit the fields or
 * the era combo first and then call display(), which drops typed text that was not yet taken.
 */
#include "ui/controls/TAmbrelExDateEdit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "core/MessageHook.h"

namespace {

// Fields of each layout style: year, month, day, hour, minute, second.
const bool kPresent[9][6] = {
    {true, true, true, true, true, true},     // 0
    {true, true, true, true, true, false},    // 1
    {true, true, true, true, false, false},   // 2
    {true, true, true, false, false, false},  // 3
    {true, true, false, false, false, false}, // 4
    {true, false, false, false, false, false},// 5
    {false, false, false, true, true, true},  // 6
    {false, false, false, true, true, false}, // 7
    {false, false, false, true, false, false},// 8
};

// Indexed by Field, so the order must follow that enum. The era and the year share one code. The
// codes are single bits that CheckEntry() combines: a blank month and a blank minute give 4 + 64 =
// 68.
const int kBlankCodes[] = {TAmbrelExDateEdit::ecYearBlank, TAmbrelExDateEdit::ecYearBlank,
                           TAmbrelExDateEdit::ecMonthBlank, TAmbrelExDateEdit::ecDayBlank,
                           TAmbrelExDateEdit::ecAmPmBlank, TAmbrelExDateEdit::ecHourBlank,
                           TAmbrelExDateEdit::ecMinuteBlank, TAmbrelExDateEdit::ecSecondBlank};

// Text that is not a number reads as 0. For a month or a day this makes the QDate invalid, so
// CheckEntry() refuses it there; an hour, minute or second simply counts as 0.
int number(const QLineEdit* field)
{
    bool ok = false;
    const int v = field->text().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

TAmbrelExDateEdit::TAmbrelExDateEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_era = new QComboBox(this);
    m_era->setObjectName(QStringLiteral("cmbEra"));
    m_amPm = new QComboBox(this);
    m_amPm->setObjectName(QStringLiteral("cmbAmPm"));
    m_amPm->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    static const char* const names[] = {nullptr, "edtYear", "edtMonth", "edtDay", nullptr, "edtHour", "edtMinute", "edtSecond"};
    static const char* const units[] = {nullptr, "年", "月", "日", nullptr, "時", "分", "秒"};
    // Widgets are added in the order of Field, which is thus the order on screen. The two combos
    // have no entry in m_fields and m_units, so loops over these arrays have to skip null
    // pointers.
    for (int f = fEra; f < fCount; ++f) {
        if (f == fAmPm)
            layout->addWidget(m_amPm);
        if (f == fEra) {
            layout->addWidget(m_era);
            continue;
        }
        if (!names[f])
            continue;
        m_fields[f] = new QLineEdit(this);
        m_fields[f]->setObjectName(QLatin1String(names[f]));
        m_fields[f]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_units[f] = new QLabel(QString::fromUtf8(units[f]), this);
        layout->addWidget(m_fields[f]);
        layout->addWidget(m_units[f]);
    }
    layout->addStretch();
    fillEraCombo();
    relayout();
    display();
}

// The era depends on the year and the morning/afternoon combo on the hour, whatever their own
// flags say: layout 6 has no year, so it shows no era in era mode either.
bool TAmbrelExDateEdit::shown(Field f) const
{
    switch (f) {
    case fEra: return m_eraMode && shown(fYear);
    case fAmPm: return m_amPmShown && shown(fHour);
    case fYear: return kPresent[m_layoutStyle][0];
    case fMonth: return kPresent[m_layoutStyle][1];
    case fDay: return kPresent[m_layoutStyle][2];
    case fHour: return kPresent[m_layoutStyle][3];
    case fMinute: return kPresent[m_layoutStyle][4];
    case fSecond: return kPresent[m_layoutStyle][5];
    default: return false;
    }
}

QWidget* TAmbrelExDateEdit::widgetOf(Field f) const
{
    if (f == fEra)
        return m_era;
    if (f == fAmPm)
        return m_amPm;
    return m_fields[f];
}

bool TAmbrelExDateEdit::blank(Field f) const
{
    // A combo counts as blank at index -1, which display() sets for the empty value.
    if (f == fEra)
        return m_era->currentIndex() < 0;
    if (f == fAmPm)
        return m_amPm->currentIndex() < 0;
    return m_fields[f]->text().isEmpty();
}

void TAmbrelExDateEdit::SetEraMode(bool on)
{
    m_eraMode = on;
    // SetEraYearEntry() does nothing outside era mode and the flag is dropped here, so
    // m_eraYearEntry implies m_eraMode and other methods can test it alone.
    if (!on)
        m_eraYearEntry = false;
    m_fourDigitYear = !on;
    fillEraCombo();
    // relayout() has to come before display(), because QLineEdit::setText cuts the text to
    // maxLength: with the limit still at 2, the year 2024 would be kept as 20.
    relayout();
    display();
}

void TAmbrelExDateEdit::SetEraYearEntry(bool on)
{
    if (!m_eraMode)
        return;
    m_eraYearEntry = on;
    fillEraCombo();
    display();
}

void TAmbrelExDateEdit::SetFourDigitYear(bool on)
{
    m_fourDigitYear = on;
    relayout();
    display();
}

void TAmbrelExDateEdit::SetAmPmShown(bool on)
{
    m_amPmShown = on;
    relayout();
    display();
}

void TAmbrelExDateEdit::SetLayoutStyle(int style)
{
    // The style is used unchecked as a row index into kPresent, so other values must not get past
    // this point.
    if (style < 0 || style > 8)
        return;
    m_layoutStyle = style;
    relayout();
    display();
}

void TAmbrelExDateEdit::SetFieldColor(const QColor& color)
{
    m_fieldColor = color;
    for (QLineEdit* field : m_fields) {
        if (!field)
            continue;
        QPalette pal = field->palette();
        pal.setColor(QPalette::Base, color);
        field->setPalette(pal);
    }
}

void TAmbrelExDateEdit::SetGengoTable(const TGengoArray& table)
{
    m_eras.SetGengoTable(table);
    fillEraCombo();
    display();
}

// The Western calendar is item 0 unless era years are entered; the eras follow. CheckEntry() turns
// the index into a place in m_eras.Table(), so Names() has to list the eras in table order.
// Filling an emptied combo selects its first item, so callers run display() afterwards to set the
// index again.
void TAmbrelExDateEdit::fillEraCombo()
{
    m_era->clear();
    if (!m_eraYearEntry)
        m_era->addItem(QStringLiteral("西暦"));
    m_era->addItems(m_eras.Names());
}

void TAmbrelExDateEdit::relayout()
{
    const QFontMetrics fm(font());
    const int digitWidth = fm.horizontalAdvance(QLatin1Char('0'));
    for (int f = fYear; f < fCount; ++f) {
        if (!m_fields[f])
            continue;
        const int length = f == fYear && m_fourDigitYear ? 4 : 2;
        m_fields[f]->setMaxLength(length);
        m_fields[f]->setFixedWidth(digitWidth * length + 12);
        m_fields[f]->setVisible(shown(Field(f)));
        m_units[f]->setVisible(shown(Field(f)));
    }
    m_era->setVisible(shown(fEra));
    m_amPm->setVisible(shown(fAmPm));
}

void TAmbrelExDateEdit::SetValue(const QDateTime& value)
{
    m_value = value;
    m_blank = !value.isValid();
    display();
}

void TAmbrelExDateEdit::display()
{
    if (!m_value.isValid()) {
        for (QLineEdit* field : m_fields)
            if (field)
                field->clear();
        m_era->setCurrentIndex(-1);
        m_amPm->setCurrentIndex(-1);
        return;
    }
    const QDate d = m_value.date();
    const QTime t = m_value.time();
    const TWarekiRec w = m_eras.WarekiOf(d);
    if (m_eraYearEntry) {
        m_fields[fYear]->setText(QString::number(w.eraYear));
        // An era name that is not in the combo gives index -1, which the next CheckEntry() treats
        // as a blank field.
        m_era->setCurrentIndex(m_era->findText(w.eraName));
    } else {
        m_fields[fYear]->setText(m_fourDigitYear ? QString::number(d.year())
                                                 : QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0')));
        m_era->setCurrentIndex(m_eraMode ? 0 : -1);
    }
    m_fields[fMonth]->setText(QString::number(d.month()));
    m_fields[fDay]->setText(QString::number(d.day()));
    int hour = t.hour();
    // The twelve-hour display runs from 0 to 11: 12:30 shows as PM 00:30 and 00:30 as AM 00:30.
    // CheckEntry() reverses this by adding 12 for PM.
    if (m_amPmShown) {
        m_amPm->setCurrentIndex(hour >= 12 ? 1 : 0);
        if (hour >= 12)
            hour -= 12;
    }
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    m_fields[fHour]->setText(two(hour));
    m_fields[fMinute]->setText(two(t.minute()));
    m_fields[fSecond]->setText(two(t.second()));
}

// Returns true so that CheckEntry() can hand the result straight on as "failed".
bool TAmbrelExDateEdit::fail(int code, const QString& message, Field focus)
{
    m_errorCode = code;
    if (m_errorMessage)
        ShowMessageBox(message, TMsgDlgType::mtInformation);
    widgetOf(focus)->setFocus(Qt::OtherFocusReason);
    return true;
}

// Trims the text so that mere spaces count as blank, fills the hidden fields, looks for blanks,
// then checks the time before the date; the first fault found is the one reported. A failure
// returns before SetValue(), so m_value keeps its former value.
bool TAmbrelExDateEdit::CheckEntry()
{
    m_errorCode = 0;
    if (!m_eraMode)
        m_era->setCurrentIndex(-1);
    for (QLineEdit* field : m_fields)
        if (field)
            field->setText(field->text().trimmed());
    // Hidden fields take their defaults.
    const QDate today = QDate::currentDate();
    if (!shown(fAmPm))
        m_amPm->setCurrentIndex(0);
    // Indexed by Field. Hidden fields still need usable values for QDate and QTime: layout 4, with
    // year and month, yields the first day of that month at 00:00:00.
    const QString defaults[fCount] = {
        QString(), m_fourDigitYear ? QString::number(today.year()) : QString::number(today.year() % 100),
        QStringLiteral("1"), QStringLiteral("1"), QString(), QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("0")};
    for (int f = fYear; f < fCount; ++f)
        if (m_fields[f] && !shown(Field(f)))
            m_fields[f]->setText(defaults[f]);

    int blanks = 0;
    int firstBlank = -1;
    bool allBlank = true;
    for (int f = fEra; f < fCount; ++f) {
        if (!shown(Field(f)))
            continue;
        if (!blank(Field(f))) {
            allBlank = false;
            continue;
        }
        blanks |= kBlankCodes[f];
        if (firstBlank < 0)
            firstBlank = f;
    }
    // firstBlank is set here, because each row of kPresent shows at least one field.
    if (allBlank) {
        m_blank = true;
        if (m_blankAllowed) {
            Clear();
            return false;
        }
        return fail(ecAllBlank, QStringLiteral("入力欄が全て空白です．　　"), Field(firstBlank));
    }
    if (firstBlank >= 0)
        return fail(blanks, QStringLiteral("空白の入力欄があります．　　"), Field(firstBlank));

    // The year, by the era when one is chosen.
    const TGengoArray eras = m_eras.Table();
    // Brings both fillings of the combo to one count, where 0 is the Western calendar and n the
    // n-th era of the table. With era year entry the Western item is absent, so the index is one
    // too low. Outside era mode the index is -1 and becomes 0.
    int era = std::max(0, m_era->currentIndex());
    if (m_eraYearEntry)
        ++era;
    int year = number(m_fields[fYear]);
    // Year 1 of an era is its startYear, hence the - 1: with a startYear of 1989, year 5 gives 5 +
    // 1989 - 1 = 1993. A two-digit Western year is placed in the current century.
    if (era > 0 && era <= int(eras.size()))
        year += eras[size_t(era - 1)].startYear - 1;
    else if (!m_fourDigitYear)
        year += today.year() / 100 * 100;

    const int month = number(m_fields[fMonth]);
    const int day = number(m_fields[fDay]);
    int hour = number(m_fields[fHour]);
    const int minute = number(m_fields[fMinute]);
    const int second = number(m_fields[fSecond]);

    if (shown(fHour)) {
        const bool twelveHours = shown(fAmPm);
        const QString rangeMessage = twelveHours ? QStringLiteral("時刻の入力可能な値は11時59分59秒までです．　　")
                                                 : QStringLiteral("時刻の入力可能な値は23時59分59秒までです．　　");
        // With the morning/afternoon combo an hour of 12 is refused; noon is entered as PM 0.
        if (hour >= (twelveHours ? 12 : 24))
            return fail(ecTimeRange, rangeMessage, fHour);
        if (minute > 59 || second > 59)
            return fail(ecTimeRange, rangeMessage, fMinute);
        if (twelveHours && m_amPm->currentIndex() == 1)
            hour += 12;
    }
    // Catches what the limits above let through, such as a minute of -1, which fits into two
    // characters.
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return fail(ecTimeRange, QStringLiteral("時刻が正しくありません．　　"), fHour);

    const QDate date(year, month, day);
    if (shown(fYear)) {
        if (year < 1873)
            return fail(ecBefore1873, QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　"),
                        fYear);
        if (m_eraYearEntry && year >= 2088)
            return fail(ecEraYear2088, QStringLiteral("2088年(平成100年)以降は元号に変換できません．　　"), fYear);
        // A date such as 30 February is reported with code 0, so a caller recognises this failure
        // by the return value, not by ErrorCode.
        if (!date.isValid())
            return fail(0, QStringLiteral("日付が正しくありません（変換できません）．　　"), fYear);
    }
    // A value outside the limits is no error: it is moved to the nearer limit, and SetValue() then
    // shows the moved value. A limit that is not valid does not apply.
    QDateTime value(date, time);
    if (m_firstValue.isValid() && value < m_firstValue)
        value = m_firstValue;
    if (m_lastValue.isValid() && value > m_lastValue)
        value = m_lastValue;
    SetValue(value);
    return false;
}
