#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <type_traits>
#include <utility>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/text/TIniFile.h"

namespace {

// A settings file as Windows leaves it: CRLF, a comment, blanks around a key
// and value, Shift_JIS text ("サーバー" is 83 54 81 5B 83 6F 81 5B).
const QByteArray kHead = "; machine settings\r\n"
                         "[APPLICATION]\r\n"
                         "TOP=0\r\n"
                         "  CONNECT = 1 \r\n"
                         "\r\n";
const QByteArray kLocal = "[LOCAL]\r\n"
                          "HOSTNAME=\r\n"
                          "USER=AMBREL\r\n"
                          "\r\n";
const QByteArray kServer = "[Server]\r\n"
                           "HOSTNAME=\x83\x54\x81\x5B\x83\x6F\x81\x5B\r\n"
                           "; kept comment\r\n"
                           "PASSWORD=tovimu\r\n";

class TIniFileTest : public ::testing::Test
{
protected:
    QString path(const char* name = "qxzaimu.ini") const { return m_dir.filePath(QString::fromLatin1(name)); }
    void write(const QByteArray& bytes, const char* name = "qxzaimu.ini") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char* name = "qxzaimu.ini") const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
};

TEST_F(TIniFileTest, ReadsAsTheProfileRoutinesDo)
{
    write(kHead + kLocal + kServer);
    TIniFile ini(path());
    const struct { const char* name; const char* section; const char* key; QString expected; } cases[] = {
        {"plain", "APPLICATION", "TOP", "0"},
        {"blanks around key and value stripped", "APPLICATION", "CONNECT", "1"},
        {"section and key in other case", "application", "connect", "1"},
        {"section written in mixed case", "SERVER", "password", "tovimu"},
        {"Shift_JIS value", "SERVER", "HOSTNAME", QStringLiteral("サーバー")},
        {"empty value is not the default", "LOCAL", "HOSTNAME", ""},
        {"missing key gives the default", "LOCAL", "SYSDIR", "dflt"},
        {"missing section gives the default", "SBC", "USER", "dflt"},
        {"a comment is no key", "SERVER", "; kept comment", "dflt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("dflt")),
                  c.expected);
    }
    EXPECT_TRUE(ini.SectionExists("local"));
    EXPECT_FALSE(ini.SectionExists("SBC"));
    EXPECT_TRUE(ini.ValueExists("LOCAL", "hostname"));
    EXPECT_FALSE(ini.ValueExists("LOCAL", "SYSDIR"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"APPLICATION", "LOCAL", "Server"}));
    EXPECT_EQ(ini.ReadSection("server"), (QStringList{"HOSTNAME", "PASSWORD"}));
    EXPECT_EQ(ini.ReadSectionValues("APPLICATION"), (QStringList{"TOP=0", "CONNECT=1"}));
}

