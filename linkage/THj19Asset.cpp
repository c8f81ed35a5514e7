/*
 * Holds one asset row in memory: setters store a value and mark its column as present, and getters
 * check that mark first and throw when it is missing. All numeric columns share one array indexed
 * by the enum, while the two texts and the date have fields of their own.
 */
#include "linkage/THj19Asset.h"

#include <array>

namespace {

// Indexed by the enum's value, so the names must stand in the enumerators' order; a swap would
// make ColumnName return another column's name.
const std::array<const char*, kHj19ColumnCount> kNames = {"KNAME", "MEISYOU", "SYUTODATE", "SYOUKIKANSTR",
    "SYOUKIKANEND", "TAIYOUYY", "SYUTOKIN", "MATUMISYOUKIN", "SYOUKINKEI", "KISOKIN", "FUTUSYOUKIN",
    "WARISYOUKIN", "ZANKAHOSYOUGAKU", "SYUTOKUKAGAKUCHOSEI", "KAITEISYUTOKUKAGAKU",
    "KAITEISYUTOKUKAGAKU_INPUT", "SYOURITU", "ISINPKAITEISYUTOKUKAGAKU", "TEIRITU250", "TEIRITU200"};

} // namespace

EHj19MissingColumn::EHj19MissingColumn(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString THj19Asset::ColumnName(THj19Column c)
{
    return QString::fromLatin1(kNames[index(c)]);
}

// Any column but KNAME lands in m_meisyou, so pass only the two text columns.
void THj19Asset::SetText(THj19Column c, const QString& value)
{
    (c == THj19Column::KNAME ? m_kname : m_meisyou) = value;
    m_present.set(index(c));
}

void THj19Asset::SetDate(THj19Column c, const QDate& value)
{
    m_syutodate = value;
    m_present.set(index(c));
}

void THj19Asset::SetNumber(THj19Column c, qint64 value)
{
    m_numbers[index(c)] = value;
    m_present.set(index(c));
}

QString THj19Asset::Text(THj19Column c) const
{
    need(c);
    return c == THj19Column::KNAME ? m_kname : m_meisyou;
}

QDate THj19Asset::Date(THj19Column c) const
{
    need(c);
    return m_syutodate;
}

qint64 THj19Asset::Number(THj19Column c) const
{
    need(c);
    return m_numbers[index(c)];
}

void THj19Asset::need(THj19Column c) const
{
    // The wording of the database components the suite was written against.
    if (!Has(c))
        throw EHj19MissingColumn(QStringLiteral("Field '%1' not found").arg(ColumnName(c)));
}
