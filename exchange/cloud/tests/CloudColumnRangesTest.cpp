// What the cloud's columns hold, read from a template as the cloud declares its tables:
// the bounds of INT, DECIMAL(p,s) and VARCHAR(n), values rounded as the cloud rounds them.

#include <gtest/gtest.h>

#include "exchange/cloud/CloudColumnRanges.h"

namespace {

// REC is declared twice with different types, INT in SIWAKE and DECIMAL(5,2) in HOJOMST, so a
// lookup that ignored the table would apply a wrong bound to one of them. The closing lines differ
// too, with and without table options.
const QStringList kTemplate = {
    QStringLiteral("CREATE TABLE `SIWAKE` ("),
    QStringLiteral("  `REC` INT NULL,"),
    QStringLiteral("  `KINGAKU` DECIMAL(16,4) NULL,"),
    QStringLiteral("  `TEKTEXT` VARCHAR(4) NULL,"),
    QStringLiteral("  `HIZUKE` DATETIME NULL,"),
    QStringLiteral("  `RATE` DOUBLE NULL"),
    QStringLiteral(") ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_unicode_ci;"),
    QStringLiteral("CREATE TABLE `HOJOMST` ("),
    QStringLiteral("  `REC` DECIMAL(5,2) NULL"),
    QStringLiteral(");"),
};

TEST(CloudColumnRanges, ValuesAtAndBeyondTheBoundsOfEachColumn)
{
    const CloudColumnRanges ranges(kTemplate);
    struct Case { const char* table; const char* column; QString value; bool fits; };
    // DECIMAL(16,4) leaves 16 - 4 = 12 digits before the point. 999999999999.99995 rounds up to a
    // thirteenth digit and is refused, while 999999999999.99994 rounds down to 999999999999.9999
    // and fits. In the same way 999.995 becomes 1000.00, too wide for DECIMAL(5,2). VARCHAR(4)
    // counts characters, not bytes: four kanji fit, although they take twelve bytes in UTF-8. Text
    // that is no number, such as 12abc, does not fit an INT.
    const Case cases[] = {
        {"SIWAKE", "KINGAKU", QStringLiteral("999999999999.9999"), true},
        {"SIWAKE", "KINGAKU", QStringLiteral("-999999999999.9999"), true},
        {"SIWAKE", "KINGAKU", QStringLiteral("0.0001"), true},
        {"SIWAKE", "KINGAKU", QStringLiteral("0"), true},
        {"SIWAKE", "KINGAKU", QStringLiteral("1000000000000"), false},
        {"SIWAKE", "KINGAKU", QStringLiteral("-1000000000000"), false},
        {"SIWAKE", "KINGAKU", QStringLiteral("922337203685477.5807"), false},     // Firebird's largest NUMERIC(16,4)
        {"SIWAKE", "KINGAKU", QStringLiteral("-922337203685477.5808"), false},
        {"SIWAKE", "KINGAKU", QStringLiteral("999999999999.99995"), false},      // rounds to 10^12
        {"SIWAKE", "KINGAKU", QStringLiteral("999999999999.99994"), true},
        {"SIWAKE", "KINGAKU", QStringLiteral("1e+12"), false},
        {"SIWAKE", "KINGAKU", QStringLiteral("9.5e+11"), true},
        {"SIWAKE", "REC", QStringLiteral("2147483647"), true},
        {"SIWAKE", "REC", QStringLiteral("2147483648"), false},
        {"SIWAKE", "REC", QStringLiteral("-2147483648"), true},
        {"SIWAKE", "REC", QStringLiteral("-2147483649"), false},
        {"SIWAKE", "REC", QStringLiteral("2147483646.5"), true},                 // rounds to 2147483647
        {"SIWAKE", "REC", QStringLiteral("2147483647.5"), false},                // rounds to 2147483648
        {"SIWAKE", "REC", QStringLiteral("12abc"), false},
        {"SIWAKE", "TEKTEXT", QStringLiteral("ｶｶｶｶ"), true},
        {"SIWAKE", "TEKTEXT", QStringLiteral("表示表示"), true},
        {"SIWAKE", "TEKTEXT", QStringLiteral("ｶｶｶｶｶ"), false},
        {"SIWAKE", "TEKTEXT", QStringLiteral("abcd   "), true},                    // trailing blanks are dropped
        {"SIWAKE", "TEKTEXT", QStringLiteral(" abcd"), false},
        {"HOJOMST", "REC", QStringLiteral("999.99"), true},                      // a table's own declaration
        {"HOJOMST", "REC", QStringLiteral("999.995"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " " + c.value.toStdString());
        const CloudColumnRanges::Column* column = ranges.Find(QLatin1String(c.table), QLatin1String(c.column));
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(CloudColumnRanges::Fits(*column, c.value), c.fits);
    }
    // The declaration is kept as the template writes it; the dump's refusal message shows this
    // form behind the column name.
    EXPECT_EQ(ranges.Find(QStringLiteral("SIWAKE"), QStringLiteral("KINGAKU"))->text, QStringLiteral("DECIMAL(16,4)"));
    // Columns the template bounds in no way the dump's values could pass.
    EXPECT_EQ(ranges.Find(QStringLiteral("SIWAKE"), QStringLiteral("HIZUKE")), nullptr);
    // A null result tells the caller that there is no bound to check, so it must be tested before
    // Fits is called.
    EXPECT_EQ(ranges.Find(QStringLiteral("SIWAKE"), QStringLiteral("RATE")), nullptr);
    // HOJOMST has no KINGAKU; the column of that name in SIWAKE must not be found in its place.
    EXPECT_EQ(ranges.Find(QStringLiteral("HOJOMST"), QStringLiteral("KINGAKU")), nullptr);
}

} // namespace
