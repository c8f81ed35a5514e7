#include "ui/controls/DateEditEras.h"

#include <QStringList>

void DateEditEras::SetGengoTable(const TGengoArray& table)
{
    m_own = true;
    m_table = table;
}

TGengoArray DateEditEras::Table() const
{
    if (m_own && !m_table.empty())
        return m_table;
    return GengoTable().empty() ? BuiltInGengoTable() : GengoTable();
}

QStringList DateEditEras::Names() const
{
    const bool platform = !(m_own && !m_table.empty());
    QStringList names;
    for (const TGengoRec& row : Table()) {
        if (row.eraName.isEmpty() || (platform && names.size() == 7))
            break;
        names << row.eraName;
    }
    return names;
}

TWarekiRec DateEditEras::WarekiOf(const QDate& date) const
{
    TWarekiRec rec;
    const TGengoArray table = Table();
    DateToWareki(rec, date, table);
    // The controls take dates from 1873/01/01 (明治6年) on; the calendar's day zero
    // (1899/12/30) is no era boundary for them, so the dates before it keep their era and
    // show and check again as they were entered.
    if (!rec.eraName.isEmpty() || !date.isValid() || date.year() < kFirstYear)
        return rec;
    for (const TGengoRec& row : table) {
        if (row.eraName.isEmpty())
            break;
        if (date >= row.startDate) {
            rec.eraName = row.eraName;
            rec.eraLetter = row.eraLetter;
            rec.eraYear = static_cast<qint16>(date.year() - (row.startYear - 1));
            break;
        }
    }
    return rec;
}
