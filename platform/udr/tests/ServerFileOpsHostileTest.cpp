// The file work of the server routines against hostile callers and hostile local
// accounts, without an engine: roots that are links or foreign folders, setuid sources,
// sources that shrink while copied, folders swapped for links while removed, links deleted.
// "Outside" is a folder beside the test root that nothing may touch.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include "platform/text/tests/OtherGroup.h"
#include "platform/udr/FileRoots.h"
#include "platform/udr/FolderTree.h"
#include "platform/udr/ServerFileOps.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "platform/text/tests/FileModeOf.h"

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

// Gives "<absent>" whenever the file can't be opened, so a file that can't be read looks like a
// missing one, while an empty file gives empty bytes. A link is followed, so the bytes are those
// of its target.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// The ASSERT macros leave only this helper, not the test that called it, so after a failure here
// the test goes on with a missing or unfinished file. An existing file is rewritten in place and
// keeps its owner.
void put(const QString& path, const QByteArray& bytes, unsigned mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << s(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    // The mode is set last and by chmod: the umask would narrow a mode given at creation, and
    // writing to a file can clear its setuid bit. So 04755 arrives as exactly 04755.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Restores a seam when the test ends, whatever happens.
template <typename F>
struct SeamGuard
{
    // A reference to the seam variable itself, not a copy, so that the destructor empties the
    // variable that the file routines call.
    F& seam;
    // The hooks set by the tests capture local variables by reference. One left in place would be
    // called by a later test after those variables are gone.
    ~SeamGuard() { seam = nullptr; }
};

// Gives each test two new sibling folders: root, which roots() lists, and outside, which it
// doesn't. A test lays its trap in root, calls a routine, then reads the files put outside by
// SetUp to see that they are unchanged.
class ServerFileOpsHostile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(FileOpsTestRoot());
        ASSERT_TRUE(rootDir.isValid());
        ASSERT_TRUE(outsideDir.isValid());
        // The mode has no write bit for the group or for others, since a root with such a bit can
        // be refused, as the table of root cases shows. Without a usable root the tests of the
        // routines would check nothing.
        ASSERT_EQ(::chmod(QFile::encodeName(rootDir.path()).constData(), 0755), 0);
        root = rootDir.path();
        outside = outsideDir.path();
        put(outside + QStringLiteral("/secret.txt"), "secret");
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/keep/deep")));
        put(outside + QStringLiteral("/keep/deep/file.txt"), "kept");
    }

    // Builds a new object from the root on each use, so no call depends on what an earlier one
    // found.
    FileRoots roots() const { return FileRoots({s(root)}); }

    // cleanPath resolves the ".." as text, which puts the folder beside the test root and keeps
    // ".." out of its name. That matters because a root line containing ".." is refused.
    QTemporaryDir rootDir{QDir::cleanPath(FileOpsTestRoot() + QStringLiteral("/../hostile-root-XXXXXX"))};
    QTemporaryDir outsideDir{QDir::cleanPath(FileOpsTestRoot() + QStringLiteral("/../hostile-outside-XXXXXX"))};
    QString root, outside;
};

// --- roots that a local account could have prepared ----------------------------------

// Gives the folder to a shared group of another name than the engine's account.
void giveToSharedGroup(const QString& folder)
{
    ::chown(QFile::encodeName(folder).constData(), uid_t(-1), GroupOfAnotherName().value_or(::getegid()));
}

struct RootCase
{
    const char* name;
    // Prepares the folder on disk and returns the root line for it. The cases share one root and
    // run in table order: the line "/real/.." builds on the folder "real" made by the first case,
    // so it is refused for its form and not because the folder is missing.
    std::function<QString(const QString& base, const QString& outside)> make; // gives the root line
    bool accepted;
};

