/*
 * Runs a table of argument lists through ParseSuiteArgs and compares the resulting SuiteArgs field
 * by field, or, for a line that must be refused, checks that an error text comes with the refusal.
 */
#include <gtest/gtest.h>

#include "tools/qxsuite/SuiteArgs.h"

namespace {

TEST(SuiteArgs, CommandLines)
{
    struct Case {
        const char* name;
        QStringList args;
        bool valid;
        QString module;
        QStringList params;
        int runMode;
        QString data;
    };
    // Each list starts after the program name, as main passes it. Run mode 3 is accepted and 4
    // refused, which pins the upper bound; "Option=" keeps its empty value, while "SyoriType"
    // without = is refused.
    const Case cases[] = {
        {"module alone", {"QmDataSenkaku"}, true, "QmDataSenkaku", {}, 0, ""},
        {"parameter lines in order", {"QmDataSenkaku", "SyoriType=0", "FormStyle=2"}, true, "QmDataSenkaku",
         {"SyoriType=0", "FormStyle=2"}, 0, ""},
        {"run mode and data set", {"--run-mode", "3", "--data", "/d/0001", "QmDataTusin", "SyoriType=1"}, true,
         "QmDataTusin", {"SyoriType=1"}, 3, "/d/0001"},
        {"empty value kept", {"QmX", "Option="}, true, "QmX", {"Option="}, 0, ""},
        {"no module", {}, false, "", {}, 0, ""},
        {"options without module", {"--run-mode", "1"}, false, "", {}, 0, ""},
        {"run mode out of range", {"--run-mode", "4", "QmX"}, false, "", {}, 0, ""},
        {"run mode not a number", {"--run-mode", "a", "QmX"}, false, "", {}, 0, ""},
        {"option without value", {"--data"}, false, "", {}, 0, ""},
        {"unknown option", {"--mode", "1", "QmX"}, false, "", {}, 0, ""},
        {"parameter without =", {"QmX", "SyoriType"}, false, "", {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SuiteArgs a = ParseSuiteArgs(c.args);
        EXPECT_EQ(a.Valid, c.valid);
        // main prints Error above the usage line, so a refusal must carry a text. The remaining
        // columns of a refused row are fillers that are not compared.
        if (!c.valid) {
            EXPECT_FALSE(a.Error.isEmpty());
            continue;
        }
        EXPECT_EQ(a.ModuleId, c.module);
        EXPECT_EQ(a.ParamLines, c.params);
        EXPECT_EQ(a.RunMode, c.runMode);
        EXPECT_EQ(a.DataFolder, c.data);
    }
}

} // namespace
