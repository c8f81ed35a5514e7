// The engine's small routines: record items, numbers, the documents folder, the chart
// holder's absence.
#include <gtest/gtest.h>

#include <QDir>

#include "PrintTestSupport.h"
#include "print/ChartHolder.h"
#include "print/PgvFunctions.h"
#include "print/RecordingPageCanvas.h"

namespace {

struct ItemCase
{
    const char* name;
    int n;
    QString item;
};

TEST(GetNthItem, FiveFieldFormRecord)
{
    // The blanks around the file name belong to the item and are trimmed off. The final semicolon
    // opens an empty item 5, after the 200 in item 4.
    const QString line = QStringLiteral("FORM; /forms/head.pgf ;TRUE;100;200;");
    const ItemCase cases[] = {
        {"keyword", 0, QStringLiteral("FORM")},
        {"trimmed file", 1, QStringLiteral("/forms/head.pgf")},
        {"fifth field", 4, QStringLiteral("200")},
        {"empty item after the last separator", 5, QString()},
        {"beyond the items", 9, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetNthItem(line, QLatin1Char(';'), c.n), c.item);
    }
}

TEST(SplitItems, CommentsAndLastIndex)
{
    QStringList items;
    // The result is the highest index and not the number of items, so four items give 3.
    // Separators behind "//" do not count.
    EXPECT_EQ(SplitItems(QStringLiteral("LINE;1;2;3//a comment;with;separators"), QLatin1Char(';'), items, 100), 3);
    EXPECT_EQ(items, (QStringList{"LINE", "1", "2", "3"}));

    EXPECT_EQ(SplitItems(QStringLiteral(";a;"), QLatin1Char(';'), items, 100), 2);
    EXPECT_EQ(items, (QStringList{"", "a", ""}));

    // A result of 0 can mean one item or none. Only the list tells the two apart.
    EXPECT_EQ(SplitItems(QStringLiteral("//only a comment"), QLatin1Char(';'), items, 100), 0);
    EXPECT_TRUE(items.isEmpty());

    // Items past the highest index are not stored; the result still counts them.
    EXPECT_EQ(SplitItems(QStringLiteral("a\"b\"c\"d"), QLatin1Char('"'), items, 1), 3);
    EXPECT_EQ(items, (QStringList{"a", "b"}));
}

TEST(StrToFloatZero, NumbersAndOthers)
{
    // A number followed by a letter counts as no number at all, so "12a" gives 0 and not 12.
    const std::pair<const char*, double> cases[] = {
        {"12.5", 12.5}, {"-3", -3.0}, {"", 0.0}, {"12a", 0.0}, {"abc", 0.0},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(StrToFloatZero(QLatin1String(text)), value);
    }
}

TEST(GetSpecialFolderPath, DocumentsOnly)
{
    EXPECT_EQ(GetSpecialFolderPath(5), TestDocumentsFolder());
    // A folder number that is not served gives an empty path, which callers have to expect.
    EXPECT_EQ(GetSpecialFolderPath(0x1C), QString());
}

TEST(ChartHolder, NoneInstalledDrawsNothing)
{
    RecordingPageCanvas canvas(96, false);
    EXPECT_FALSE(DrawChartTo(canvas, QRect(0, 0, 100, 100), 1));
    EXPECT_FALSE(SaveChartAsMetafile(QDir::temp().filePath(QStringLiteral("CHART.WMF"))));
    // The canvas records what is drawn on it, so an empty list shows that nothing was drawn before
    // false was returned.
    EXPECT_TRUE(canvas.Calls().isEmpty());
}

} // namespace
