#include "linkage/THj19TextRows.h"

#include <stdexcept>

void THj19TextRows::Append(const QStringList& texts)
{
    qsizetype size = texts.size();
    for (const QString& t : texts)
        size += t.size();
    QString row;
    row.reserve(size);
    for (const QString& t : texts) {
        if (t.size() > 0xFFFF)
            throw std::length_error("a record text is too long");
        row += QChar(static_cast<char16_t>(t.size()));
        row += t;
    }
    m_rows.push_back(std::move(row));
}

QStringList THj19TextRows::Row(qsizetype index) const
{
    const QString& row = m_rows.at(static_cast<size_t>(index));
    QStringList texts;
    for (qsizetype pos = 0; pos < row.size();) {
        const qsizetype length = row.at(pos).unicode();
        texts << row.mid(pos + 1, length);
        pos += 1 + length;
    }
    return texts;
}
