#pragma once
// The masked one-line date edit: year/month/day (display style 0) or month/day
// (style 3), four-digit years, or in fiscal-year mode two-digit era years with the
// last allowed date held within twelve months of the first. On entry the entry
// part (0 year, 1 month, 2 day) is selected. Enter or leaving the edit takes the typed
// text as the date (CheckEntry).

#include <QDate>
#include <QLineEdit>

#include "ui/controls/DateEditEras.h"

class TAmbrelDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TAmbrelDateEdit(QWidget* parent = nullptr);

    // Only 0 (year/month/day) and 3 (month/day) are taken; other styles keep the previous one.
    int DisplayStyle() const { return m_displayStyle; }
    void SetDisplayStyle(int style);
    int EntryPart() const { return m_entryPart; }
    void SetEntryPart(int part);
    QDate FirstDate() const { return m_firstDate; }
    void SetFirstDate(const QDate& date); // also the current date
    QDate LastDate() const { return m_lastDate; }
    void SetLastDate(const QDate& date);
    bool FiscalYearMode() const { return m_fiscalYearMode; }
    void SetFiscalYearMode(bool on);
    void SetGengoTable(const TGengoArray& table);

    QDate Date() const { return m_date; }
    // Takes the text, read at the mask's field positions, as the date, held within the
    // first and last allowed dates; true when it failed, leaving ErrorCode (the composite
    // date edit's codes: 1 all blank, 2 year, 4 month, 8 day blank (combined), 256 before
    // 1873, 32768 an era year from 2088; 0 for a date that does not exist). A failure
    // keeps the date and the typed text.
    bool CheckEntry();
    int ErrorCode() const { return m_errorCode; }
    // The mask as the suite writes it ("0000/99/99;1; ": 0 a digit, 9 an optional digit).
    QString EditMask() const;
    int TextLength() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void applyMask();
    void limitLastDate();
    void selectEntryPart();
    QString dateText() const;
    struct Span { int start; int length; };
    Span fieldSpan(int part) const; // start -1 when the style has no such field
    bool fail(int code);

    int m_displayStyle = 0;
    int m_entryPart = 0;
    QDate m_date;
    QDate m_firstDate;
    QDate m_lastDate;
    bool m_fiscalYearMode = false;
    int m_errorCode = 0;
    DateEditEras m_eras;
};
