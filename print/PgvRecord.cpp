/*
 * Normalises a line once, when the record is built, and then serves its fields by index, with
 * defaults for what is absent.
 */
#include "print/PgvRecord.h"

namespace {

const QString& emptyField()
{
    // Text returns a reference, so the empty field has to outlive the call.
    static const QString empty;
    return empty;
}

} // namespace

PgvRecord::PgvRecord(const QString& line)
{
    split(line.endsWith(QLatin1Char(';')) ? line : line + QLatin1Char(';'));
}

PgvRecord PgvRecord::FromCellLine(const QString& line)
{
    PgvRecord r;
    // "T;5" becomes "T;5;0;", which splits into T, 5, 0 and a last empty field.
    r.split(line.endsWith(QLatin1Char(';')) ? line : line + QStringLiteral(";0;"));
    return r;
}

void PgvRecord::split(QString line)
{
    line.remove(QLatin1Char('"'));
    m_line = line;
    m_fields = line.split(QLatin1Char(';'));
}

const QString& PgvRecord::Text(int index) const
{
    return index >= 0 && index < m_fields.size() ? m_fields.at(index) : emptyField();
}

int PgvRecord::Int(int index, int def) const
{
    return PgvInt(Text(index), def);
}

int PgvInt(const QString& field, int def)
{
    bool ok = false;
    const int v = field.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}
