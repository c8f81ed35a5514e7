#pragma once
// The masked one-line date edit: year/month/day (display style 0) or month/day
// (style 3), four-digit years, or in fiscal-year mode two-digit era years with the
// last allowed date held within twelve months of the first. On entry the entry
// part (0 year, 1 month, 2 day) is selected.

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

    int m_displayStyle = 0;
    int m_entryPart = 0;
    QDate m_date;
    QDate m_firstDate;
    QDate m_lastDate;
    bool m_fiscalYearMode = false;
    DateEditEras m_eras;
};