// Each case makes one folder and loads it as the only root. Then three views must agree: the list
// of refusals, whether Locate gives a path below it, and what FEXIST answers for a file below it.
TEST_F(ServerFileOpsHostile, RootsThatAnotherAccountCouldMoveAreRefused)
{
    if (!GroupOfAnotherName())
        GTEST_SKIP() << "this account can give a folder no shared group";
    // Found at run time, because the answer to the private group case depends on the account
    // running the test: the same 0775 folder is accepted if no other account is in the group and
    // refused otherwise.
    const bool privateGroup = IsPrivateGroupOf(::geteuid(), ::getegid());
    const RootCase cases[] = {
        {"a real folder of the engine's account", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/real"));
             return b + QStringLiteral("/real");
         }, true},
        {"a link to /", [](const QString& b, const QString&) {
             QFile::link(QStringLiteral("/"), b + QStringLiteral("/to-slash"));
             return b + QStringLiteral("/to-slash");
         }, false},
        {"a link to a folder outside", [](const QString& b, const QString& o) {
             QFile::link(o, b + QStringLiteral("/to-outside"));
             return b + QStringLiteral("/to-outside");
         }, false},
        {"a folder below a link", [](const QString& b, const QString& o) {
             // "keep" is a real folder that SetUp made outside, so the path does lead to a folder.
             // The refusal must come from the link in the middle of the path, not only from a
             // check of its last part.
             QFile::link(o, b + QStringLiteral("/via"));
             return b + QStringLiteral("/via/keep");
         }, false},
        {"a file", [](const QString& b, const QString&) {
             put(b + QStringLiteral("/plain"), "x");
             return b + QStringLiteral("/plain");
         }, false},
        {"a missing folder", [](const QString& b, const QString&) { return b + QStringLiteral("/none"); }, false},
        {"writable by everyone", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/open"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/open")).constData(), 0777);
             return b + QStringLiteral("/open");
         }, false},
        {"writable by everyone with the sticky bit", [](const QString& b, const QString&) {
             // In a sticky folder an entry can be renamed or deleted only by its owner, the
             // folder's owner or root. Other accounts may add files but can't swap what is already
             // there, which is why 01777 is accepted where 0777 is not.
             QDir().mkpath(b + QStringLiteral("/sticky"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/sticky")).constData(), 01777);
             return b + QStringLiteral("/sticky");
         }, true},
        {"below a folder writable by everyone", [](const QString& b, const QString&) {
             // The inner folder has ordinary permissions. What counts is its parent: with 0777
             // there, any account could rename "inner" and put a folder or link of its own in its
             // place, so the check has to climb the whole path.
             QDir().mkpath(b + QStringLiteral("/openparent/inner"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/openparent")).constData(), 0777);
             return b + QStringLiteral("/openparent/inner");
         }, false},
        {"writable by a shared group", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/group"));
             // Only the group changes, as uid_t(-1) keeps the owner. The folder still belongs to
             // the account, so the refusal can come only from the group's write bit in 0775.
             giveToSharedGroup(b + QStringLiteral("/group"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/group")).constData(), 0775);
             return b + QStringLiteral("/group");
         }, false},
        {"below a folder writable by a shared group", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/groupparent/inner"));
             giveToSharedGroup(b + QStringLiteral("/groupparent"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/groupparent")).constData(), 0770);
             return b + QStringLiteral("/groupparent/inner");
         }, false},
        // umask 002 in the account's private group: no other account is in it.
        {"writable by the account's private group", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/private"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/private")).constData(), 0775);
             return b + QStringLiteral("/private");
         }, privateGroup},
        {"writable by a shared group with the sticky bit", [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/groupsticky"));
             giveToSharedGroup(b + QStringLiteral("/groupsticky"));
             ::chmod(QFile::encodeName(b + QStringLiteral("/groupsticky")).constData(), 01775);
             return b + QStringLiteral("/groupsticky");
         }, true},
        {"a relative folder", [](const QString&, const QString&) { return QStringLiteral("tmp/qx"); }, false},
        {"a folder with ..", [](const QString& b, const QString&) { return b + QStringLiteral("/real/.."); }, false},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = c.make(root, outside);
        const FileRoots r({s(line)});
        EXPECT_EQ(r.Refusals().empty(), c.accepted);
        // No accepted folder holds a secret.txt, so Locate must give a path for a name that
        // doesn't exist yet. Copies and new folders need that for their targets.
        EXPECT_EQ(r.Locate(s(line + QStringLiteral("/secret.txt"))).has_value(), c.accepted);
        // Under a refused root the routine cannot answer for a plain absolute path: not a plain
        // "not there". A path that is not one names nothing.
        const bool plainAbsolute = line.startsWith(u'/') && !line.contains(QStringLiteral(".."));
        // The accepted folders don't hold this file, so the answer there is 0. Behind the link to
        // the outside folder it does exist, and a routine that followed the link would answer 1
        // instead of kCannotLook. For "tmp/qx" and "/real/.." the answer is 0.
        EXPECT_EQ(FileOperation(r, "FEXIST", s(line + QStringLiteral("/keep/deep/file.txt")), ""),
                  c.accepted || !plainAbsolute ? 0 : kCannotLook);
    }
}

