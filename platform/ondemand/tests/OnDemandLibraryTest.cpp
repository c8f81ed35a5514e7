#include <gtest/gtest.h>

#include <cstring>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

using VersionFn = const char* (*)();

TEST(OnDemandLibrary, LoadsTheLibraryAtTheFirstCallAndFindsItsFunction)
{
    OnDemandLibrary zlib("libz.so.1");
    const auto version = zlib.Function<VersionFn>("zlibVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0) << version();
    EXPECT_EQ(zlib.Function<VersionFn>("zlibVersion"), version);
    EXPECT_TRUE(zlib.Error().isEmpty());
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
        if (c.errorNames)
            EXPECT_TRUE(library.Error().contains(QLatin1String(c.errorNames))) << qPrintable(library.Error());
        else
            EXPECT_TRUE(library.Error().isEmpty()) << qPrintable(library.Error());
    }
}

} // namespace
