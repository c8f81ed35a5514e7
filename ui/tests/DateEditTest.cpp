// The date-entry controls: the masked edit's styles, masks, texts and fiscal-year
// limit; the composite edit's check of its fields (era years across era changes,
// blanks, times, ranges) with the error codes and messages.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "core/Gengo.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TAmbrelDateEdit.h"
#include "ui/controls/TAmbrelExDateEdit.h"

// Drives two date-entry controls and compares the date, the shown text and the error code they end
// up with. The masked edit is typed into key by key, while the composite edit is filled through
// its child fields, found by object name. Both answer through CheckEntry, which returns true for a
// refusal, and ErrorCode, which gives the reason. Tests that need the platform's eras call
// InitGengoTable first, and tests that depend on the focus show their form active before they set
// or read it.
TEST(TAmbrelDateEdit, OnlyYearMonthDayAndMonthDayStylesAreTaken)
{
    // from is set first, so that a refused style can be told from a fall back to a default. length
    // counts the mask up to its first semicolon, separators included: 99/99 gives 5 and 0000/99/99
    // gives 10.
    struct Case { const char* name; int from; int asked; int kept; QString mask; int length; };
    const Case cases[] = {
        {"0 to 3", 0, 3, 3, QStringLiteral("99/99;1; "), 5},
        {"3 to 0", 3, 0, 0, QStringLiteral("0000/99/99;1; "), 10},
        {"1 refused", 3, 1, 3, QStringLiteral("99/99;1; "), 5},
        {"2 refused", 0, 2, 0, QStringLiteral("0000/99/99;1; "), 10},
        {"4 refused", 3, 4, 3, QStringLiteral("99/99;1; "), 5},
        {"5 refused", 0, 5, 0, QStringLiteral("0000/99/99;1; "), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAmbrelDateEdit edit;
        edit.SetDisplayStyle(c.from);
        edit.SetDisplayStyle(c.asked);
        EXPECT_EQ(edit.DisplayStyle(), c.kept);
        EXPECT_EQ(edit.EditMask(), c.mask);
        EXPECT_EQ(edit.TextLength(), c.length);
    }
}

// Fiscal-year mode shortens the year to two digits of the era, in the mask as in the text, while
// Date() keeps the full date. 2019/04/30 reads 2019 - 1989 + 1 = 31 in 平成; a day later 令和 begins
// and the text restarts at 01.
TEST(TAmbrelDateEdit, TextsByStyleAndFiscalYearMode)
{
    InitGengoTable();
    struct Case { const char* name; int style; bool fiscal; QDate date; QString text; QString mask; };
    const Case cases[] = {
        {"four-digit year", 0, false, {2019, 4, 30}, QStringLiteral("2019/04/30"), QStringLiteral("0000/99/99;1; ")},
        {"fiscal: last Heisei day", 0, true, {2019, 4, 30}, QStringLiteral("31/04/30"), QStringLiteral("00/99/99;1; ")},
        {"fiscal: first Reiwa day", 0, true, {2019, 5, 1}, QStringLiteral("01/05/01"), QStringLiteral("00/99/99;1; ")},
        {"month and day", 3, false, {2019, 5, 1}, QStringLiteral("05/01"), QStringLiteral("99/99;1; ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAmbrelDateEdit edit;
        edit.SetDisplayStyle(c.style);
        edit.SetFiscalYearMode(c.fiscal);
        edit.SetFirstDate(c.date);
        EXPECT_EQ(edit.text(), c.text);
        EXPECT_EQ(edit.EditMask(), c.mask);
        EXPECT_EQ(edit.Date(), c.date);
    }
}

// In fiscal-year mode the last date may lie no later than one day short of twelve months after the
// first: from 2007/04/01 that is 2008/03/31. The limit also holds against a later SetLastDate, but
// an earlier date within the year is kept.
TEST(TAmbrelDateEdit, FiscalYearModeHoldsTheLastDateWithinTwelveMonths)
{
    TAmbrelDateEdit edit;
    // Set before the mode and the first date, so the first expectation shows that a last date
    // already held is pulled back too.
    edit.SetLastDate(QDate(2010, 12, 31));
    edit.SetFiscalYearMode(true);
    edit.SetFirstDate(QDate(2007, 4, 1));
    EXPECT_EQ(edit.LastDate(), QDate(2008, 3, 31));
    edit.SetLastDate(QDate(2008, 9, 30));
    EXPECT_EQ(edit.LastDate(), QDate(2008, 3, 31));
    edit.SetLastDate(QDate(2007, 12, 31)); // within the year: kept
    EXPECT_EQ(edit.LastDate(), QDate(2007, 12, 31));
}

// Part 0 is the year, 1 the month and 2 the day. Style 3 shows no year, so part 0 is kept as 1
// there and the month is what gets selected.
TEST(TAmbrelDateEdit, EntryPartFollowsTheStyleAndIsSelectedOnEntry)
{
    QWidget form;
    auto* edit = new TAmbrelDateEdit(&form);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    ShowActive(&form);
    edit->SetFirstDate(QDate(2007, 4, 1));
    struct Case { const char* name; int style; int part; int kept; QString selected; };
    const Case cases[] = {
        {"year of year/month/day", 0, 0, 0, QStringLiteral("2007")},
        {"day of year/month/day", 0, 2, 2, QStringLiteral("01")},
        {"month/day turns year into month", 3, 0, 1, QStringLiteral("04")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focus has to leave the edit between cases: setFocus on a widget that already has it
        // sends no focus event, and the part would not be selected anew.
        other->setFocus();
        edit->SetDisplayStyle(c.style);
        edit->SetEntryPart(c.part);
        EXPECT_EQ(edit->EntryPart(), c.kept);
        edit->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(edit->selectedText(), c.selected);
    }
}

// Typed text becomes the date, read at the mask's field positions, with the codes of the
// composite edit when it cannot.
TEST(TAmbrelDateEdit, TypedTextBecomesTheDate)
{
    InitGengoTable();
    // first is the date held before the typing, and a refusal must leave it in place. typed fills
    // only the mask's digit positions, since the separators are skipped: "2024 1 2" is 2024, then
    // a blank and 1, then a blank and 2. A null text is not compared.
    struct Case { const char* name; int style; bool fiscal; QDate first; const char* typed; bool failed; int code; QDate date; QString text; };
    // In fiscal mode the year counts within the first date's era: 02 after 2019/05/01 is 2019 + 2
    // - 1 = 2020. 03/01/01 is 2021, past the twelve months, and is held at 2020/04/30; 70 gives
    // 2088 and is refused, not held. The month/day style has to supply the year: in fiscal mode
    // from 2019/04/01, 1001 falls in 2019 but 0215 in 2020.
    const Case cases[] = {
        {"a leap day", 0, false, {2007, 4, 1}, "20240229", false, 0, {2024, 2, 29}, QStringLiteral("2024/02/29")},
        {"one-digit month and day fields", 0, false, {2007, 4, 1}, "2024 1 2", false, 0, {2024, 1, 2}, QStringLiteral("2024/01/02")},
        {"no such day", 0, false, {2007, 4, 1}, "20230229", true, 0, {2007, 4, 1}, QStringLiteral("2023/02/29")},
        {"before 1873", 0, false, {2007, 4, 1}, "18721231", true, 256, {2007, 4, 1}, {}},
        {"the first day taken", 0, false, {}, "18730101", false, 0, {1873, 1, 1}, QStringLiteral("1873/01/01")},
        {"month and day blank", 0, false, {2007, 4, 1}, "2024", true, 4 | 8, {2007, 4, 1}, {}},
        {"all blank", 0, false, {2007, 4, 1}, "", true, 1, {2007, 4, 1}, {}},
        {"fiscal: an era year of the first date's era", 0, true, {2019, 5, 1}, "020115", false, 0, {2020, 1, 15},
         QStringLiteral("02/01/15")},
        {"fiscal: held at the last allowed date", 0, true, {2019, 5, 1}, "030101", false, 0, {2020, 4, 30},
         QStringLiteral("02/04/30")},
        {"fiscal: an era year from 2088", 0, true, {2019, 5, 1}, "700101", true, 32768, {2019, 5, 1}, {}},
        {"month/day: later in the calendar year", 3, false, {2007, 4, 1}, "1231", false, 0, {2007, 12, 31}, QStringLiteral("12/31")},
        {"month/day in the fiscal year: after the new year", 3, true, {2019, 4, 1}, "0215", false, 0, {2020, 2, 15},
         QStringLiteral("02/15")},
        {"month/day in the fiscal year: before it", 3, true, {2019, 4, 1}, "1001", false, 0, {2019, 10, 1}, QStringLiteral("10/01")},
        {"month/day: day blank", 3, false, {2007, 4, 1}, "12", true, 8, {2007, 4, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* edit = new TAmbrelDateEdit(&form);
        ShowActive(&form);
        edit->SetDisplayStyle(c.style);
        edit->SetFiscalYearMode(c.fiscal);
        edit->SetFirstDate(c.first);
        edit->setFocus(Qt::TabFocusReason);
        // Entry by Tab leaves one part selected. Emptying the text and putting the caret at 0
        // makes the keys fill the mask from its first field.
        edit->clear();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QLatin1String(c.typed));
        // True means refused. The code alone does not tell: 2023/02/29 is refused with code 0, so
        // both are compared.
        EXPECT_EQ(edit->CheckEntry(), c.failed);
        EXPECT_EQ(edit->ErrorCode(), c.code);
        EXPECT_EQ(edit->Date(), c.date);
        if (!c.text.isNull()) {
            EXPECT_EQ(edit->text(), c.text);
        }
    }
}

// CheckEntry is not called here, so the new date has to come from the Return key itself.
TEST(TAmbrelDateEdit, EnterTakesTheTypedDate)
{
    QWidget form;
    auto* edit = new TAmbrelDateEdit(&form);
    ShowActive(&form);
    edit->SetFirstDate(QDate(2007, 4, 1));
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("20080315"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Date(), QDate(2008, 3, 15));
}

namespace {

// One run of the composite edit: its settings, the contents of its fields and what CheckEntry must
// make of them. The value and the shown texts count only after a success, since the test skips
// them for a refusal.
struct ExCase
{
    const char* name;
    // In the rows below 3 is used for a date, 6 for a time and 0 for both together.
    int layout;
    bool eraMode;
    // When off, a year entered under an era comes back as a western one: 平成 20 shows as 08 under
    // 西暦. When on, it stays an era year.
    bool eraYearEntry;
    bool amPm;
    bool blankAllowed;
    QString era;                 // combo text; empty for none chosen
    // Needs six entries, blank ones included, because the test reads indexes 0 to 5 without
    // looking at the size.
    QStringList fields;          // year, month, day, hour, minute, second
    int amPmIndex;
    bool failed;
    // Blank fields combine as bits, so a blank month and day give 4 | 8 = 12. A refusal can also
    // carry 0, as 2007/02/30 does, which is why failed is stated separately.
    int code;
    QDateTime value;             // the value after a success (invalid: empty)
    QString shownYear;           // the year field afterwards (null: not checked)
    QString shownEra;
    const char* focused = nullptr;
    QString message = {};
};

const QStringList kNoFields = {QString(), QString(), QString(), QString(), QString(), QString()};

} // namespace

// An era year counts from the era's first year: 令和 69 is 2019 + 69 - 1 = 2087 and is taken, 70 is
// 2088 and is refused. A date past the end of its era moves to the next one, so 平成 31/5/1 comes
// back as 令和 1.
TEST(TAmbrelExDateEdit, CheckTakesFieldsOrRefusesWithCode)
{
    InitGengoTable();
    MessageRecorder messages;
    // An entry above this limit is no error: 2101/01/01 passes the check, the value becomes
    // 2100/12/31 and the year field shows 2100.
    const QDateTime lastAllowed(QDate(2100, 12, 31), QTime(0, 0));
    const ExCase cases[] = {
        {"平成 with year 20 is 2008", 3, true, false, false, false, QStringLiteral("平成"),
         {QStringLiteral("20"), QStringLiteral("4"), QStringLiteral("1"), {}, {}, {}}, -1, false, 0,
         QDateTime(QDate(2008, 4, 1), QTime(0, 0)), QStringLiteral("08"), QStringLiteral("西暦")},
        {"era years: 平成31/4/30 stays 平成31", 3, true, true, false, false, QStringLiteral("平成"),
         {QStringLiteral("31"), QStringLiteral("4"), QStringLiteral("30"), {}, {}, {}}, -1, false, 0,
         QDateTime(QDate(2019, 4, 30), QTime(0, 0)), QStringLiteral("31"), QStringLiteral("平成")},
        {"era years: 平成31/5/1 becomes 令和1/5/1", 3, true, true, false, false, QStringLiteral("平成"),
         {QStringLiteral("31"), QStringLiteral("5"), QStringLiteral("1"), {}, {}, {}}, -1, false, 0,
         QDateTime(QDate(2019, 5, 1), QTime(0, 0)), QStringLiteral("1"), QStringLiteral("令和")},
        {"era years: 令和 70 is 2088, refused", 3, true, true, false, false, QStringLiteral("令和"),
         {QStringLiteral("70"), QStringLiteral("1"), QStringLiteral("1"), {}, {}, {}}, -1, true, 32768, {}, {}, {},
         "edtYear", QStringLiteral("2088年(平成100年)以降は元号に変換できません．　　")},
        {"era years: 令和 69 is 2087", 3, true, true, false, false, QStringLiteral("令和"),
         {QStringLiteral("69"), QStringLiteral("12"), QStringLiteral("31"), {}, {}, {}}, -1, false, 0,
         QDateTime(QDate(2087, 12, 31), QTime(0, 0)), QStringLiteral("69"), QStringLiteral("令和")},
        {"1872/12/31 refused", 3, false, false, false, false, {},
         {QStringLiteral("1872"), QStringLiteral("12"), QStringLiteral("31"), {}, {}, {}}, -1, true, 256, {}, {}, {},
         "edtYear", QStringLiteral("1873年01月01日(明治6年01月01日)より前の日付は処理できません．　　")},
        {"2007/02/30 refused", 3, false, false, false, false, {},
         {QStringLiteral("2007"), QStringLiteral("2"), QStringLiteral("30"), {}, {}, {}}, -1, true, 0, {}, {}, {},
         "edtYear", QStringLiteral("日付が正しくありません（変換できません）．　　")},
        {"12:00 refused with AM/PM", 6, false, false, true, false, {},
         {{}, {}, {}, QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("0")}, 0, true, 2048, {}, {}, {},
         "edtHour", QStringLiteral("時刻の入力可能な値は11時59分59秒までです．　　")},
        {"24:00 refused", 6, false, false, false, false, {},
         {{}, {}, {}, QStringLiteral("24"), QStringLiteral("0"), QStringLiteral("0")}, -1, true, 2048, {}, {}, {},
         "edtHour", QStringLiteral("時刻の入力可能な値は23時59分59秒までです．　　")},
        {"minute 60 refused on the minute", 6, false, false, false, false, {},
         {{}, {}, {}, QStringLiteral("10"), QStringLiteral("60"), QStringLiteral("0")}, -1, true, 2048, {}, {}, {},
         "edtMinute"},
        {"all blank refused", 3, false, false, false, false, {}, kNoFields, -1, true, 1, {}, {}, {}, "edtYear",
         QStringLiteral("入力欄が全て空白です．　　")},
        {"all blank allowed clears", 3, false, false, false, true, {}, kNoFields, -1, false, 0, QDateTime(), QString(),
         {}},
        {"month and day blank", 3, false, false, false, false, {},
         {QStringLiteral("2007"), {}, {}, {}, {}, {}}, -1, true, 4 | 8, {}, {}, {}, "edtMonth",
         QStringLiteral("空白の入力欄があります．　　")},
        {"era blank", 3, true, false, false, false, {},
         {QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("1"), {}, {}, {}}, -1, true, 2, {}, {}, {},
         "cmbEra"},
        {"time blanks combine", 0, false, false, true, false, {},
         {QStringLiteral("2007"), QStringLiteral("1"), QStringLiteral("1"), {}, QStringLiteral("5"), {}}, -1, true,
         16 | 32 | 128, {}, {}, {}, "cmbAmPm"},
        {"held at the last allowed value", 3, false, false, false, false, {},
         {QStringLiteral("2101"), QStringLiteral("1"), QStringLiteral("1"), {}, {}, {}}, -1, false, 0, lastAllowed,
         QStringLiteral("2100"), {}},
    };
    for (const ExCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves the whole loop, so the messages of the previous case have to go
        // first.
        messages.shown.clear();
        QWidget form;
        auto* edit = new TAmbrelExDateEdit(&form);
        // Without an active window no widget has the focus, and focusWidget() below would be null.
        ShowActive(&form);
        edit->SetLayoutStyle(c.layout);
        edit->SetEraMode(c.eraMode);
        edit->SetEraYearEntry(c.eraYearEntry);
        edit->SetAmPmShown(c.amPm);
        edit->SetBlankAllowed(c.blankAllowed);
        edit->SetLastValue(lastAllowed);
        auto* era = edit->findChild<QComboBox*>(QStringLiteral("cmbEra"));
        // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) leaves the
        // combo without a choice; this is how a row leaves the era blank.
        era->setCurrentIndex(era->findText(c.era));
        edit->findChild<QComboBox*>(QStringLiteral("cmbAmPm"))->setCurrentIndex(c.amPmIndex);
        const char* names[] = {"edtYear", "edtMonth", "edtDay", "edtHour", "edtMinute", "edtSecond"};
        for (int i = 0; i < 6; ++i)
            edit->findChild<QLineEdit*>(QLatin1String(names[i]))->setText(c.fields[i]);

        EXPECT_EQ(edit->CheckEntry(), c.failed);
        EXPECT_EQ(edit->ErrorCode(), c.code);
        if (c.failed) {
            if (c.focused) {
                EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.focused));
            }
            if (!c.message.isEmpty()) {
                // The whole list is compared, so a second message for one refusal fails too.
                EXPECT_EQ(messages.texts(), QStringList{c.message});
            }
            continue;
        }
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(edit->Value(), c.value);
        // A blank entry that is allowed counts as a success with an invalid value, and IsBlank
        // must agree with it.
        EXPECT_EQ(edit->IsBlank(), !c.value.isValid());
        if (!c.shownYear.isNull()) {
            EXPECT_EQ(edit->findChild<QLineEdit*>(QStringLiteral("edtYear"))->text(), c.shownYear);
        }
        if (!c.shownEra.isNull()) {
            EXPECT_EQ(era->currentText(), c.shownEra);
        }
    }
}

// PM adds twelve hours to the value and takes them off again for the display: 11:59:59 PM is held
// as 23:59:59 while the hour field still reads 11.
TEST(TAmbrelExDateEdit, AfternoonAddsTwelveHoursAndIsShownAgain)
{
    QWidget form;
    auto* edit = new TAmbrelExDateEdit(&form);
    edit->SetLayoutStyle(6);
    edit->SetAmPmShown(true);
    auto* amPm = edit->findChild<QComboBox*>(QStringLiteral("cmbAmPm"));
    amPm->setCurrentIndex(1);
    edit->findChild<QLineEdit*>(QStringLiteral("edtHour"))->setText(QStringLiteral("11"));
    edit->findChild<QLineEdit*>(QStringLiteral("edtMinute"))->setText(QStringLiteral("59"));
    edit->findChild<QLineEdit*>(QStringLiteral("edtSecond"))->setText(QStringLiteral("59"));
    EXPECT_FALSE(edit->CheckEntry());
    EXPECT_EQ(edit->Value().time(), QTime(23, 59, 59));
    EXPECT_EQ(amPm->currentText(), QStringLiteral("PM"));
    EXPECT_EQ(edit->findChild<QLineEdit*>(QStringLiteral("edtHour"))->text(), QStringLiteral("11"));
}

// The control's own table decides both the list, where 西暦 stays first and the table's order
// follows, and the era a date is shown in. 2019/05/01 therefore stays in 平成, as year 2019 - 1989 +
// 1 = 31.
TEST(TAmbrelExDateEdit, OwnEraTableReplacesThePlatformEras)
{
    TAmbrelExDateEdit edit;
    edit.SetEraMode(true);
    TGengoArray own = {{QStringLiteral("平成"), QStringLiteral("H"), QDate(1989, 1, 8), 1989},
                       {QStringLiteral("昭和"), QStringLiteral("S"), QDate(1926, 12, 25), 1926}};
    edit.SetGengoTable(own);
    auto* era = edit.findChild<QComboBox*>(QStringLiteral("cmbEra"));
    QStringList items;
    for (int i = 0; i < era->count(); ++i)
        items << era->itemText(i);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(items, (QStringList{QStringLiteral("西暦"), QStringLiteral("平成"), QStringLiteral("昭和")}));
    edit.SetEraYearEntry(true);
    edit.SetValue(QDateTime(QDate(2019, 5, 1), QTime(0, 0)));
    EXPECT_EQ(era->currentText(), QStringLiteral("平成")); // no later era in its own table
    EXPECT_EQ(edit.findChild<QLineEdit*>(QStringLiteral("edtYear"))->text(), QStringLiteral("31"));
}

// Dates from 1873 on are the controls' to take: entered as 明治 years, they show the era
// and its year again and a second check takes them unchanged.
TEST(TAmbrelExDateEdit, MeijiDatesShowAndCheckAgainAsEntered)
{
    InitGengoTable();
    MessageRecorder messages;
    // 明治 1 is 1868, so year 6 is 1873, 32 is 1899 and 33 is 1900. 1899/12/30 must come through as
    // a real date and not as an empty value.
    struct Case { const char* name; QString eraYear; int month; int day; QDate date; QString shownEra; QString shownYear; };
    const Case cases[] = {
        {"the first day taken", QStringLiteral("6"), 1, 1, {1873, 1, 1}, QStringLiteral("明治"), QStringLiteral("6")},
        {"the calendar's day zero", QStringLiteral("32"), 12, 30, {1899, 12, 30}, QStringLiteral("明治"), QStringLiteral("32")},
        {"the last day of 1899", QStringLiteral("32"), 12, 31, {1899, 12, 31}, QStringLiteral("明治"), QStringLiteral("32")},
        {"the first day of 1900", QStringLiteral("33"), 1, 1, {1900, 1, 1}, QStringLiteral("明治"), QStringLiteral("33")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* edit = new TAmbrelExDateEdit(&form);
        ShowActive(&form);
        edit->SetLayoutStyle(3);
        edit->SetEraMode(true);
        edit->SetEraYearEntry(true);
        auto* era = edit->findChild<QComboBox*>(QStringLiteral("cmbEra"));
        auto* year = edit->findChild<QLineEdit*>(QStringLiteral("edtYear"));
        era->setCurrentIndex(era->findText(QStringLiteral("明治")));
        year->setText(c.eraYear);
        edit->findChild<QLineEdit*>(QStringLiteral("edtMonth"))->setText(QString::number(c.month));
        edit->findChild<QLineEdit*>(QStringLiteral("edtDay"))->setText(QString::number(c.day));

        // The second pass reads what the first wrote back into the fields. If the shown era and
        // year stood for another date, the value would change here.
        for (const char* pass : {"typed", "checked again"}) {
            SCOPED_TRACE(pass);
            EXPECT_FALSE(edit->CheckEntry());
            EXPECT_EQ(edit->ErrorCode(), 0);
            EXPECT_EQ(edit->Value(), QDateTime(c.date, QTime(0, 0)));
            EXPECT_EQ(era->currentText(), c.shownEra);
            EXPECT_EQ(year->text(), c.shownYear);
        }
        // Shown from a value as well.
        edit->SetValue(QDateTime(c.date, QTime(0, 0)));
        EXPECT_EQ(era->currentText(), c.shownEra);
        EXPECT_EQ(year->text(), c.shownYear);
        // The recorder is not cleared between cases, so a message in one case fails the later ones
        // as well.
        EXPECT_TRUE(messages.shown.empty());
    }
}