// The test runs as root, whom the system would let create a folder here in spite of the foreign
// owner. So only the check of the root's owner can keep MKDIR from making one.
TEST_F(ServerFileOpsHostile, ARootOwnedByAnotherAccountIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder away needs root";
    const QString foreign = root + QStringLiteral("/foreign");
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    const FileRoots r({s(foreign)});
    // An ASSERT, because the next line reads the first refusal and would run past the end of an
    // empty list.
    ASSERT_EQ(r.Refusals().size(), 1u);
    EXPECT_NE(r.Refusals()[0].find("owned by another account"), std::string::npos) << r.Refusals()[0];
    EXPECT_EQ(DirectoryTest(r, "MKDIR", s(foreign + QStringLiteral("/made"))), kCannotLook);
    EXPECT_FALSE(QFileInfo::exists(foreign + QStringLiteral("/made")));
}

TEST_F(ServerFileOpsHostile, TheRootsFileNamesRootsAccountsAndDatabases)
{
    const QString conf = root + QStringLiteral("/qxfileops.conf");
    const QString sysDb = root + QStringLiteral("/sys.fdb");
    put(sysDb, "db");
    // Covers the forms a line can take: a comment, a bare path, a path after "root", a user, a
    // database with blanks and a comment behind it, and a word that means nothing. The bad lines
    // are collected as refusals and don't keep the good ones from working.
    put(conf, (QStringLiteral("# roots\n") + root + QStringLiteral("\nroot ") + outside
               + QStringLiteral("/missing\nuser AMBREL\ndatabase ") + sysDb + QStringLiteral("  # the system database\nnonsense\n"))
                  .toUtf8());
    const FileRoots r = FileRoots::Load(s(conf));
    EXPECT_TRUE(r.Locate(s(root + QStringLiteral("/a"))).has_value());
    EXPECT_EQ(r.Refusals().size(), 2u); // the missing root and the line not understood
    // Holds only if the blanks and the comment behind the database path were cut off before the
    // path was compared.
    EXPECT_TRUE(r.Allows("AMBREL", s(sysDb)));
    EXPECT_FALSE(r.Allows("SYSDBA", s(sysDb))) << "a user list replaces the default accounts";
    // With no lists, a database file of this name is accepted for AMBREL, as the next table shows.
    // A database line replaces those defaults and doesn't add to them.
    EXPECT_FALSE(r.Allows("AMBREL", s(root + QStringLiteral("/qxaccdef.fdb"))));
}

struct CallerCase
{
    const char* name;
    const char* user;
    const char* database;
    bool allowed;
};

// The account and the database must both fit: MALLORY fails in qxaccdef.fdb, and SYSDBA fails in
// evil.fdb. Account names are compared with their case, so "ambrel" is not AMBREL, and an empty
// database name is refused.
TEST(FileRootsCallers, WithoutListsOnlyTheSuiteAccountsInTheSuiteDatabases)
{
    const CallerCase cases[] = {
        {"the suite's account in the system database", "AMBREL", "/srv/data/qxaccdef.fdb", true},
        {"SYSDBA in the file-manager database", "SYSDBA", "/srv/data/qxfileman.fdb", true},
        {"another account", "MALLORY", "/srv/data/qxaccdef.fdb", false},
        {"an account named in lower case", "ambrel", "/srv/data/qxaccdef.fdb", false},
        {"a foreign database declaring the routines", "SYSDBA", "/home/mallory/evil.fdb", false},
        {"an accounting database", "AMBREL", "/srv/data/001/qxacc.fdb", false},
        {"no database name", "AMBREL", "", false},
    };
    const FileRoots r(std::vector<std::string>{});
    for (const CallerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.Allows(c.user, c.database), c.allowed);
    }
}