TEST_F(TIniFileTest, IntegersAndBooleans)
{
    write("[A]\r\nN=42\r\nNEG=-7\r\nTEXT=abc\r\nEMPTY=\r\nB1=1\r\nB0=0\r\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("A", "N", 0), 42);
    EXPECT_EQ(ini.ReadInteger("A", "NEG", 0), -7);
    EXPECT_EQ(ini.ReadInteger("A", "TEXT", 120), 120);
    EXPECT_EQ(ini.ReadInteger("A", "EMPTY", 5), 5);
    EXPECT_EQ(ini.ReadInteger("A", "MISSING", 9), 9);
    EXPECT_TRUE(ini.ReadBool("A", "B1", false));
    EXPECT_FALSE(ini.ReadBool("A", "B0", true));
    EXPECT_TRUE(ini.ReadBool("A", "MISSING", true));
    ASSERT_TRUE(ini.WriteBool("A", "B0", true));
    ASSERT_TRUE(ini.WriteInteger("A", "N", -3));
    EXPECT_EQ(ini.ReadString("A", "B0", ""), "1");
    EXPECT_EQ(ini.ReadInteger("A", "N", 0), -3);
}

TEST_F(TIniFileTest, WritingOneSectionLeavesTheOthersByteIdentical)
{
    write(kHead + kLocal + kServer);
    TIniFile ini(path());
    ASSERT_TRUE(ini.WriteString("local", "user", "OPERATOR")); // existing key keeps its spelling
    ASSERT_TRUE(ini.WriteString("LOCAL", "SYSDIR", "c:\\riveruzuvaz\\data")); // new key before the blank line
    EXPECT_EQ(read(), kHead
                          + "[LOCAL]\r\n"
                            "HOSTNAME=\r\n"
                            "USER=OPERATOR\r\n"
                            "SYSDIR=c:\\riveruzuvaz\\data\r\n"
                            "\r\n"
                          + kServer);
}

TEST_F(TIniFileTest, NewSectionIsAppendedAndShiftJisIsWritten)
{
    write(kHead + kLocal + kServer.chopped(2)); // last line without its line end
    TIniFile ini(path());
    ASSERT_TRUE(ini.WriteString("SBC", "HOSTNAME", QStringLiteral("サーバー")));
    EXPECT_EQ(read(), kHead + kLocal + kServer + "[SBC]\r\nHOSTNAME=\x83\x54\x81\x5B\x83\x6F\x81\x5B\r\n");
    EXPECT_EQ(ini.ReadString("sbc", "hostname", ""), QStringLiteral("サーバー"));
}

TEST_F(TIniFileTest, EraseSectionAndDeleteKey)
{
    write(kHead + kLocal + kServer);
    TIniFile ini(path());
    ASSERT_TRUE(ini.EraseSection("local"));
    EXPECT_EQ(read(), kHead + kServer);
    EXPECT_EQ(ini.ReadString("LOCAL", "USER", "AMBREL-default"), "AMBREL-default");
    ASSERT_TRUE(ini.DeleteKey("SERVER", "hostname"));
    EXPECT_EQ(read(), kHead + "[Server]\r\n; kept comment\r\nPASSWORD=tovimu\r\n");
    // Erasing what is not there succeeds and leaves the file alone.
    EXPECT_TRUE(ini.EraseSection("DATABASE"));
    EXPECT_TRUE(ini.DeleteKey("SERVER", "NOPE"));
    EXPECT_EQ(read(), kHead + "[Server]\r\n; kept comment\r\nPASSWORD=tovimu\r\n");
}

TEST_F(TIniFileTest, MissingFileIsCreatedWithTheCreateMode)
{
    TIniFile ini(path());
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("LOCAL", "USER", "AMBREL"), "AMBREL");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.EraseSection("DATABASE"));
    EXPECT_FALSE(ini.Exists()); // nothing to erase: no file is made
    ini.SetCreateMode(0600);
    ASSERT_TRUE(ini.WriteString("LOCAL", "PASSWORD", "tovimu"));
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(read(), QByteArray("[LOCAL]\r\nPASSWORD=tovimu\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TIniFileTest, EmptyAndLfOnlyFiles)
{
    write(QByteArray());
    TIniFile empty(path());
    EXPECT_TRUE(empty.Exists());
    EXPECT_EQ(empty.ReadString("A", "B", "d"), "d");
    ASSERT_TRUE(empty.WriteString("A", "B", "c"));
    EXPECT_EQ(read(), QByteArray("[A]\r\nB=c\r\n"));

    write("[A]\nB=c\n", "lf.ini");
    TIniFile lf(path("lf.ini"));
    ASSERT_TRUE(lf.WriteString("A", "D", "e"));
    EXPECT_EQ(read("lf.ini"), QByteArray("[A]\nB=c\nD=e\n"));
}

TEST_F(TIniFileTest, GarbledFileReadsDefaultsAndKeepsItsBytes)
{
    // Binary junk, a broken double-byte character and an unclosed section header.
    const char raw[] = "\x00\xff\xfe garbage \x82\r\nno equals sign\r\n[broken\r\nK=\x82\x20v\r\n=nokey\r\n";
    const QByteArray junk(raw, sizeof raw - 1);
    write(junk);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("X", "Y", "d"), "d");
    EXPECT_EQ(ini.ReadSections(), QStringList{"broken"});
    EXPECT_EQ(ini.ReadSection("broken"), QStringList{"K"}); // "=nokey" has no key
    ASSERT_TRUE(ini.WriteString("NEW", "K", "v"));
    EXPECT_EQ(read(), junk + "[NEW]\r\nK=v\r\n");
}

TEST_F(TIniFileTest, FirstOfDuplicateSectionsAndKeysWins)
{
    write("[A]\r\nK=1\r\nk=2\r\n[a]\r\nK=3\r\nL=4\r\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("A", "K", ""), "1");
    EXPECT_EQ(ini.ReadString("A", "L", "d"), "d");
    ASSERT_TRUE(ini.WriteString("A", "K", "9"));
    EXPECT_EQ(read(), QByteArray("[A]\r\nK=9\r\nk=2\r\n[a]\r\nK=3\r\nL=4\r\n"));
}

TEST_F(TIniFileTest, TwoObjectsOnOneFileKeepEachOthersChanges)
{
    TIniFile a(path());
    TIniFile b(path());
    ASSERT_TRUE(a.WriteString("APPLICATION", "CONNECT", "1"));
    ASSERT_TRUE(b.WriteString("LOCAL", "USER", "AMBREL"));
    EXPECT_EQ(a.ReadString("LOCAL", "USER", ""), "AMBREL");
    EXPECT_EQ(b.ReadString("APPLICATION", "CONNECT", ""), "1");
}

TEST_F(TIniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    write(kLocal);
    TIniFile ini(path());
    const struct { const char* name; QString section; QString key; QString value; } cases[] = {
        {"line break in value", "LOCAL", "USER", "A\r\n[SERVER]"},
        {"line feed in key", "LOCAL", "US\nER", "x"},
        {"equals sign in key", "LOCAL", "A=B", "x"},
        {"bracket in section", "LO]CAL", "USER", "x"},
        {"empty section", "", "USER", "x"},
        {"empty key", "LOCAL", "", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
    }
    EXPECT_EQ(read(), kLocal);
}

TEST_F(TIniFileTest, FailedSaveReportsFalse)
{
    TIniFile ini(m_dir.filePath("missing-folder/x.ini"));
    EXPECT_FALSE(ini.WriteString("A", "B", "c"));
}

// Every ini file of the shared ini folder (the wizard's, the settings, a data set's, the
// history) is written this way: a link planted under its name is refused with ELOOP, each way
// of saving, and what it names keeps its bytes.
TEST_F(TIniFileTest, ALinkPlantedUnderTheNameIsNeverWrittenThrough)
{
    const QString aimed = m_dir.filePath("shadow");
    {
        QFile f(aimed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[A]\r\nB=root\r\n");
    }
    ASSERT_TRUE(QFile::link(aimed, path()));
    {
        TIniFile each(path());
        EXPECT_FALSE(each.WriteString("A", "B", "c"));
        EXPECT_EQ(each.WriteError(), ELOOP);
    }
    {
        TIniFile batched(path(), TIniFile::Saving::Batched);
        ASSERT_TRUE(batched.WriteString("A", "B", "d"));
        EXPECT_FALSE(batched.UpdateFile());
        EXPECT_EQ(batched.WriteError(), ELOOP);
    }
    QFile f(aimed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[A]\r\nB=root\r\n"));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
}

TEST_F(TIniFileTest, BatchedChangesStayInMemoryUntilUpdateFile)
{
    write(kHead + kLocal + kServer);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    TIniFile ini(path(), TIniFile::Saving::Batched);
    ASSERT_TRUE(ini.EraseSection("APPLICATION"));
    ASSERT_TRUE(ini.WriteString("local", "user", "OPERATOR"));
    ASSERT_TRUE(ini.WriteString("SBC", "HOSTNAME", QStringLiteral("サーバー")));
    ASSERT_TRUE(ini.DeleteKey("SERVER", "PASSWORD"));
    // Its reads see its changes; the file is as it was.
    EXPECT_EQ(ini.ReadString("LOCAL", "USER", ""), "OPERATOR");
    EXPECT_EQ(ini.ReadString("APPLICATION", "TOP", "gone"), "gone");
    EXPECT_EQ(read(), kHead + kLocal + kServer);

    ASSERT_TRUE(ini.UpdateFile());
    const QByteArray expected = "; machine settings\r\n"
                                "[LOCAL]\r\n"
                                "HOSTNAME=\r\n"
                                "USER=OPERATOR\r\n"
                                "\r\n"
                                "[Server]\r\n"
                                "HOSTNAME=\x83\x54\x81\x5B\x83\x6F\x81\x5B\r\n"
                                "; kept comment\r\n"
                                "[SBC]\r\n"
                                "HOSTNAME=\x83\x54\x81\x5B\x83\x6F\x81\x5B\r\n";
    EXPECT_EQ(read(), expected);
    // Replaced once, whole: a new file took the old one's place.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    // Nothing changed since: nothing is written.
    ASSERT_TRUE(ini.UpdateFile());
    struct stat again {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &again), 0);
    EXPECT_EQ(again.st_ino, after.st_ino);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"qxzaimu.ini"}); // no temporary file left
}

// A batched object's copy of the file is its own: it cannot be copied (two objects would share
// one copy, each seeing and saving the other's changes); moved, its changes go with it.
static_assert(!std::is_copy_constructible_v<TIniFile> && !std::is_copy_assignable_v<TIniFile>);

TEST_F(TIniFileTest, BatchedObjectMovedKeepsItsChanges)
{
    write(kHead + kLocal);
    TIniFile first(path(), TIniFile::Saving::Batched);
    ASSERT_TRUE(first.WriteString("LOCAL", "USER", "OPERATOR"));
    TIniFile moved = std::move(first);
    EXPECT_EQ(moved.ReadString("LOCAL", "USER", ""), "OPERATOR");
    EXPECT_EQ(read(), kHead + kLocal);
    ASSERT_TRUE(moved.UpdateFile());
    EXPECT_EQ(TIniFile(path()).ReadString("LOCAL", "USER", ""), "OPERATOR");
}

TEST_F(TIniFileTest, BatchedObjectOnAFolderChangesNothing)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    TIniFile ini(path("folder.ini"), TIniFile::Saving::Batched);
    EXPECT_FALSE(ini.WriteString("LOCAL", "USER", "OPERATOR"));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(ini.WriteError(), EISDIR);
    EXPECT_TRUE(QFileInfo(path("folder.ini")).isDir());
}

TEST_F(TIniFileTest, BatchedObjectOnAnUnreadableFileChangesNothing)
{
    write(kLocal);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0), 0);
    if (QFile(path()).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the file stays readable to this account (root)";
    TIniFile ini(path(), TIniFile::Saving::Batched);
    EXPECT_FALSE(ini.WriteString("LOCAL", "USER", "OPERATOR"));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(ini.WriteError(), EACCES);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    EXPECT_EQ(read(), kLocal);
}

