// The command line of a calling program, and where a named file goes.

#include "app/CallerArgs.h"
#include "app/ExportFileName.h"

#include <gtest/gtest.h>

namespace {

// One command line and what the parser must make of it. A refused row still states its numbers and
// file, but the test compares those only for accepted rows.
struct ArgsCase
{
    const char* name;
    QStringList args;
    bool valid;
    bool given;
    // Compared in refused rows too: a caller whose line is bad must still be reachable to be told
    // the result, so "1234,32768,5" has to yield 1234.
    qint64 window;
    int messageNo;
    int functionId;
    const char* file;
};

// Given turns true with the first argument, even an empty one. Numbers are decimal: "0x10" leaves
// the window 0. With two arguments nothing is taken, not even the window of a complete first one.
const ArgsCase kArgsCases[] = {
    {"no argument", {}, true, false, 0, 0, 0, ""},
    {"four items", {"1234,32768,5,/out/hojin.xml"}, true, true, 1234, 32768, 5, "/out/hojin.xml"},
    {"function id 0 is a caller's too", {"1234,32768,0,/out/a.xml"}, true, true, 1234, 32768, 0, "/out/a.xml"},
    {"window 0: nobody to tell", {"0,32768,5,a.xml"}, true, true, 0, 32768, 5, "a.xml"},
    {"blanks around the numbers", {" 7 , 8 , 9 ,b.xml"}, true, true, 7, 8, 9, "b.xml"},
    {"the file item ends at a fifth separator", {"1,2,3,c.xml,extra"}, true, true, 1, 2, 3, "c.xml"},
    {"two arguments", {"1,2,3,a.xml", "x"}, false, true, 0, 0, 0, ""},
    {"three items", {"1234,32768,5"}, false, true, 1234, 32768, 5, ""},
    {"empty file item", {"1234,32768,5,"}, false, true, 1234, 32768, 5, ""},
    {"blank file item", {"1234,32768,5,  "}, false, true, 1234, 32768, 5, "  "},
    {"message number not a number", {"1234,abc,5,a.xml"}, false, true, 1234, 0, 5, "a.xml"},
    {"function id not a number", {"1234,1,x5,a.xml"}, false, true, 1234, 1, 0, "a.xml"},
    {"hexadecimal window", {"0x10,1,2,a.xml"}, false, true, 0, 1, 2, "a.xml"},
    {"empty argument", {""}, false, true, 0, 0, 0, ""},
};

TEST(ParseCallerArgs, ItemsAndRefusals)
{
    for (const ArgsCase& c : kArgsCases) {
        SCOPED_TRACE(c.name);
        const TCallerArgs a = ParseCallerArgs(c.args);
        EXPECT_EQ(a.Valid, c.valid);
        EXPECT_EQ(a.Given, c.given);
        EXPECT_EQ(a.Window, c.window);
        // Message number, function id and file carry no promise once the line is refused.
        if (c.valid) {
            EXPECT_EQ(a.MessageNo, c.messageNo);
            EXPECT_EQ(a.FunctionId, c.functionId);
            EXPECT_EQ(a.ExportFileName, QString::fromUtf8(c.file));
        }
    }
}

struct FileCase
{
    const char* name;
    const char* given;
    const char* resolved;
};

// A slash anywhere in the name decides: "out/hojin.xml" stays relative, while "hojin.xml" gets the
// folder in front.
const FileCase kFileCases[] = {
    {"bare name: the documents folder, as the summary has always shown it", "hojin.xml", "/home/u/Documents//hojin.xml"},
    {"absolute path kept", "/tmp/out/hojin.xml", "/tmp/out/hojin.xml"},
    {"relative path with a folder kept", "out/hojin.xml", "out/hojin.xml"},
    {"Japanese bare name", "法人税.xml", "/home/u/Documents//法人税.xml"},
    {"empty stays empty", "", ""},
};

TEST(ResolveExportFileName, BareNamesGoToTheDocumentsFolder)
{
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        // The folder passed ends in a slash and another is put before the name, hence the "//" in
        // the expected paths; a change that tidies it would alter the text shown in the summary.
        EXPECT_EQ(ResolveExportFileName(QString::fromUtf8(c.given), QStringLiteral("/home/u/Documents/")),
                  QString::fromUtf8(c.resolved));
    }
}

} // namespace
