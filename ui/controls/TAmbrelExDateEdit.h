#pragma once
// The composite date-and-time entry: an era combo box (era mode), fields for
// year, month, day, hour, minute and second with their unit labels, and a
// morning/afternoon combo box, by layout style 0-8. CheckEntry checks the fields
// and takes them as the value; a failure leaves its ErrorCode (blank fields 1-128
// combined, 256 before 1873, 2048 time out of range, 32768 era year from 2088),
// shows its message when ErrorMessage is on and focuses the field at fault.

#include <QDateTime>
#include <QWidget>

#include "ui/controls/DateEditEras.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TAmbrelExDateEdit : public QWidget
{
    Q_OBJECT
public:
    enum TErrorCode {
        ecAllBlank = 1, ecYearBlank = 2, ecMonthBlank = 4, ecDayBlank = 8, ecAmPmBlank = 16,
        ecHourBlank = 32, ecMinuteBlank = 64, ecSecondBlank = 128, ecBefore1873 = 256,
        ecTimeRange = 2048, ecEraYear2088 = 32768,
    };

    explicit TAmbrelExDateEdit(QWidget* parent = nullptr);

    // An invalid value is the empty value.
    QDateTime Value() const { return m_value; }
    void SetValue(const QDateTime& value);
    void Clear() { SetValue(QDateTime()); }
    QDateTime FirstValue() const { return m_firstValue; }
    void SetFirstValue(const QDateTime& value) { m_firstValue = value; }
    QDateTime LastValue() const { return m_lastValue; }
    void SetLastValue(const QDateTime& value) { m_lastValue = value; }
    bool BlankAllowed() const { return m_blankAllowed; }
    void SetBlankAllowed(bool on) { m_blankAllowed = on; }
    bool IsBlank() const { return m_blank; }
    bool EraMode() const { return m_eraMode; }
    // On: two-digit years with the era combo; off: four digits, no era-year entry.
    void SetEraMode(bool on);
    bool EraYearEntry() const { return m_eraYearEntry; }
    // Era years in the year field, the combo offering eras only (era mode only).
    void SetEraYearEntry(bool on);
    bool FourDigitYear() const { return m_fourDigitYear; }
    void SetFourDigitYear(bool on);
    bool AmPmShown() const { return m_amPmShown; }
    void SetAmPmShown(bool on);
    int LayoutStyle() const { return m_layoutStyle; }
    void SetLayoutStyle(int style);
    bool ErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(bool on) { m_errorMessage = on; }
    QString ErrorCaption() const { return m_errorCaption; }
    void SetErrorCaption(const QString& caption) { m_errorCaption = caption; }
    QColor FieldColor() const { return m_fieldColor; }
    void SetFieldColor(const QColor& color);
    int ErrorCode() const { return m_errorCode; }
    void SetGengoTable(const TGengoArray& table);

    // Checks the fields and takes them as the value; true when the check failed.
    bool CheckEntry();

private:
    enum Field { fEra, fYear, fMonth, fDay, fAmPm, fHour, fMinute, fSecond, fCount };
    bool shown(Field f) const;
    bool blank(Field f) const;
    QWidget* widgetOf(Field f) const;
    bool fail(int code, const QString& message, Field focus);
    void fillEraCombo();
    void relayout();
    void display();

    QDateTime m_value;
    QDateTime m_firstValue;
    QDateTime m_lastValue;
    bool m_blankAllowed = false;
    bool m_blank = true;
    bool m_eraMode = false;
    bool m_amPmShown = false;
    bool m_eraYearEntry = false;
    bool m_fourDigitYear = true;
    int m_layoutStyle = 0;
    bool m_errorMessage = true;
    QString m_errorCaption;
    QColor m_fieldColor;
    int m_errorCode = 0;
    DateEditEras m_eras;

    QComboBox* m_era;
    QComboBox* m_amPm;
    QLineEdit* m_fields[fCount] = {}; // year to second (era and morning/afternoon are combos)
    QLabel* m_units[fCount] = {};
};