// A start-up looks up dozens of keys: the file is read from disk once while it stays as it
// was, and read again as soon as another writer changes it, in place or by a new file.
TEST_F(TIniFileTest, ReadsAFileOnceWhileItStaysAsItWas)
{
    write(kHead + kLocal + kServer);
    // Times of a change within the file system's clock step cannot tell it from the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const quint64 before = TIniFile::FilesRead();
    for (int i = 0; i < 5; ++i) {
        const TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("APPLICATION", "CONNECT", ""), "1");
        EXPECT_EQ(ini.ReadString("LOCAL", "USER", ""), "AMBREL");
        EXPECT_TRUE(ini.SectionExists("SERVER"));
    }
    EXPECT_EQ(TIniFile::FilesRead() - before, 1u);

    // The same length, in place: same inode and size.
    write(kHead + "[LOCAL]\r\nHOSTNAME=\r\nUSER=BMBREL\r\n\r\n" + kServer);
    EXPECT_EQ(TIniFile(path()).ReadString("LOCAL", "USER", ""), "BMBREL");
    // A new file renamed over it.
    write("[LOCAL]\r\nUSER=CMBREL\r\n", "new.ini");
    ASSERT_EQ(::rename(QFile::encodeName(path("new.ini")).constData(), QFile::encodeName(path()).constData()), 0);
    EXPECT_EQ(TIniFile(path()).ReadString("LOCAL", "USER", ""), "CMBREL");
    // A file just changed is read afresh each time.
    const quint64 recent = TIniFile::FilesRead();
    TIniFile(path()).ReadString("LOCAL", "USER", "");
    TIniFile(path()).ReadString("LOCAL", "USER", "");
    EXPECT_EQ(TIniFile::FilesRead() - recent, 2u);
}

