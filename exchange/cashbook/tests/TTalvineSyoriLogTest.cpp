/*
 * Pins down how a processing log is reduced to one result number and how it is written out as
 * text. The first test runs a table of small logs through SyoriLogResult. The second builds one
 * log and compares the bytes of SyoriLogFileText with CP932 text, once in a comma form and once in
 * a tab form.
 */
#include <gtest/gtest.h>

#include "exchange/cashbook/TTalvineSyoriLog.h"
#include "platform/text/Cp932.h"

namespace {

using Entry = TTalvineSyoriInfo;

struct ResultCase
{
    const char* name;
    TTalvineSyoriLog log;
    qint32 expected;
};

TEST(SyoriLogResult, FirstErrorOrSuccessDecides)
{
    // Each entry lists its kind before its number: 1 is information, 2 a warning, 3 an error. The
    // first error or success gives the result; with neither, the last entry's number does.
    const ResultCase cases[] = {
        {"empty log", {}, 0},
        {"success alone", {{{}, 1, 1, "ok"}}, 1},
        {"error before success", {{{}, 3, -106, "a"}, {{}, 1, 1, "ok"}}, -106},
        {"success before a later error", {{{}, 1, 1, "ok"}, {{}, 3, -100, "b"}}, 1},
        {"warnings only: the last one", {{{}, 2, 11, "w"}, {{}, 2, 201, "w"}}, 201},
        {"warning then error then error", {{{}, 2, 101, "w"}, {{}, 3, -103, "e"}, {{}, 3, -100, "e"}}, -103},
        {"a negative number without the error kind does not stop", {{{}, 2, -5, "w"}, {{}, 1, 7, "i"}}, 7},
        {"an information entry numbered 1 stops", {{{}, 1, 1, "ok"}, {{}, 2, 201, "w"}}, 1},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyoriLogResult(c.log), c.expected);
    }
}

TEST(SyoriLogFileText, CsvKeepsValuesUnescapedTxtBlanksTabs)
{
    // The last entry's kind 0 has no label, so its first value comes out empty, and its message
    // holds a tab to show what each form does with one.
    const TTalvineSyoriLog log = {
        {{}, 1, 1, QStringLiteral("取り込み処理が成功しました。")},
        {{}, 3, -100, QStringLiteral("it's, \"quoted\"")},
        {{}, 0, 0, QStringLiteral("a\tb")},
    };
    const QByteArray csv = Cp932::FromUnicode(QStringLiteral("'情報','1','取り込み処理が成功しました。',\r\n\r\n"
                                                             "'エラー','-100','it's, \"quoted\"',\r\n\r\n"
                                                             "'','0','a\tb',\r\n\r\n"));
    EXPECT_EQ(SyoriLogFileText(log, QLatin1Char(','), QStringLiteral("'")), csv);
    const QByteArray txt = Cp932::FromUnicode(QStringLiteral("情報\t1\t取り込み処理が成功しました。\t\r\n\r\n"
                                                             "エラー\t-100\tit's, \"quoted\"\t\r\n\r\n"
                                                             "\t0\ta b\t\r\n\r\n"));
    EXPECT_EQ(SyoriLogFileText(log, QLatin1Char('\t'), QString()), txt);
}

} // namespace