// --- the routines --------------------------------------------------------------------

TEST_F(ServerFileOpsHostile, CopiesGetPlainPermissionsNeverTheSourceOwnersBits)
{
    // The expected mode of a new file is the source's mode limited to 0644. For example 01711
    // keeps only the owner's read and write bits and gives 0600, while 0666 loses the write bits
    // of group and others and gives 0644. Set-id, sticky and execute bits never pass over.
    struct Case { const char* name; unsigned sourceMode; bool foreignOwner; unsigned expected; };
    const Case cases[] = {
        {"a setuid program of another account", 04755, true, 0644},
        {"a setgid program", 02755, false, 0644},
        {"a file writable by everyone", 0666, false, 0644},
        {"a private backup", 0600, false, 0600},
        {"a sticky executable", 01711, false, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = root + QStringLiteral("/source");
        const QString target = root + QStringLiteral("/target");
        // The target must be new in each case. A copy over an existing file follows another rule
        // and starts from the permissions of that file.
        QFile::remove(target);
        put(source, "#!/bin/sh\n", c.sourceMode);
        // Only root can give a file away. Under another account the case still runs with a source
        // of its own and checks the mode. As put() rewrites the file in place, the foreign owner
        // stays for the later cases too.
        if (c.foreignOwner && ::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(source).constData(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), c.sourceMode), 0); // chown clears setuid
        EXPECT_EQ(FileOperation(roots(), "FCOPY", s(source), s(target)), 1);
        EXPECT_EQ(FileModeOf(target), c.expected);
        // The copy belongs to the account that runs the routine, even where the source belongs to
        // another one.
        EXPECT_EQ(QFileInfo(target).ownerId(), ::geteuid());
        EXPECT_EQ(contentOf(target), QByteArray("#!/bin/sh\n"));
    }
}

// A restore puts the system database in place by copying over it: the engine's group keeps
// its access, and nothing the source kept private becomes readable by others.
TEST_F(ServerFileOpsHostile, ACopyOverAFileKeepsItsPermissions)
{
    // The target's mode is the start, and bits are only taken away. With a target of 0644 and a
    // source of 0600, others lose their read bit and the result is 0640, while the group keeps its
    // own. A private target stays at 0600 although the source is public, and 04755 becomes 0755
    // without the setuid bit.
    struct Case { const char* name; unsigned targetMode; unsigned sourceMode; unsigned expected; };
    const Case cases[] = {
        {"a system database shared with the engine's group", 0660, 0600, 0660},
        {"a file readable by everyone from a public source", 0644, 0644, 0644},
        {"a file readable by everyone from a private source", 0644, 0600, 0640},
        {"a private file from a public source", 0600, 0644, 0600},
        {"a setuid file", 04755, 0644, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = root + QStringLiteral("/restored");
        const QString target = root + QStringLiteral("/placed");
        put(source, "new content", c.sourceMode);
        put(target, "old content", c.targetMode);
        EXPECT_EQ(FileOperation(roots(), "FCOPY", s(source), s(target)), 1);
        EXPECT_EQ(FileModeOf(target), c.expected);
        EXPECT_EQ(contentOf(target), QByteArray("new content"));
    }
}

TEST_F(ServerFileOpsHostile, ACopyWhoseSourceChangesSizeWhileReadLeavesNoTarget)
{
    struct Case { const char* name; std::function<void(const QString& source)> change; };
    const Case cases[] = {
        {"the source shrinks", [](const QString& src) { ::truncate(QFile::encodeName(src).constData(), 10); }},
        {"the source is emptied", [](const QString& src) { ::truncate(QFile::encodeName(src).constData(), 0); }},
        {"the source grows", [](const QString& src) {
             QFile f(src);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(QByteArray(5000, 'g'));
         }},
    };
    // Made before the loop, so the seam is emptied also when an ASSERT leaves the test in the
    // middle of a case.
    SeamGuard<std::function<void()>> guard{ServerFileOpsSeams::afterSourceOpened};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = root + QStringLiteral("/big.fbk");
        const QString target = root + QStringLiteral("/copy.fbk");
        put(source, QByteArray(300000, 'b'));
        QFile::remove(target);
        // The hook runs inside FileOperation, after the source was opened. The 300000 bytes then
        // become 10, 0 or 305000, so a size taken at opening no longer fits what can be read.
        ServerFileOpsSeams::afterSourceOpened = [&] { c.change(source); };
        // The answer is 0, a failed copy, and not -1: the paths could be looked at, but the
        // content was not one consistent file. A short or mixed backup must not stand under the
        // target's name.
        EXPECT_EQ(FileOperation(roots(), "FCOPY", s(source), s(target)), 0);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(QDir(root).entryList(QDir::Files).filter(QStringLiteral("copy.fbk")), QStringList());
    }
}

