#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/text/FileUtil.h"

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return static_cast<int>(st.st_mode & 0777);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(WriteFileAtomically, CreatesWithModeAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secret.ini");
    WriteFileAtomically(path, "PASSWORD=x\r\n", 0600);
    EXPECT_EQ(readAll(path), QByteArray("PASSWORD=x\r\n"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"secret.ini"});
}

TEST(WriteFileAtomically, ReplacingKeepsTheFilesOwnMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    WriteFileAtomically(path, "old", 0600);
    WriteFileAtomically(path, "new", 0644); // a private file must not become readable by all
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.ini"});
}

TEST(WriteFileAtomically, EmptyContentGivesAnEmptyFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("e");
    WriteFileAtomically(path, "something");
    WriteFileAtomically(path, QByteArray());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST(WriteFileAtomically, MissingFolderThrowsAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/folder/x.ini");
    EXPECT_THROW(WriteFileAtomically(path, "x"), std::runtime_error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(WriteFileAtomically, FolderInTheWayThrowsAndLeavesItAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_THROW(WriteFileAtomically(dir.filePath("taken"), "x"), std::runtime_error);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"taken"});
}

} // namespace
