// The temporary files of atomic writes: the next writer in a folder removes those a killed
// run left and nothing else; their name does not grow with the target's; a file system
// without locks is written as any other, and no failure leaves a temporary file behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/text/AtomicFile.h"
#include "platform/text/FileUtil.h"
#include "tools/testsupport/PreloadList.h"

namespace {

QStringList everyEntry(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray hashOf(const QString& path)
{
    return QCryptographicHash::hash(contentOf(path), QCryptographicHash::Sha256).toHex();
}

void plant(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

enum class Planted { DeadWriter, LiveWriter, Plain, SymLink, HardLink, OtherOwner };

struct PlantedCase
{
    const char* name;
    Planted kind;
    bool removed; // by the next write in the folder
};

// Files that look like temporary files, found by a write of out.xml in the same folder.
const PlantedCase kPlanted[] = {
    {".qxtmp-dead01", Planted::DeadWriter, true},   // a killed run's: no one holds it
    {".qxtmp-dead02", Planted::DeadWriter, true},   // of another target in the folder: as dead
    {".qxtmp-live01", Planted::LiveWriter, false},  // held by a writer still at work
    {"x.xml.tmpbackup", Planted::Plain, false},     // an operator's own file
    {"out.xml.tmpAbc123", Planted::Plain, false},   // looks like a temporary of the target
    {".qxtmp-short", Planted::Plain, false},        // not six characters after the prefix
    {".qxtmp-toolong1", Planted::Plain, false},
    {".qxtmp-link01", Planted::SymLink, false},     // a link: what it names is someone's
    {".qxtmp-hard01", Planted::HardLink, false},    // a second name of someone's file
    {".qxtmp-other1", Planted::OtherOwner, false},  // another account's
};

TEST(AtomicFileTemporaries, TheNextWriteRemovesOnlyTheFilesOfDeadWriters)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    plant(folder + "/kept.dat", "someone's data");
    int live = -1;
    for (const PlantedCase& c : kPlanted) {
        const QString path = folder + u'/' + QLatin1String(c.name);
        switch (c.kind) {
        case Planted::SymLink:
            ASSERT_TRUE(QFile::link(folder + "/kept.dat", path));
            break;
        case Planted::HardLink:
            ASSERT_EQ(::link(QFile::encodeName(folder + "/kept.dat").constData(), QFile::encodeName(path).constData()), 0);
            break;
        default:
            plant(path, QByteArray("partial ") + c.name);
        }
        if (c.kind == Planted::OtherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        if (c.kind == Planted::LiveWriter) {
            live = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(live, 0);
            ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
        }
    }
    QMap<QString, QByteArray> before;
    for (const QString& name : everyEntry(folder))
        before[name] = hashOf(folder + u'/' + name);

    WriteFileAtomically(folder + "/out.xml", "whole");
    ::close(live);

    EXPECT_EQ(contentOf(folder + "/out.xml"), QByteArray("whole"));
    const QStringList left = everyEntry(folder);
    for (const PlantedCase& c : kPlanted) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(left.contains(QLatin1String(c.name)), !c.removed);
    }
    for (const QString& name : left) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name == "out.xml" || before.contains(name)) << "a file was left behind";
        if (before.contains(name)) {
            EXPECT_EQ(hashOf(folder + u'/' + name), before[name]);
        }
    }
    EXPECT_TRUE(QFileInfo(folder + "/.qxtmp-link01").isSymLink());
}

