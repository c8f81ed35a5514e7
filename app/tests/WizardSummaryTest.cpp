// The summary page's text, written out by hand for each case.

#include "app/WizardSummary.h"

#include <gtest/gtest.h>

#include "core/Gengo.h"
#include "core/TSystemDef.h"

namespace {

struct SummaryCase
{
    const char* name;
    int warekiDisplay;
    const char* tradeName;
    int nendo;
    QDate kishu;
    QDate kimatu;
    const char* fileName;
    const char* text;
};

const SummaryCase kCases[] = {
    {"with a caller: no file lines", 0, "株式会社テスト", 5, {2019, 4, 1}, {2020, 3, 31}, "",
     "【連動元情報】\n"
     " 会社名        : 株式会社テスト\n"
     " 会計年度      : 5 期\n"
     " 会計期間      : 2019年 4月 1日 ～ 2020年 3月31日"},
    {"without a caller: the file", 0, "A&B商事", 12, {2023, 10, 1}, {2024, 9, 30}, "/home/u/Documents//hojin.xml",
     "【連動元情報】\n"
     " 会社名        : A&B商事\n"
     " 会計年度      : 12 期\n"
     " 会計期間      : 2023年10月 1日 ～ 2024年 9月30日\n"
     "\n"
     "【中間ﾌｧｲﾙ】\n"
     " /home/u/Documents//hojin.xml"},
    {"no fiscal year number", 0, "", 0, {2019, 4, 1}, {2020, 3, 31}, "",
     "【連動元情報】\n"
     " 会社名        : \n"
     " 会計年度      : - 期\n"
     " 会計期間      : 2019年 4月 1日 ～ 2020年 3月31日"},
    {"era form across the change of era", 1, "医療法人髙木会", 3, {2019, 4, 1}, {2020, 3, 31}, "/tmp/a.xml",
     "【連動元情報】\n"
     " 会社名        : 医療法人髙木会\n"
     " 会計年度      : 3 期\n"
     " 会計期間      : 平成 31年 4月 1日 ～ 令和  2年 3月31日\n"
     "\n"
     "【中間ﾌｧｲﾙ】\n"
     " /tmp/a.xml"},
};

TEST(SummaryText, CompanyPeriodAndFile)
{
    for (const SummaryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ResetSystemDef();
        InitGengoTable(); // the built-in eras, as before the system database's table is read
        SystemDef().WarekiDisplay = c.warekiDisplay;
        const QString text =
            SummaryText(QString::fromUtf8(c.tradeName), c.nendo, c.kishu, c.kimatu, QString::fromUtf8(c.fileName));
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << qPrintable(text);
    }
    ResetSystemDef();
}

} // namespace