// Right after the program's own write the file is as new as a file can be, yet the readers
// after it take the text the write left without reading the file again; another writer's
// change after it (in place, the same size) is read.
TEST_F(TIniFileTest, AFileThisProcessWroteIsNotReadAgain)
{
    write(kHead + kLocal + kServer);
    ASSERT_TRUE(TIniFile(path()).WriteString("LOCAL", "USER", "OPERATOR"));
    const quint64 before = TIniFile::FilesRead();
    for (int road = 0; road < 10; ++road) {
        const TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("LOCAL", "USER", ""), "OPERATOR");
        EXPECT_EQ(ini.ReadString("APPLICATION", "CONNECT", ""), "1");
    }
    EXPECT_EQ(TIniFile::FilesRead(), before);

    // The file system's clock has moved on from the write (the times of a change within one
    // of its steps cannot tell it from the write, which only another in-place writer of the
    // same size in that step could hide behind).
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &written), 0);
    const auto clockPassed = [&written] {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > written.st_mtim.tv_sec
               || (now.tv_sec == written.st_mtim.tv_sec && now.tv_nsec > written.st_mtim.tv_nsec);
    };
    for (int i = 0; i < 1000 && !clockPassed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(clockPassed());
    QByteArray changed = read();
    const qsizetype at = changed.indexOf("USER=OPERATOR");
    ASSERT_GE(at, 0);
    changed.replace(at, 13, "USER=OPERATES");
    write(changed);
    EXPECT_EQ(TIniFile(path()).ReadString("LOCAL", "USER", ""), "OPERATES");
    EXPECT_EQ(TIniFile::FilesRead() - before, 1u);
}

