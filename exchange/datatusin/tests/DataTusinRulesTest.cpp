// The receive's decisions that need no server: which combined-data kinds may replace
// each other, what the receive leaves as the restored data set's combined-data
// settings, the comparison report, and the relay time as the grid shows it.

#include <gtest/gtest.h>

#include <optional>

#include "core/DateText.h"
#include "core/TDataInfomation.h"
#include "exchange/datatusin/DataTusinRules.h"

namespace {

// The table covers all sixteen pairs of the kinds 0 (normal), 1 (combined), 2 (combined with
// branches) and 10 (distributed). Only open data of kind 1 or 2 refuse, and only a kind other than
// their own; open data of kind 0 or 10 accept whatever comes.
TEST(CombinedKindRefusal, OnlyCombinedDataInsistOnTheirOwnKind)
{
    struct Case { int open, received; const char* warning; };
    const Case cases[] = {
        {1, 0, "現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。"},
        {1, 2, "現在の処理データは、合算データですが、受信したデータは、合算本支店データなので、復元出来ません。"},
        {1, 10, "現在の処理データは、合算データですが、受信したデータは、分散データなので、復元出来ません。"},
        {2, 0, "現在の処理データは、合算本支店データですが、受信したデータは、通常データなので、復元出来ません。"},
        {2, 1, "現在の処理データは、合算本支店データですが、受信したデータは、合算データなので、復元出来ません。"},
        {2, 10, "現在の処理データは、合算本支店データですが、受信したデータは、分散データなので、復元出来ません。"},
        {1, 1, ""}, {2, 2, ""},
        {0, 0, ""}, {0, 1, ""}, {0, 2, ""}, {0, 10, ""},
        {10, 0, ""}, {10, 1, ""}, {10, 2, ""}, {10, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << ", received " << c.received);
        // An empty text means the receive may go on; otherwise the return value is itself the
        // message for the operator.
        EXPECT_EQ(CombinedKindRefusal(c.open, c.received), QString::fromUtf8(c.warning));
    }
}

// Decides what is written after a restore from the settings read before it and those that came
// with the received data.
TEST(CombinedDataToWrite, CarryOverByKindBeforeReceivedKindAndConnectionMode)
{
    const TCombinedTexts zeros{QStringLiteral("0"), QStringLiteral("0")};
    // The pair stays text rather than numbers, so that "" (nothing read) remains distinct from "0"
    // (normal data).
    auto texts = [](const char* kind, const char* count) {
        return TCombinedTexts{QString::fromUtf8(kind), QString::fromUtf8(count)};
    };
    struct Case
    {
        const char* name;
        int connectMode, runMode;
        TCombinedTexts before, restored;
        // No value means the restored settings stay as they came; that differs from zeros, which
        // are written over them.
        std::optional<TCombinedTexts> written;
    };
    // Connection modes 1 and 2 give zeros whatever was read. In mode 0 the kind before the restore
    // decides: 1, 2 and 10 go back with their count, so 1/3 before and 0/0 restored writes 1/3.
    // Kind 0 writes only when a distributed child arrived: 10/2 becomes 0/0, while 1/3 is left
    // alone.
    const Case cases[] = {
        {"normal data receiving normal data", 0, 0, texts("0", "0"), texts("0", "0"), std::nullopt},
        {"normal data receiving combined data keeps what came", 0, 0, texts("0", "0"), texts("1", "3"), std::nullopt},
        {"normal data receiving a distributed child", 0, 0, texts("0", "0"), texts("10", "2"), zeros},
        {"combined data writes its texts back", 0, 0, texts("1", "3"), texts("0", "0"), texts("1", "3")},
        {"combined with branches writes back", 0, 0, texts("2", "4"), texts("10", "1"), texts("2", "4")},
        {"a distributed child writes back", 0, 0, texts("10", "1"), texts("0", "0"), texts("10", "1")},
        {"an unread kind changes nothing", 0, 0, texts("", ""), texts("10", "2"), std::nullopt},
        {"another kind changes nothing", 0, 0, texts("5", "1"), texts("10", "2"), std::nullopt},
        {"run mode 3 changes nothing", 0, 3, texts("1", "3"), texts("0", "0"), std::nullopt},
        {"client-server: always zeros", 1, 0, texts("1", "3"), texts("2", "4"), zeros},
        {"client-server with nothing read", 1, 0, texts("", ""), texts("", ""), zeros},
        {"server-based: always zeros", 2, 0, texts("10", "1"), texts("1", "2"), zeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CombinedDataToWrite(c.connectMode, c.runMode, c.before, c.restored), c.written);
    }
}

// Sets just the four fields that the report tests vary; the days stay text, since they are
// compared as written.
TDataInfomationRec info(const char* name, const char* kishu, const char* kimatu, int total)
{
    TDataInfomationRec r;
    r.SHOUGOU = QString::fromUtf8(name);
    r.KISHU = QString::fromUtf8(kishu);
    r.KIMATU = QString::fromUtf8(kimatu);
    r.TOTALSIWAKE = total;
    return r;
}

// All four compared values differ here, so the full report appears: name, first day, last day,
// journal count, each as a heading, the source line, the target line and an empty line, sixteen in
// all.
TEST(VerifyReportLines, GroupsInOrderEachEndingWithAnEmptyLine)
{
    const TDataInfomationRec source = info("株式会社髙橋商店", "2019/04/01", "2020/03/31", 1234);
    const TDataInfomationRec target = info("髙橋商店", "2018/04/01", "2019/03/31", 1234567);
    const QStringList expected = {
        QStringLiteral("会社名に違いがありました。"),
        QStringLiteral("　【復元元】：株式会社髙橋商店"),
        QStringLiteral("　【復元先】：髙橋商店"),
        QString(),
        QStringLiteral("期首に違いがありました。"),
        QStringLiteral("　【復元元】：2019/04/01"),
        QStringLiteral("　【復元先】：2018/04/01"),
        QString(),
        QStringLiteral("期末に違いがありました。"),
        QStringLiteral("　【復元元】：2020/03/31"),
        QStringLiteral("　【復元先】：2019/03/31"),
        QString(),
        QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
        QStringLiteral("　【復元元】：1,234 件"),
        QStringLiteral("　【復元先】：1,234,567 件"),
        QString(),
    };
    // The first argument becomes the word inside the bracketed labels, and the last one chooses
    // the era form of the dates.
    EXPECT_EQ(VerifyReportLines(QStringLiteral("復元"), source, target, false), expected);
}

TEST(VerifyReportLines, OnlyWhatDiffers)
{
    const TDataInfomationRec same = info("株式会社髙橋商店", "2019/04/01", "2020/03/31", 50);
    struct Case { const char* name; TDataInfomationRec source; QStringList heads; };
    // Each source departs from the common target in at most one field. The count matters in one
    // direction only: against 50, a source of 51 is silent and 49 is reported. Days are compared
    // as text, so 2019/4/1 differs from 2019/04/01.
    const Case cases[] = {
        {"nothing differs", same, {}},
        {"a larger journal count is no difference", info("株式会社髙橋商店", "2019/04/01", "2020/03/31", 51), {}},
        {"a smaller count alone is reported", info("株式会社髙橋商店", "2019/04/01", "2020/03/31", 49),
         {QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。")}},
        {"the same day written otherwise differs", info("株式会社髙橋商店", "2019/4/1", "2020/03/31", 50),
         {QStringLiteral("期首に違いがありました。")}},
        {"only the last day", info("株式会社髙橋商店", "2019/04/01", "2020/03/30", 50),
         {QStringLiteral("期末に違いがありました。")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = VerifyReportLines(QStringLiteral("復元"), c.source, same, false);
        QStringList heads;
        // Groups are four lines long, so the headings sit at 0, 4, 8 and so on.
        for (qsizetype i = 0; i < lines.size(); i += 4)
            heads << lines[i];
        EXPECT_EQ(heads, c.heads);
        // The loop above looks at headings only; the total shows that no group is short or has
        // extra lines.
        EXPECT_EQ(lines.size(), c.heads.size() * 4);
    }
}

// The two first days lie on either side of the era change of 1 May 2019, so each needs its own
// era.
TEST(VerifyReportLines, DatesInEraFormWhenTheOperatorAsksForIt)
{
    const TDataInfomationRec source = info("A", "2019/05/01", "2020/03/31", 0);
    const TDataInfomationRec target = info("A", "2019/04/01", "2020/03/31", 0);
    const QStringList lines = VerifyReportLines(QStringLiteral("復元"), source, target, true);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("　【復元元】：") + fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, QDate(2019, 5, 1)));
    EXPECT_EQ(lines[2], QStringLiteral("　【復元先】：") + fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, QDate(2019, 4, 1)));
    // The label takes seven characters, from the ideographic space to the colon, so mid(7) is the
    // date alone. This proves that the era form really differs from the Western one.
    EXPECT_NE(lines[1].mid(7), QStringLiteral("2019/05/01"));
}

TEST(IsUnreadableDataInfo, OnlyWhenNameAndBothDaysAreEmpty)
{
    // The journal count is not looked at: 5 entries without a name or days are still unreadable,
    // while any one of the three texts makes the record readable.
    EXPECT_TRUE(IsUnreadableDataInfo(info("", "", "", 5)));
    EXPECT_FALSE(IsUnreadableDataInfo(info("A", "", "", 0)));
    EXPECT_FALSE(IsUnreadableDataInfo(info("", "2019/04/01", "", 0)));
    EXPECT_FALSE(IsUnreadableDataInfo(info("", "", "2020/03/31", 0)));
}

// The stamp is year, month, day, hour and minute without separators. The era setting changes the
// date part only; 1007 becomes 10:07 in both forms.
TEST(RelayStampText, WesternAndEraForms)
{
    EXPECT_EQ(RelayStampText(QStringLiteral("202005011007"), false), QStringLiteral("2020/05/01 10:07"));
    EXPECT_EQ(RelayStampText(QStringLiteral("202005011007"), true),
              fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, QDate(2020, 5, 1)) + QStringLiteral(" 10:07"));
}

} // namespace