// A copy killed while it wrote leaves its temporary file in the target folder: the next copy
// into that folder removes it, and only what is proven a dead writer's own: a temporary file
// that a live writer holds locked, one of another account, one with a second name and a file
// of another name all stay.
TEST_F(ServerFileOpsHostile, TheNextCopyOrRemovalInTheFolderRemovesWhatAKilledCopyLeft)
{
    struct Case { const char* name; const char* file; std::function<void(const QString& path)> make; bool removed; };
    // An flock lock lasts as long as the open file it was taken on. The descriptor is therefore
    // kept out here, so that the lock is still held while the routine runs.
    int held = -1;
    // The leftovers that count have six characters after ".qxtmp-", as in Dead01. Longer1 has
    // seven, so that file stays although it starts the same way. Dead01 is the only one with
    // nothing that speaks for keeping it.
    const Case cases[] = {
        {"a killed copy's temporary file", ".qxtmp-Dead01", [](const QString&) {}, true},
        {"one a live writer holds", ".qxtmp-Live01", [&held](const QString& p) {
             held = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         }, false},
        {"one of another account", ".qxtmp-Other1", [](const QString& p) {
             ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
         }, false},
        {"one with a second name", ".qxtmp-Link01", [this](const QString& p) {
             // A hard link gives the file a second name outside the root, so its link count is 2.
             // The name is removed after each mode, since link() fails if the new name already
             // exists and the second round would stop here.
             ASSERT_EQ(::link(QFile::encodeName(p).constData(), QFile::encodeName(outside + QStringLiteral("/second")).constData()), 0);
         }, false},
        {"a name no writer makes", ".qxtmp-Longer1", [](const QString&) {}, false},
    };
    const QString source = root + QStringLiteral("/qxacc.fbk");
    put(source, "backup");
    // The clean-up must happen with a copy and with a removal alike. Each mode has a folder of its
    // own, so the second finds all five files again and not what the first one left.
    for (const char* mode : {"FCOPY", "FDEL"}) {
        SCOPED_TRACE(mode);
        const QString folder = root + QStringLiteral("/company-") + QLatin1String(mode);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const Case& c : cases) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
            put(path, QByteArray(72000, 'x'), 0600);
            c.make(path);
        }
        const QString target = folder + QStringLiteral("/qxacc.fbk");
        if (qstrcmp(mode, "FDEL") == 0) { // a half restore beside the data set, cleared
            put(target, "half");
            ASSERT_EQ(FileOperation(roots(), mode, s(target), std::string()), 1);
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            ASSERT_EQ(FileOperation(roots(), mode, s(source), s(target)), 1);
            EXPECT_EQ(contentOf(target), QByteArray("backup"));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(c.file)), !c.removed);
        }
        ::close(held);
        held = -1;
        ::unlink(QFile::encodeName(outside + QStringLiteral("/second")).constData());
    }
}

