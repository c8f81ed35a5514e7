#pragma once
// One record line of a print data or form file, normalised and split into fields:
// a ";" is appended when the line does not end with one, every double quote is
// deleted, and the line is split at each ";". A field beyond the end reads as empty.

#include <QString>
#include <QStringList>

class PgvRecord
{
public:
    PgvRecord() = default;
    explicit PgvRecord(const QString& line);
    // The cell loader's form: a line not ending with ";" gets ";0;" appended.
    static PgvRecord FromCellLine(const QString& line);

    const QString& Keyword() const { return Text(0); }
    const QString& Text(int index) const;
    // An empty field or one that is not a decimal number reads as def.
    int Int(int index, int def = 0) const;
    int Count() const { return static_cast<int>(m_fields.size()); }
    // The normalised line, as the page interpreter keeps it.
    const QString& Line() const { return m_line; }

private:
    void split(QString line);

    QString m_line;
    QStringList m_fields;
};

// Integer value of a field: decimal with an optional sign, else def.
int PgvInt(const QString& field, int def = 0);
