#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QStringList>
#include <QtGlobal>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

using OpenFn = void* (*)(char*);

bool loaded(const char* soname)
{
    return ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// liblhasa: installed with the program, and no part of this test program links it.
TEST(OnDemandLibrary, LoadsTheLibraryAtTheFirstCallAndFindsItsFunction)
{
    OnDemandLibrary lhasa("liblhasa.so.0");
    EXPECT_FALSE(loaded("liblhasa.so.0"));
    const auto open = lhasa.Function<OpenFn>("lha_input_stream_from");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(loaded("liblhasa.so.0"));
    char missing[] = "/nonexistent/qx.lzh";
    EXPECT_EQ(open(missing), nullptr); // the library's own answer
    EXPECT_EQ(lhasa.Function<OpenFn>("lha_input_stream_from"), open);
    EXPECT_TRUE(lhasa.Error().isEmpty());
}

struct MissingCase
{
    const char* name;
    const char* soname;
    const char* function;
    const char* errorNames; // what the reason names; nullptr when the library loads
};
const MissingCase kMissing[] = {
    {"no such library", "libqx-never-installed.so.7", "zlibVersion", "libqx-never-installed.so.7"},
    {"a path that is no library", "/etc/hostname", "zlibVersion", "/etc/hostname"},
    {"no such function", "libz.so.1", "qx_never_defined", nullptr},
};

TEST(OnDemandLibrary, GivesNoFunctionWhenTheLibraryOrFunctionIsMissing)
{
    for (const auto& c : kMissing) {
        SCOPED_TRACE(c.name);
        OnDemandLibrary library(c.soname);
        EXPECT_EQ(library.Function(c.function), nullptr);
        EXPECT_EQ(library.Function(c.function), nullptr); // asked again: the same answer, no crash
        if (c.errorNames) {
            EXPECT_TRUE(library.Error().contains(QLatin1String(c.errorNames))) << qPrintable(library.Error());
            // For a log or a message: the library by its name, then the loader's reason.
            EXPECT_EQ(library.Failure(), QStringLiteral("ライブラリ %1 を読み込めませんでした（%2）")
                                             .arg(QLatin1String(c.soname), library.Error()));
        } else {
            EXPECT_TRUE(library.Error().isEmpty()) << qPrintable(library.Error());
            // The library loads: the failure names the function it lacks.
            EXPECT_EQ(library.Failure(), QStringLiteral("ライブラリ %1 に関数 %2 がありません")
                                             .arg(QLatin1String(c.soname), QLatin1String(c.function)));
        }
    }
}

QStringList g_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// A function asked for again and again (each call of a stand-in asks) is reported once; a
// second missing one once more, and the failure names both; the library's own functions
// are found all the while.
TEST(OnDemandLibrary, EachMissingFunctionIsReportedOnce)
{
    OnDemandLibrary zlib("libz.so.1");
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zlib.Function("qx_never_defined"), nullptr);
        EXPECT_NE(zlib.Function("zlibVersion"), nullptr);
    }
    EXPECT_EQ(zlib.Function("qx_nor_this"), nullptr);
    EXPECT_EQ(zlib.Function("qx_nor_this"), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, (QStringList{QStringLiteral("libz.so.1 has no function qx_never_defined"),
                                       QStringLiteral("libz.so.1 has no function qx_nor_this")}));
    EXPECT_EQ(zlib.Failure(), QStringLiteral("ライブラリ libz.so.1 に関数 qx_never_defined、qx_nor_this がありません"));
}

} // namespace