// A target whose name is as long as the file system allows is copied like any other, and a
// copy that fails says why, naming the target, with no file left behind.
TEST_F(ServerFileOpsHostile, CopiesToTheLongestNamesAndSaysWhyACopyFailed)
{
    const QString source = root + QStringLiteral("/a.fbk");
    put(source, "backup");
    // Adding seven characters, as many as ".qxtmp-" has, to a name of 248 gives 255, which still
    // fits, but 249 gives 256, which doesn't. A temporary name made by lengthening the target's
    // would fail from 249 on. 255 is the limit itself.
    for (const int length : {248, 249, 255}) {
        SCOPED_TRACE(length);
        const QString target = root + u'/' + QString(length, u'n');
        std::string reason;
        EXPECT_EQ(FileOperation(roots(), "FCOPY", s(source), s(target), &reason), 1) << reason;
        EXPECT_EQ(contentOf(target), QByteArray("backup"));
        EXPECT_TRUE(reason.empty()) << reason;
    }
    // The Hidden flag is needed, because names that begin with a dot are otherwise left out of the
    // list and the check would pass whatever was there.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".qxtmp-")), QStringList());

    // Refused at the target: a link there, and a name longer than the file system allows.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), root + QStringLiteral("/over")));
    // The two failures answer differently: -1 for a link leading outside, about which the routine
    // can't say anything, and 0 for a name that the file system itself turns down.
    struct Case { const char* name; QString target; int wbool; const char* why; };
    const Case cases[] = {
        {"a link at the target leading outside", root + QStringLiteral("/over"), -1, "cannot look at"},
        {"a name of 256 bytes", root + u'/' + QString(256, u'n'), 0, "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        std::string reason;
        EXPECT_EQ(FileOperation(roots(), "FCOPY", s(source), s(c.target), &reason), c.wbool);
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        EXPECT_NE(reason.find(s(QFileInfo(c.target).fileName())), std::string::npos) << reason;
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    }
    EXPECT_EQ(contentOf(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
}

TEST_F(ServerFileOpsHostile, RmdirFollowsNoFolderSwappedForALink)
{
    struct Case { const char* name; const char* swapped; };
    const Case cases[] = {
        {"a folder directly inside", "top/sub"},
        {"a folder two levels down", "top/sub/deeper"},
    };
    // The seam is called with the path of a folder just before the removal goes down into it. That
    // is the moment between looking at a folder and entering it, when a swap would do harm.
    SeamGuard<std::function<void(const std::string&)>> guard{FolderTreeSeams::beforeDescend};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString top = root + QStringLiteral("/top");
        ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/sub/deeper")));
        put(top + QStringLiteral("/sub/deeper/f.txt"), "f");
        put(top + QStringLiteral("/sub/g.txt"), "g");
        const QString victim = root + QLatin1Char('/') + QString::fromUtf8(c.swapped);
        bool swapped = false;
        FolderTreeSeams::beforeDescend = [&](const std::string& folder) {
            // The swap is done once and only for the folder of this case. The path is compared as
            // full text, so the other folders of the tree are passed without a change.
            if (folder != s(victim) || swapped)
                return;
            // The hostile peer moves the folder away and leaves a link to the outside in its place.
            swapped = QDir().rename(victim, root + QStringLiteral("/moved")) && QFile::link(outside + QStringLiteral("/keep"), victim);
        };
        DirectoryTest(roots(), "RMDIR", s(top));
        // Without this check the test would also pass if the hook never ran or the rename failed,
        // and nothing had been tried. Whether RMDIR reports success is left open; what counts is
        // that the files outside survive.
        EXPECT_TRUE(swapped);
        EXPECT_EQ(contentOf(outside + QStringLiteral("/keep/deep/file.txt")), QByteArray("kept"));
        EXPECT_EQ(contentOf(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
        // Clears both places for the next case: the rename to "moved" would fail if a filled
        // folder of that name were still there. The removal deletes a link itself and doesn't go
        // through it.
        QDir(top).removeRecursively();
        QDir(root + QStringLiteral("/moved")).removeRecursively();
    }
}

struct LinkCase
{
    const char* name;
    // "F" calls FileOperation with both paths, and "D" calls DirectoryTest, which takes only the
    // first.
    const char* routine;
    const char* mode;
    const char* path1; // %R the root, %O outside
    const char* path2;
    int wbool;
    const char* linkAfter; // what stands at %R/link after the call: "link" or "<absent>"
    const char* made;      // a file or folder below the root the call made, or nullptr
};

// A link is followed only by its target's text and only to a path inside the roots; one
// leading outside them, and a link a call would remove or replace as a folder, is "cannot
// look" (-1), never "not there".
TEST_F(ServerFileOpsHostile, LinksAreFollowedOnlyToPathsInsideTheRoots)
{
    const LinkCase cases[] = {
        {"FDEL of a link to a file outside removes the link", "F", "FDEL", "%R/link", "", 1, "<absent>", nullptr},
        {"FEXIST of a link to a file outside", "F", "FEXIST", "%R/link", "", -1, "link", nullptr},
        {"FEXIST through a link to a folder outside", "F", "FEXIST", "%R/outlink/secret.txt", "", -1, "link", nullptr},
        {"FCOPY from a link leading outside", "F", "FCOPY", "%R/link", "%R/copied", -1, "link", nullptr},
        {"FCOPY over a link leading outside", "F", "FCOPY", "%R/plain.txt", "%R/link", -1, "link", nullptr},
        {"FCOPY through a link to a folder inside", "F", "FCOPY", "%R/plain.txt", "%R/dirlink/x", 1, "link", "dir/x"},
        {"FEXIST through a link to a folder inside", "F", "FEXIST", "%R/dirlink/inner.txt", "", 1, "link", nullptr},
        {"FEXIST through a relative link with .. that stays inside", "F", "FEXIST", "%R/rellink/inner.txt", "", 1, "link",
         nullptr},
        {"FEXIST of a missing file through a link inside", "F", "FEXIST", "%R/dirlink/none.txt", "", 0, "link", nullptr},
        {"FEXIST of a link to a folder, no file", "F", "FEXIST", "%R/dirlink", "", 0, "link", nullptr},
        {"DEXIST of a link to a folder inside", "D", "DEXIST", "%R/dirlink", "", 1, "link", nullptr},
        {"DEXIST of a link to a folder outside", "D", "DEXIST", "%R/outlink", "", -1, "link", nullptr},
        {"MKDIR through a link inside", "D", "MKDIR", "%R/dirlink/made/deeper", "", 1, "link", "dir/made/deeper"},
        {"MKDIR through a link outside", "D", "MKDIR", "%R/outlink/made", "", -1, "link", nullptr},
        {"RMDIR of a link to a folder", "D", "RMDIR", "%R/dirlink", "", -1, "link", nullptr},
        {"a loop of links", "F", "FEXIST", "%R/loop/x", "", -1, "link", nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link this way deletes the link and not what it points to. Each case starts
        // with the same set of links, whatever the one before it removed, replaced or copied.
        for (const char* name : {"/link", "/dirlink", "/rellink", "/outlink", "/loop", "/copied"})
            QFile::remove(root + QLatin1String(name));
        QDir(root + QStringLiteral("/dir")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/dir")));
        put(root + QStringLiteral("/dir/inner.txt"), "inner");
        put(root + QStringLiteral("/plain.txt"), "plain");
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), root + QStringLiteral("/link")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/dir"), root + QStringLiteral("/dirlink")));
        // The link's text is "../", the root's own name and "/dir". It steps out to the parent and
        // comes back in, so what must be judged is where the path ends, not the ".." in it.
        ASSERT_TRUE(QFile::link(QStringLiteral("../") + QFileInfo(root).fileName() + QStringLiteral("/dir"),
                                root + QStringLiteral("/rellink")));
        ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/outlink")));
        // The link points to itself, so following it never ends. The routine has to give up and
        // answer -1.
        ASSERT_EQ(::symlink("loop", s(root + QStringLiteral("/loop")).c_str()), 0);
        const auto expand = [&](const char* p) {
            return s(QString::fromUtf8(p).replace(QLatin1String("%R"), root).replace(QLatin1String("%O"), outside));
        };
        const int got = *c.routine == 'F' ? FileOperation(roots(), c.mode, expand(c.path1), expand(c.path2))
                                          : DirectoryTest(roots(), c.mode, expand(c.path1));
        EXPECT_EQ(got, c.wbool);
        // isSymLink looks at the entry itself. A copy that replaced the link with a plain file
        // would therefore show as "<absent>" here and not pass for an intact link.
        EXPECT_EQ(QFileInfo(root + QStringLiteral("/link")).isSymLink() ? QByteArray("link") : QByteArray("<absent>"),
                  QByteArray(c.linkAfter));
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/dirlink")).isSymLink());
        EXPECT_EQ(contentOf(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
        EXPECT_EQ(contentOf(root + QStringLiteral("/dir/inner.txt")), QByteArray("inner"));
        EXPECT_EQ(contentOf(root + QStringLiteral("/copied")), QByteArray("<absent>"));
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"keep", "secret.txt"}));
        // What is left besides inner.txt is what the call made. For "dir/made/deeper" that is
        // "made"; for a case without a result it must be nothing, so a write through a link at the
        // wrong place shows up as well.
        QStringList made = QDir(root + QStringLiteral("/dir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        made.removeAll(QStringLiteral("inner.txt"));
        EXPECT_EQ(made.isEmpty(), c.made == nullptr) << made.join(QLatin1Char(' ')).toStdString();
        if (c.made) {
            EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(c.made)));
        }
    }
}

// A folder the server's account may not search hides what is in it: "cannot look", never
// "not there".
TEST_F(ServerFileOpsHostile, AFolderTheAccountMayNotSearchIsCannotLook)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root searches every folder";
    const QString locked = root + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked + QStringLiteral("/sub")));
    put(locked + QStringLiteral("/f.txt"), "f");
    ASSERT_EQ(::chmod(s(locked).c_str(), 0), 0);
    // Without the old permissions back, the temporary folder could not be cleared at the end of
    // the test. The guard also runs when a check leaves the test early.
    const auto unlock = qScopeGuard([&] { ::chmod(s(locked).c_str(), 0755); });
    EXPECT_EQ(FileOperation(roots(), "FEXIST", s(locked + QStringLiteral("/f.txt")), ""), -1);
    // This file was never made, but from outside the locked folder nobody can tell, so the answer
    // is -1 as for the existing one. The last check is the contrast: in a root that can be
    // searched, a missing folder is plainly 0.
    EXPECT_EQ(FileOperation(roots(), "FEXIST", s(locked + QStringLiteral("/sub/f.txt")), ""), -1);
    EXPECT_EQ(FileOperation(roots(), "FDEL", s(locked + QStringLiteral("/f.txt")), ""), -1);
    EXPECT_EQ(DirectoryTest(roots(), "DEXIST", s(locked + QStringLiteral("/sub"))), -1);
    EXPECT_EQ(FileOperation(roots(), "FEXIST", s(root + QStringLiteral("/none/f.txt")), ""), 0);
}

TEST_F(ServerFileOpsHostile, BlobWrittenFilesAreTheServersOwnAndPrivate)
{
    const QString target = root + QStringLiteral("/qxacc.42");
    // The order is open, write, commit, and the content is read under the target's name only after
    // Commit. The file has no source to take permissions from, so it gets 0600.
    AtomicFileWriter out(roots(), s(target));
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.Write("backup", 6));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(FileModeOf(target), 0600);
    EXPECT_EQ(contentOf(target), QByteArray("backup"));
    // A link standing at the target is neither followed nor replaced.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), root + QStringLiteral("/over")));
    // The refusal comes when the writer is opened, before any content is handed over, so a caller
    // has to ask IsOpen before it writes.
    AtomicFileWriter overLink(roots(), s(root + QStringLiteral("/over")));
    EXPECT_FALSE(overLink.IsOpen());
    EXPECT_EQ(contentOf(outside + QStringLiteral("/secret.txt")), QByteArray("secret"));
}

} // namespace
