#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"
#include "platform/text/tests/FileModeOf.h"
#include "platform/text/tests/PlantedSocket.h"

namespace {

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
    EXPECT_EQ(FileModeOf(path), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.ini"});
}

TEST(WriteFileAtomically, ReplacingKeepsTheFilesOwnMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    WriteFileAtomically(path, "old", 0600);
    WriteFileAtomically(path, "new", 0644); // a private file must not become readable by all
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(FileModeOf(path), 0600);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ini"});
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
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(WriteFileAtomically, FolderInTheWayThrowsAndLeavesItAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    EXPECT_THROW(WriteFileAtomically(dir.filePath("taken"), "x"), std::runtime_error);
    EXPECT_TRUE(QFileInfo(dir.filePath("taken")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"taken"});
}

// A link is never written through nor replaced: what it names may be another's file.
TEST(WriteFileAtomically, ALinkIsRefusedAndWhatItNamesIsLeftAlone)
{
    struct Case
    {
        const char* name;
        const char* named; // what the link names, made beside it
        bool folder;
        int err;
    };
    const Case cases[] = {
        {"a link to a folder", "folder", true, EISDIR},
        {"a link to a file", "file.ini", false, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString named = dir.filePath(c.named);
        if (c.folder)
            ASSERT_TRUE(QDir(dir.path()).mkdir(c.named));
        else
            WriteFileAtomically(named, "other's");
        ASSERT_TRUE(QFile::link(named, dir.filePath("link")));
        try {
            WriteFileAtomically(dir.filePath("link"), "x");
            ADD_FAILURE() << "a link was written over";
        } catch (const EFileWrite& e) {
            EXPECT_EQ(e.Errno(), c.err);
        }
        EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
        if (c.folder)
            EXPECT_TRUE(QDir(named).isEmpty());
        else
            EXPECT_EQ(readAll(named), QByteArray("other's"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                  (QStringList{QLatin1String(c.named), "link"}));
    }
}

// While a file is written its temporary file is held: a second writer of the same target
// leaves it alone, and both finish.
TEST(WriteFileAtomically, AWriterInProgressKeepsItsTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    AtomicFile first(path, 0644);
    first.Write("first", 5);
    WriteFileAtomically(path, "second");
    first.Commit();
    EXPECT_EQ(readAll(path), QByteArray("first"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
}

// A folder the file system cannot be asked about has no free space known (the version-up's
// check then leaves the judgement to the run) and no room for writing; an existing one has.
TEST(FreeSpace, KnownOnlyForAFolderThatCanBeAsked)
{
    QTemporaryDir dir;
    const std::optional<quint64> free = FreeSpace(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_GT(SpaceForWriting(dir.path()), 0u);
    for (const QString& missing : {dir.filePath("none"), QString()}) {
        SCOPED_TRACE(missing.toStdString());
        EXPECT_FALSE(FreeSpace(missing).has_value());
        EXPECT_EQ(SpaceForWriting(missing), 0u);
    }
}

} // namespace

namespace {

// What umask 002 made of a file the program keeps for itself is set owner-only; a link in its
// place is not followed, so the file it names keeps its mode.
TEST(SetOwnFileMode, AnOwnFileBecomesOwnerOnlyAndALinkIsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("dataup.fbk"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    const QString link = dir.filePath(QStringLiteral("link.fbk"));
    for (const QString& file : {own, target}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    }
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(SetOwnFileMode(own, 0600));
    EXPECT_EQ(FileModeOf(own), 0600);
    EXPECT_FALSE(SetOwnFileMode(link, 0600));
    EXPECT_EQ(FileModeOf(target), 0664);
    EXPECT_FALSE(SetOwnFileMode(dir.filePath(QStringLiteral("none")), 0600));
}

// The folder opened is the one proven: a link to a folder of this account's own, a folder every
// account may write, a file and a missing name are refused; the open folder is the folder named.
TEST(OpenOwnFolder, OpensOnlyAFolderOfThisAccountsOwnWithoutFollowingALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own"));
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(own, link));
    struct Case { const char* name; QString path; bool opened; };
    const Case cases[] = {
        {"this account's own folder", own, true},
        {"a link to it", link, false},
        {"a folder every account may write", open, false},
        {"a file", file, false},
        {"nothing", dir.filePath(QStringLiteral("none")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = OpenOwnFolder(c.path);
        EXPECT_EQ(fd >= 0, c.opened);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        ASSERT_EQ(::fstat(fd, &opened), 0);
        ASSERT_EQ(::lstat(QFile::encodeName(c.path).constData(), &named), 0);
        EXPECT_TRUE(opened.st_dev == named.st_dev && opened.st_ino == named.st_ino);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    }
}

} // namespace

// What may stand under a name the program appends to in a folder others can write, and what the
// append does with it: only this account's own plain file, or a new one, takes the bytes; what
// anything else names keeps its bytes.
TEST(AppendToOwnFile, OnlyThisAccountsPlainFileTakesTheBytes)
{
    enum class Planted { Nothing, OwnFile, LinkToFile, DanglingLink, HardLink, OtherAccountsFile, Fifo, Socket, Folder,
                         FolderLink };
    struct Case
    {
        const char* name;
        Planted planted;
        bool create;
        int error; // 0: appended
    };
    const Case cases[] = {
        {"nothing there, made", Planted::Nothing, true, 0},
        {"nothing there, not to be made", Planted::Nothing, false, ENOENT},
        {"this account's file", Planted::OwnFile, false, 0},
        {"a link to a file only its owner may write", Planted::LinkToFile, true, ELOOP},
        {"a link to a name not there yet", Planted::DanglingLink, true, ELOOP},
        {"a second name of another file", Planted::HardLink, true, EPERM},
        {"another account's file", Planted::OtherAccountsFile, true, EPERM},
        {"a FIFO without a reader (not waited on)", Planted::Fifo, true, EPERM},
        {"a socket", Planted::Socket, true, EPERM},
        {"a folder", Planted::Folder, true, EISDIR},
        {"its folder a link to a folder holding this account's own file", Planted::FolderLink, true, ENOTDIR},
    };
    const QByteArray theirs = "the owner's own text\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString name = dir.filePath(QStringLiteral("log/ErrFbAccess.log"));
        const QString target = dir.filePath(QStringLiteral("protected.txt"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("log")));
        const QByteArray n = QFile::encodeName(name);
        const QByteArray t = QFile::encodeName(target);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere/ErrFbAccess.log"));
        std::unique_ptr<PlantedSocket> socket;
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(theirs);
        }
        switch (c.planted) {
        case Planted::Nothing: break;
        case Planted::OwnFile: ASSERT_TRUE(QFile::copy(target, name)); break;
        case Planted::LinkToFile: ASSERT_EQ(::symlink(t.constData(), n.constData()), 0); break;
        case Planted::DanglingLink:
            ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("made-through"))).constData(), n.constData()), 0);
            break;
        case Planted::HardLink: ASSERT_EQ(::link(t.constData(), n.constData()), 0); break;
        case Planted::OtherAccountsFile:
            ASSERT_TRUE(QFile::copy(target, name));
            if (::chown(n.constData(), 1, 1) != 0) // daemon; only root can give a file away
                continue;
            break;
        case Planted::Fifo: ASSERT_EQ(::mkfifo(n.constData(), 0644), 0); break;
        case Planted::Socket:
            socket = std::make_unique<PlantedSocket>(n);
            ASSERT_TRUE(socket->Bound());
            break;
        case Planted::FolderLink:
            ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("log")));
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
            ASSERT_TRUE(QFile::copy(target, elsewhere));
            ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(dir.filePath(QStringLiteral("log"))).constData()), 0);
            break;
        case Planted::Folder: ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("log/ErrFbAccess.log"))); break;
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const ::mode_t oldMask = ::umask(002);
        const int error = AppendToOwnFile(name, "record\r\n", c.create, 0600);
        ::umask(oldMask);
        EXPECT_EQ(error, c.error);
        // What the name led to is as it was, and nothing new stands beside it.
        EXPECT_EQ(readAll(target), theirs);
        if (c.planted == Planted::FolderLink) {
            EXPECT_EQ(readAll(elsewhere), theirs);
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made-through"))));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (c.error == 0) {
            EXPECT_TRUE(readAll(name).endsWith("record\r\n"));
            if (c.planted == Planted::Nothing) {
                EXPECT_EQ(FileModeOf(name), 0600); // whatever the umask
            }
        }
    }
}

// A file to be cut is cut only once it is proven this account's: another's keeps its bytes.
TEST(OpenOwnFile, NothingIsCutBeforeTheFileIsProven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("protected.txt"));
    const QString name = dir.filePath(QStringLiteral("planted"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
    EXPECT_EQ(OpenOwnFile(name, O_WRONLY | O_TRUNC, 0600), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(readAll(target), "keep");
    ASSERT_TRUE(QFile::remove(name));
    const int fd = OpenOwnFile(target, O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(readAll(target), QByteArray());
}
