#pragma once
// The eras a date-entry control shows: its own copy of an era table when one was
// handed to it and is not empty, otherwise the platform calendar's eras, for which
// the process's era table stands in (the built-in rows until it is loaded).

#include "core/Gengo.h"

class DateEditEras
{
public:
    // Copies the rows; the control's own table is in use from now on.
    void SetGengoTable(const TGengoArray& table);
    // The table in force, newest era first.
    TGengoArray Table() const;
    // Era names up to the first empty one (at most seven from the platform).
    QStringList Names() const;
    // Era name, letter and year of the date; a date before 1873 has no era.
    TWarekiRec WarekiOf(const QDate& date) const;
    static constexpr int kFirstYear = 1873; // the first year the controls take

private:
    bool m_own = false;
    TGengoArray m_table;
};
