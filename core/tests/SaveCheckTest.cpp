// The save dialog with the system drive's root check, and the comma-split message.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

class MessageTest : public testing::Test
{
protected:
    MessageRecorder messages;
    // This refers to the recorder's own list, so it must be declared after messages, which has to
    // exist first. Each entry holds the text and the dialog type.
    std::vector<std::pair<QString, TMsgDlgType>>& shown = messages.shown;
};

using CheckSaveFilePath = MessageTest;
using ShowSplitMessage = MessageTest;

// "1\r2\r...\rn" or "1,2,...,n".
QString numbers(int n, QChar separator)
{
    QStringList items;
    for (int i = 1; i <= n; ++i)
        items << QString::number(i);
    // Separators stand only between items, so numbers(51, ...) has 51 items and 50 separators.
    return items.join(separator);
}

} // namespace

TEST_F(CheckSaveFilePath, DialogOutcome)
{
    struct Case
    {
        const char* name;
        QString initial;
        bool accept;     // what the operator does in the dialog
        QString chosen;  // the path the dialog holds when it closes
        bool result;
        QString file;
    };
    const Case cases[] = {
        {"chosen file returned", "/home/op/old.xml", true, "/home/op/data/new.xml", true, "/home/op/data/new.xml"},
        {"cancel keeps the file", "/home/op/old.xml", false, "/home/op/data/new.xml", false, "/home/op/old.xml"},
        {"empty start, cancelled", "", false, "", false, ""},
        // No user-account control on this host: the root is taken without a question.
        {"root of the system drive accepted", "", true, "/new.xml", true, "/new.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives for the whole test, so messages of an earlier case must be cleared
        // before the next one is counted.
        shown.clear();
        int runs = 0;
        QString seen;
        const SaveDialogFn dialog = [&](QString& file) {
            ++runs;
            seen = file;
            // The path is overwritten even when the operator cancels. That way the cancel case
            // shows that fnCheckSaveFilePath keeps the caller's path whatever the dialog left
            // behind: old.xml stays although the dialog held new.xml.
            file = c.chosen;
            return c.accept;
        };
        QString file = c.initial;
        EXPECT_EQ(fnCheckSaveFilePath(dialog, file), c.result);
        EXPECT_EQ(file, c.file);
        // One run also covers the root case: the path there is accepted at once and the dialog is
        // not opened again.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen, c.initial); // the dialog starts from the caller's file
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(CheckSaveFilePath, NoDialogChoosesNothing)
{
    QString file = QStringLiteral("/home/op/old.xml");
    // A default-constructed dialog function counts as a cancel: the result is false and the path
    // stays as it was.
    EXPECT_FALSE(fnCheckSaveFilePath(SaveDialogFn(), file));
    EXPECT_EQ(file, QStringLiteral("/home/op/old.xml"));
}

TEST_F(ShowSplitMessage, CommasBecomeLineBreaks)
{
    struct Case
    {
        const char* name;
        QString text;
        QString shownText;
    };
    // Each comma becomes a carriage return, without a line feed. Empty items count as lines: the
    // four commas of ",A,,B," give five lines, three of them empty. At most 51 lines are shown, so
    // of the numbers 1 to 60 the last nine are dropped without any notice in the text.
    const Case cases[] = {
        {"no comma", "データがありません。", "データがありません。"},
        {"three items", "A,B,C", "A\rB\rC"},
        {"empty items keep their lines", ",A,,B,", "\rA\r\rB\r"},
        {"double-byte text", "会社データ,期間：令和6年", "会社データ\r期間：令和6年"},
        {"blanks kept", " A , B ", " A \r B "},
        {"full-width comma is no separator", "A，B", "A，B"},
        {"51 lines all shown", numbers(51, u','), numbers(51, u'\r')},
        {"52nd line and beyond dropped", numbers(60, u','), numbers(51, u'\r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        fnShowSplitMessage(c.text, TMsgDlgType::mtInformation);
        // The whole text goes out as one message, however many lines it has.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, c.shownText);
    }
}

TEST_F(ShowSplitMessage, KeepsTheDialogType)
{
    for (const TMsgDlgType type : {TMsgDlgType::mtWarning, TMsgDlgType::mtError, TMsgDlgType::mtInformation,
                                   TMsgDlgType::mtConfirmation}) {
        shown.clear();
        fnShowSplitMessage(QStringLiteral("A,B"), type);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].second, type);
    }
}
