#include "linkage/THj19TextRows.h"

#include <gtest/gtest.h>

#include <QDir>

#include "platform/xml/tests/XmlTestUtil.h"

namespace {

struct Row { int group; QStringList texts; };

} // namespace

// Rows come back once, in the order they went in, text for text (empty, long and
// double-byte texts included), across the blocks the temporary file is written in.
TEST(THj19TextRows, RowsComeBackInOrder)
{
    const std::vector<Row> rows = {
        {4, {QStringLiteral("1"), QString(), QStringLiteral("建物附属設備")}},
        {4, {}},
        {5, {QString(70000, u'x'), QStringLiteral("ｼｬﾘｮｳ")}},
        {6, {QString(), QString()}},
    };
    THj19TextRows held;
    EXPECT_TRUE(held.IsEmpty());
    for (int round = 0; round < 20; ++round)
        for (const Row& r : rows)
            held.Append(r.group, r.texts);
    EXPECT_EQ(held.Count(), 80);
    int group = 0;
    QStringList texts;
    for (int round = 0; round < 20; ++round) {
        for (const Row& r : rows) {
            ASSERT_TRUE(held.Next(group, texts));
            EXPECT_EQ(group, r.group);
            EXPECT_EQ(texts, r.texts);
        }
    }
    EXPECT_FALSE(held.Next(group, texts));
}

// A temporary file that cannot grow (here a file-size limit, as a full disk) names the
// folder and the reason.
TEST(THj19TextRows, FailureNamesTheFolderAndTheReason)
{
    std::string error = "no error";
    WithFileSizeLimit(100000, [&] {
        try {
            THj19TextRows held;
            for (int i = 0; i < 20000; ++i)
                held.Append(4, {QStringLiteral("繰延資産%1").arg(i), QString(40, u' ')});
            int group = 0;
            QStringList texts;
            held.Next(group, texts);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(QString::fromStdString(error),
              QStringLiteral("一時フォルダ「%1」の作業ファイルを使えません。\rファイルの大きさが上限を超えました。")
                  .arg(QDir::tempPath()));
}
