#pragma once
// The rows of one depreciation group until the document is written. A row is held
// as one string, every text preceded by its length, so that a register of a hundred
// thousand assets costs one small allocation per row rather than one per text.

#include <vector>

#include <QString>
#include <QStringList>

class THj19TextRows
{
public:
    void Clear() { m_rows.clear(); }
    // Texts longer than 65535 characters are refused (std::length_error).
    void Append(const QStringList& texts);
    qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    QStringList Row(qsizetype index) const;

private:
    std::vector<QString> m_rows;
};
