#pragma once
// One asset row of the register (KS_SISAN joined with KAMOKUMST) as the value rules
// read it. A column the result set lacks is absent: reading it throws, so a data set
// without a column fails only when a row needs its value. TEIRITU250 and TEIRITU200
// read 0 when absent.

#include <array>
#include <bitset>
#include <stdexcept>

#include <QDate>
#include <QString>

enum class THj19Column {
    KNAME,
    MEISYOU,
    SYUTODATE,
    SYOUKIKANSTR,
    SYOUKIKANEND,
    TAIYOUYY,
    SYUTOKIN,
    MATUMISYOUKIN,
    SYOUKINKEI,
    KISOKIN,
    FUTUSYOUKIN,
    WARISYOUKIN,
    ZANKAHOSYOUGAKU,
    SYUTOKUKAGAKUCHOSEI,
    KAITEISYUTOKUKAGAKU,
    KAITEISYUTOKUKAGAKU_INPUT,
    SYOURITU,
    ISINPKAITEISYUTOKUKAGAKU,
    TEIRITU250,
    TEIRITU200,
};
constexpr int kHj19ColumnCount = static_cast<int>(THj19Column::TEIRITU200) + 1;

// Reading a column that the result set does not have.
class EHj19MissingColumn : public std::runtime_error
{
public:
    explicit EHj19MissingColumn(const QString& message);
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

class THj19Asset
{
public:
    static QString ColumnName(THj19Column c);

    // Every column absent until set. Integers and money (1/10000 yen; SYOURITU as a
    // rate of 1/10000) share one setter.
    void SetText(THj19Column c, const QString& value);
    void SetDate(THj19Column c, const QDate& value); // invalid: the empty date
    void SetNumber(THj19Column c, qint64 value);
    bool Has(THj19Column c) const { return m_present.test(index(c)); }

    QString Text(THj19Column c) const;
    QDate Date(THj19Column c) const;
    qint64 Number(THj19Column c) const;
    int Int(THj19Column c) const { return static_cast<int>(Number(c)); }
    // TEIRITU250 / TEIRITU200: 0 when the column is absent.
    int Flag(THj19Column c) const { return Has(c) ? Int(c) : 0; }

private:
    static size_t index(THj19Column c) { return static_cast<size_t>(c); }
    void need(THj19Column c) const;

    QString m_kname;
    QString m_meisyou;
    QDate m_syutodate;
    std::array<qint64, kHj19ColumnCount> m_numbers{};
    std::bitset<kHj19ColumnCount> m_present;
};
