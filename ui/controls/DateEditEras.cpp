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
    DateToWareki(rec, date, Table());
    return rec;
}