// A value written again as the file already holds it (blanks around it do not count)
// leaves the file alone: no write, no flush, the same inode.
TEST_F(TIniFileTest, WritingWhatTheFileHoldsWritesNothing)
{
    write(kHead + kLocal + kServer);
    const auto inode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(path()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = inode();
    const struct { const char* name; TIniFile::Saving saving; int changed; } cases[] = {
        {"each change saved", TIniFile::Saving::EachChange, 0},
        {"batched", TIniFile::Saving::Batched, 0},
        {"batched, one of three changed", TIniFile::Saving::Batched, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 before = TIniFile::FilesWritten();
        TIniFile ini(path(), c.saving);
        EXPECT_TRUE(ini.WriteString("APPLICATION", "CONNECT", "1"));
        EXPECT_TRUE(ini.WriteString("local", "user", "AMBREL"));
        EXPECT_TRUE(ini.WriteString("LOCAL", "HOSTNAME", c.changed ? "host" : ""));
        EXPECT_TRUE(ini.UpdateFile());
        EXPECT_EQ(TIniFile::FilesWritten() - before, quint64(c.changed));
        EXPECT_EQ(inode() == first, c.changed == 0);
    }
    EXPECT_EQ(TIniFile(path()).ReadString("LOCAL", "HOSTNAME", ""), "host");
}

} // namespace