// The temporary name is of one length: a target whose name is as long as the file system
// allows is written; one longer is refused for its own length, leaving nothing behind.
TEST(AtomicFileTemporaries, TheTargetsNameMayBeAsLongAsTheFileSystemAllows)
{
    struct Case
    {
        int bytes;
        bool written;
    };
    const Case cases[] = {{246, true}, {255, true}, {256, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        QTemporaryDir dir;
        const QString target = dir.filePath(QString(c.bytes - 4, u'n') + ".xml");
        try {
            WriteFileAtomically(target, "data");
            EXPECT_TRUE(c.written);
            EXPECT_EQ(contentOf(target), QByteArray("data"));
            WriteFileAtomically(target, "again"); // replaced as well
            EXPECT_EQ(contentOf(target), QByteArray("again"));
        } catch (const EFileWrite& e) {
            EXPECT_FALSE(c.written) << e.what();
            EXPECT_EQ(e.Errno(), ENAMETOOLONG);
        }
        EXPECT_EQ(everyEntry(dir.path()).size(), c.written ? 1 : 0) << everyEntry(dir.path()).join(u' ').toStdString();
    }
}

// In the child, where every flock fails with ENOLCK: writes succeed, and every road of a
// write (done, replaced, abandoned, failed) leaves no temporary file.
TEST(AtomicFileNoLocks, ChildWrites)
{
    const QString folder = qEnvironmentVariable("QX_NO_LOCK_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of AtomicFileNoLocks.WritesAndLeavesNoTemporaryFile";
    const int probe = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1);
    ASSERT_EQ(errno, ENOLCK) << "the file system still gives locks";
    ::close(probe);

    for (int i = 0; i < 3; ++i)
        WriteFileAtomically(folder + "/out.xml", QByteArray("write ") + QByteArray::number(i));
    EXPECT_EQ(contentOf(folder + "/out.xml"), QByteArray("write 2"));
    {
        AtomicFile abandoned(folder + "/abandoned.xml", 0644); // its writer fails before Commit
        abandoned.Write("half", 4);
    }
    EXPECT_THROW(WriteFileAtomically(folder + "/missing/x.xml", "x"), EFileWrite);
    EXPECT_THROW(WriteFileAtomically(folder + "/" + QString(256, u'n'), "x"), EFileWrite);
}

TEST(AtomicFileNoLocks, WritesAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    // A killed run's file, which without locks cannot be told from a live writer's: it stays.
    plant(dir.filePath(".qxtmp-dead01"), "partial");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", PreloadList(QStringLiteral(QX_NO_LOCK_LIB)));
    env.insert("QX_NO_LOCK_FOLDER", dir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=AtomicFileNoLocks.ChildWrites"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(everyEntry(dir.path()), (QStringList{".qxtmp-dead01", "out.xml"}));
    EXPECT_EQ(contentOf(dir.filePath(".qxtmp-dead01")), QByteArray("partial"));
}

// In the child, where no file is made without a name and a cleaner removes the first temporary
// file's name before its lock is taken: the write goes through a file of its own all the same.
TEST(AtomicFileCleanerFirst, ChildWrites)
{
    const QString folder = qEnvironmentVariable("QX_CLEANER_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of AtomicFileCleanerFirst.AFileTakenBeforeItsLockIsNotWrittenThrough";
    WriteFileAtomically(folder + "/out.xml", "whole");
    EXPECT_EQ(contentOf(folder + "/out.xml"), QByteArray("whole"));
}

// Where the file system makes no unnamed files, a temporary file is locked only after it is
// made, and a cleaner may take its name first: the writer sees its file no longer named so and
// makes another, instead of writing into a file that no name leads to.
TEST(AtomicFileCleanerFirst, AFileTakenBeforeItsLockIsNotWrittenThrough)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", PreloadList(QStringLiteral(QX_NO_LOCK_LIB)));
    env.insert("QX_FLOCK_DELAY_US", "0"); // locks are real
    env.insert("QX_NO_UNNAMED_FILES", "1");
    env.insert("QX_CLEANER_BEFORE_LOCK", ".qxtmp-");
    env.insert("QX_CLEANER_FOLDER", dir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=AtomicFileCleanerFirst.ChildWrites"});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(everyEntry(dir.path()), QStringList{"out.xml"});
}

// In the child, which cannot read what a mode forbids (an ordinary account; root without its
// power to override modes): a write in the folder.
TEST(AtomicFileUnreadable, ChildWrites)
{
    const QString folder = qEnvironmentVariable("QX_UNREADABLE_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of AtomicFileUnreadable.ADeadWritersFileOfMode0000IsRemoved";
    const int probe = ::open(QFile::encodeName(folder + "/.qxtmp-dead00").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(probe, -1) << "this process still reads what a mode forbids";
    WriteFileAtomically(folder + "/out.xml", "whole");
}

// A writer gives its temporary file the mode of the file it replaces, 0000 too: a killed
// writer's such file is removed by the next write in the folder, a live writer's is left with
// its mode. Run by an account that cannot read it: root leaves its power to override modes.
TEST(AtomicFileUnreadable, ADeadWritersFileOfMode0000IsRemoved)
{
    QTemporaryDir dir;
    const QByteArray dead = QFile::encodeName(dir.filePath(".qxtmp-dead00"));
    const QByteArray live = QFile::encodeName(dir.filePath(".qxtmp-live00"));
    plant(dir.filePath(".qxtmp-dead00"), "partial");
    plant(dir.filePath(".qxtmp-live00"), "partial");
    const int held = ::open(live.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::chmod(dead.constData(), 0), 0);
    ASSERT_EQ(::chmod(live.constData(), 0), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QX_UNREADABLE_FOLDER", dir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    const QString filter = "--gtest_filter=AtomicFileUnreadable.ChildWrites";
    if (::geteuid() == 0)
        child.start("setpriv", {"--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-dac_override,-dac_read_search",
                                "--", self, filter});
    else
        child.start(self, {filter});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ::close(held);
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(everyEntry(dir.path()), (QStringList{".qxtmp-live00", "out.xml"}));
    struct stat st {};
    ASSERT_EQ(::stat(live.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
}

// A file replaced keeps its mode only when it is this account's own: one another account planted
// open to all under the name gives its mode to nothing, so what is written stays as private as
// the writer asked.
TEST(AtomicFileMode, OnlyThisAccountsOwnFileGivesItsMode)
{
    if (::geteuid() == 0 && ::getpwnam("daemon") == nullptr)
        GTEST_SKIP() << "needs the daemon account";
    const struct
    {
        const char* name;
        bool another;      // planted by another account
        mode_t planted;
        mode_t written;    // the mode of what the write leaves
        AtomicFile::Replaced replaced = AtomicFile::Replaced::Kept;
    } cases[] = {
        {"this account's private file", false, 0640, 0640},
        {"this account's file open to all", false, 0666, 0666},
        {"another account's file open to all", true, 0666, 0600},
        {"another account's private file", true, 0400, 0600},
        {"this account's file open to all, the write owner-only", false, 0666, 0600, AtomicFile::Replaced::OwnerOnly},
        {"this account's read-only file, the write owner-only", false, 0400, 0400, AtomicFile::Replaced::OwnerOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.another && ::geteuid() != 0)
            continue; // only root can give a file to another account
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("qxacc.fd_"));
        plant(path, "planted");
        const QByteArray name = QFile::encodeName(path);
        if (c.another) {
            ASSERT_EQ(::chown(name.constData(), ::getpwnam("daemon")->pw_uid, ::getpwnam("daemon")->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(name.constData(), c.planted), 0);

        AtomicFile file(path, 0600, c.replaced);
        file.Write("company data", 12);
        file.Commit();

        struct stat st {};
        ASSERT_EQ(::lstat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.written);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(contentOf(path), QByteArray("company data"));
    }
}

} // namespace
