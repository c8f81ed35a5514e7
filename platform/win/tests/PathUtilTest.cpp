/*
 * Checks the text rules that turn Windows-style paths into host paths: which separators end a
 * folder, and how a folder and a file name are joined. Each case is a table row, and SCOPED_TRACE
 * puts its name into the failure message.
 */
#include <gtest/gtest.h>

#include "platform/win/PathUtil.h"

namespace {

struct PathCase { const char* name; QString in; QString out; };

TEST(PathUtil, TrailingSeparator)
{
    // An empty folder must not turn into "/", or a file name added to it would land in the root
    // folder.
    const PathCase include[] = {
        {"adds one", "/data/x", "/data/x/"},
        {"keeps one", "/data/x/", "/data/x/"},
        {"folds several", "/data/x//", "/data/x/"},
        {"root", "/", "/"},
        {"empty stays empty (never the root)", "", ""},
    };
    for (const auto& c : include) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathUtil::IncludeTrailingSeparator(c.in), c.out);
    }
    // Stripping every separator would leave nothing of "/", so the root is the one path that keeps
    // its own.
    const PathCase exclude[] = {
        {"removes one", "/data/x/", "/data/x"},
        {"removes several", "/data/x///", "/data/x"},
        {"none there", "/data/x", "/data/x"},
        {"root stays the root", "/", "/"},
        {"empty", "", ""},
    };
    for (const auto& c : exclude) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathUtil::ExcludeTrailingSeparator(c.in), c.out);
    }
}

TEST(PathUtil, JoinBuildsHostPathsFromWindowsTexts)
{
    // A leading backslash in the file part neither makes it absolute nor doubles the separator:
    // "/srv" with "\riveruzuvaz\data" gives "/srv/riveruzuvaz/data".
    const struct { const char* name; QString folder; QString file; QString out; } cases[] = {
        {"plain", "/srv", "qxacc.fdb", "/srv/qxacc.fdb"},
        {"home folder in Windows form", "/root/.local/share", "quorin\\riveruzuvaz", "/root/.local/share/quorin/riveruzuvaz"},
        {"server folder with leading backslash", "/srv", "\\riveruzuvaz\\data", "/srv/riveruzuvaz/data"},
        {"folder with trailing separator", "/srv/", "x", "/srv/x"},
        {"folder with trailing backslash", "/srv\\", "x", "/srv/x"},
        {"root folder", "/", "x", "/x"},
        {"Japanese names", "/データ", "会社\\決算", "/データ/会社/決算"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathUtil::Join(c.folder, c.file), c.out);
    }
    EXPECT_EQ(PathUtil::ToHost("a\\b\\c.ini"), "a/b/c.ini");
}

} // namespace
