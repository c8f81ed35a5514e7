// Folder and file utilities, the buffered stream, the scrambler and the module registry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "core/FileUtils.h"
#include "core/FolderUtils.h"
#include "core/IModuleForm.h"
#include "core/MessageHook.h"
#include "tools/testsupport/PlantedLink.h"
#include "tools/testsupport/MessageRecorder.h"
#include "core/ModuleRegistry.h"
#include "core/SystemUtils.h"
#include "core/TBufFileStream.h"
#include "core/TSystemDef.h"
#include "core/TextScramble.h"
#include "platform/text/tests/FileModeOf.h"
#include "platform/udr/FolderTree.h"

namespace {

// Creates the parent folders too, so a test can build a tree just by naming its files. A failed
// ASSERT leaves only this helper; the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file and an empty one both give an empty array, so the tests compare with content that
// is not empty.
QByteArray readWholeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The data root is the folder "root" inside the temporary folder. Its siblings therefore count as
// outside the data root, yet are still cleaned up with the test.
class FolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        SystemDef().DATAROOT = dir.filePath(QStringLiteral("root"));
        QDir().mkpath(SystemDef().DATAROOT);
    }
    void TearDown() override
    {
        // The temporary folder goes away with the fixture, so SystemDef must not keep pointing at
        // it.
        ResetSystemDef();
    }
    // Only joins the text; nothing is created on disk.
    QString data(const QString& rel) const { return SystemDef().DATAROOT + u'/' + rel; }
    QTemporaryDir dir;
    MessageRecorder recorder;
};

TEST_F(FolderTest, SafeDirectory)
{
    struct Case { const char* name; QString path; bool safe; };
    // The path is resolved before it is judged: data/../../x under the root ends up beside the
    // root and is refused, although its text begins with the data root. A pattern is judged by the
    // folder it stands in.
    const Case cases[] = {
        {"empty", QString(), false},
        {"root", QStringLiteral("/"), false},
        {"home", QDir::homePath(), false},
        {"the data root itself", SystemDef().DATAROOT, false},
        {"below the data root", data(QStringLiteral("data/a")), true},
        {"climbing out with ..", data(QStringLiteral("data/../../x")), false},
        {"outside", dir.filePath(QStringLiteral("other")), false},
        {"pattern below the data root", data(QStringLiteral("data/qxacc.*")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnIsSafeDirectory(c.path), c.safe);
    }
}

// The data root may hold the system database's folder (a shared root added over it listed
// it as an area): that folder, the folders above it, any folder holding a system database
// and the program folder stay out of every copy and delete.
TEST_F(FolderTest, SafeDirectoryKeepsOutTheSystemAndProgramFolders)
{
    SystemDef().SYSDIR = data(QStringLiteral("quorin/data"));
    SystemDef().PROGDIR = data(QStringLiteral("prog/bin"));
    // Both files have to exist. SYSDIR points to the first one's folder, while "old" is recognised
    // only by the database file found in it.
    writeBytes(data(QStringLiteral("quorin/data/qxaccdef.fdb")), "system");
    writeBytes(data(QStringLiteral("old/qxaccdef.fdb")), "another system");
    struct Case { const char* name; QString path; bool safe; };
    // Being below the data root is not enough here. The path 0001/.. leads back to the system
    // folder, and the pattern * would take in qxaccdef.fdb, so both are refused. A data set folder
    // or a single named file in the same place remains allowed.
    const Case cases[] = {
        {"the system database's folder", data(QStringLiteral("quorin/data")), false},
        {"the folder above it", data(QStringLiteral("quorin")), false},
        {"reached through ..", data(QStringLiteral("quorin/data/0001/..")), false},
        {"its files by pattern", data(QStringLiteral("quorin/data/*")), false},
        {"a folder holding a system database", data(QStringLiteral("old")), false},
        {"the program folder", data(QStringLiteral("prog/bin")), false},
        {"above the program folder", data(QStringLiteral("prog")), false},
        {"a data set beside the system database", data(QStringLiteral("quorin/data/0001")), true},
        {"a file beside the system database", data(QStringLiteral("quorin/data/qxacc.fb_")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnIsSafeDirectory(c.path), c.safe);
    }
    // The delete itself has to apply the same check, so a caller that did not ask beforehand is
    // stopped as well.
    EXPECT_FALSE(fnRemoveDirectory(data(QStringLiteral("quorin")), false, false));
    EXPECT_EQ(readWholeFile(data(QStringLiteral("quorin/data/qxaccdef.fdb"))), QByteArray("system"));
}

TEST_F(FolderTest, SafeDirectoryFollowsLinks)
{
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), data(QStringLiteral("link"))));
    // The folder "sub" does not exist. The link above it is still resolved, and the path is found
    // to lie outside the data root.
    EXPECT_FALSE(fnIsSafeDirectory(data(QStringLiteral("link/sub"))));
}

// A folder whose own name holds a pattern's character is that folder alone: removing it leaves
// the data sets whose names the pattern would match.
TEST_F(FolderTest, AFolderNamedLikeAPatternIsRemovedAloneNeverWhatItWouldMatch)
{
    // Read as patterns, both names would match the neighbouring folder 0001.
    for (const QString& name : {QStringLiteral("0*"), QStringLiteral("000?")}) {
        SCOPED_TRACE(name.toStdString());
        writeBytes(data(QStringLiteral("sets/") + name + QStringLiteral("/qxacc.fdb")), "own");
        writeBytes(data(QStringLiteral("sets/0001/qxacc.fdb")), "other");
        EXPECT_TRUE(fnRemoveDirectory(data(QStringLiteral("sets/") + name), false, true));
        EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("sets/") + name)));
        EXPECT_EQ(readWholeFile(data(QStringLiteral("sets/0001/qxacc.fdb"))), QByteArray("other"));
    }
}

// A refusal has three parts: the result is false, the files stay, and the operator gets exactly
// one message naming the path.
TEST_F(FolderTest, RemoveRefusesAnUnsafePathWithTheMessage)
{
    writeBytes(dir.filePath(QStringLiteral("other/f")), "x");
    EXPECT_FALSE(fnRemoveDirectory(dir.filePath(QStringLiteral("other")), false, false));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("other/f"))));
    ASSERT_EQ(recorder.texts().size(), 1);
    EXPECT_EQ(recorder.texts().first(),
              QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ").arg(dir.filePath(QStringLiteral("other"))));
}

TEST_F(FolderTest, RemoveAndCopyInsideTheDataRoot)
{
    writeBytes(data(QStringLiteral("a/qxacc.fdb")), "db");
    writeBytes(data(QStringLiteral("a/qxacc.ini")), "ini");
    writeBytes(data(QStringLiteral("a/other.txt")), "o");
    writeBytes(data(QStringLiteral("a/sub/deep")), "d");

    // With a pattern, only the matching files are copied, and the target folder is created on the
    // way.
    EXPECT_TRUE(fnCopyDirectory(data(QStringLiteral("a/qxacc.*")), data(QStringLiteral("b"))));
    EXPECT_EQ(readWholeFile(data(QStringLiteral("b/qxacc.fdb"))), QByteArray("db"));
    EXPECT_EQ(readWholeFile(data(QStringLiteral("b/qxacc.ini"))), QByteArray("ini"));
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("b/other.txt"))));

    // Without a pattern, the whole folder is copied with its subfolders. Its content lands
    // directly in "c", giving c/sub/deep and not c/a/sub/deep.
    EXPECT_TRUE(fnCopyDirectory(data(QStringLiteral("a")), data(QStringLiteral("c"))));
    EXPECT_EQ(readWholeFile(data(QStringLiteral("c/sub/deep"))), QByteArray("d"));
    // A copy into its own subfolder would meet its own output while reading, so it is refused.
    EXPECT_FALSE(fnCopyDirectory(data(QStringLiteral("a")), data(QStringLiteral("a/sub/x")))); // into itself

    // The target has to lie inside the data root just like the source. The message names both
    // paths, and the last one is read because the refusal before it may have left its own.
    EXPECT_FALSE(fnCopyDirectory(data(QStringLiteral("a")), dir.filePath(QStringLiteral("out"))));
    EXPECT_EQ(recorder.texts().last(), QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。")
                                   .arg(data(QStringLiteral("a")), dir.filePath(QStringLiteral("out"))));

    EXPECT_TRUE(fnRemoveDirectory(data(QStringLiteral("a")), false, true));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("a"))));
    // Removing a folder directly below the data root must not take the emptied root with it.
    EXPECT_TRUE(QFileInfo::exists(SystemDef().DATAROOT));
}

// A hostile account with write access inside the data root: links planted in the tree are
// removed as links, and a folder swapped for a link to the outside while the delete runs is
// never entered; what lies outside is untouched.
TEST_F(FolderTest, RemoveNeverFollowsALink)
{
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeBytes(outside + QStringLiteral("/keep/file"), "kept");
    writeBytes(outside + QStringLiteral("/secret"), "secret");
    // The function "plant" changes the tree before the delete starts; "swapped" names the folder
    // to be exchanged for a link while the delete is running. A case uses one or the other.
    struct Case { const char* name; const char* removed; std::function<void(const QString& tree)> plant; const char* swapped; };
    const Case cases[] = {
        {"a link to a folder outside, inside the tree", "tree",
         [&](const QString& tree) { QFile::link(outside + QStringLiteral("/keep"), tree + QStringLiteral("/sub/link")); }, nullptr},
        {"a link to a file outside, inside the tree", "tree",
         [&](const QString& tree) { QFile::link(outside + QStringLiteral("/secret"), tree + QStringLiteral("/sub/file-link")); }, nullptr},
        {"the removed path itself a link", "tree/sub/link",
         [&](const QString& tree) { QFile::link(outside + QStringLiteral("/keep"), tree + QStringLiteral("/sub/link")); }, nullptr},
        {"a folder swapped for a link while removed", "tree", [](const QString&) {}, "tree/sub"},
        {"a deeper folder swapped for a link while removed", "tree", [](const QString&) {}, "tree/sub/deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tree = data(QStringLiteral("tree"));
        writeBytes(tree + QStringLiteral("/sub/deeper/f"), "f");
        writeBytes(tree + QStringLiteral("/sub/g"), "g");
        c.plant(tree);
        const QString victim = c.swapped ? data(QString::fromUtf8(c.swapped)) : QString();
        bool swapped = false;
        // Runs just before the delete enters a folder, the moment at which a check of the name
        // made earlier no longer holds. The victim is moved aside and a link to the outside takes
        // its name.
        FolderTreeSeams::beforeDescend = [&](const std::string& folder) {
            // The order of the tests matters. Once the swap is done the function returns before
            // CanonicalPath is called, which would otherwise follow the new link. The canonical
            // form is needed because the temporary folder's own path may contain links.
            if (victim.isEmpty() || swapped || folder != QFile::encodeName(CanonicalPath(victim)).toStdString())
                return;
            swapped = QDir().rename(victim, data(QStringLiteral("moved"))) && QFile::link(outside + QStringLiteral("/keep"), victim);
        };
        // The result is not checked, since the cases are judged by what is left on disk.
        fnRemoveDirectory(data(QString::fromUtf8(c.removed)), false, false);
        // The function holds references to variables of this pass, so it must be gone before they
        // are.
        FolderTreeSeams::beforeDescend = nullptr;
        // Shows that the swap really took place. Without this, a delete that never reached the
        // folder would pass the two swap cases untested.
        EXPECT_EQ(swapped, !victim.isEmpty());
        // Only the third case removes something below the tree, leaving the tree itself. The added
        // isSymLink test is needed because exists() follows links and reports false for one that
        // leads nowhere.
        if (QString::fromUtf8(c.removed) == QLatin1String("tree")) {
            EXPECT_FALSE(QFileInfo::exists(tree) || QFileInfo(tree).isSymLink());
        }
        EXPECT_EQ(readWholeFile(outside + QStringLiteral("/keep/file")), QByteArray("kept"));
        EXPECT_EQ(readWholeFile(outside + QStringLiteral("/secret")), QByteArray("secret"));
        // Clears both names for the next pass; a leftover "moved" folder would make the next
        // rename fail.
        QDir(tree).removeRecursively();
        QDir(data(QStringLiteral("moved"))).removeRecursively();
    }
}

TEST_F(FolderTest, PathsAndFolders)
{
    EXPECT_EQ(ToHostPath(QStringLiteral("quorin\\riveruzuvaz")), QStringLiteral("quorin/riveruzuvaz"));
    EXPECT_EQ(JoinPath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(fnExcludeBackslash(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    // The root keeps its slash, because taking it away would leave an empty path.
    EXPECT_EQ(fnExcludeBackslash(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(fnIncludeBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_TRUE(fnForceDirectories(data(QStringLiteral("x/y/z"))));
    EXPECT_FALSE(fnForceDirectories(QString()));
    QString save = QStringLiteral("/");
    EXPECT_TRUE(fnCheckSaveFolder(save)); // no user-account control: the root is accepted as is
    EXPECT_EQ(save, QStringLiteral("/"));
    // The file does not exist, only its folder does, created by the call for x/y/z above. A usable
    // path comes back unchanged.
    QString file = data(QStringLiteral("x/f.fbk"));
    EXPECT_TRUE(fnCheckSavePath(file));
    EXPECT_EQ(file, data(QStringLiteral("x/f.fbk")));
    // Only the direct subfolders are listed, so "z" inside "y" does not appear. The flag chooses
    // between bare names and full paths.
    EXPECT_EQ(fnGetSubFolderList(data(QStringLiteral("x")), true), QStringList{QStringLiteral("y")});
    EXPECT_EQ(fnGetSubFolderList(data(QStringLiteral("x")), false), QStringList{data(QStringLiteral("x/y"))});
}

TEST_F(FolderTest, ShortAndUniversalNamesAreThePathItself)
{
    const QString folder = data(QStringLiteral("長い名前のフォルダ"));
    ASSERT_TRUE(fnForceDirectories(folder));
    // The file has to exist, because fnGetShortPathName throws for a missing path.
    // fnGetUniversalName has no such condition: the /mnt/share path comes back as given although
    // the test never creates it.
    writeBytes(folder + QStringLiteral("/qxacc.fdb"), "x");
    EXPECT_EQ(fnGetShortPathName(folder), folder);
    EXPECT_EQ(fnGetShortPathName(folder + QStringLiteral("/qxacc.fdb")), folder + QStringLiteral("/qxacc.fdb"));
    EXPECT_EQ(fnGetUniversalName(folder), folder);
    EXPECT_EQ(fnGetUniversalName(QStringLiteral("/mnt/share/riveruzuvaz")), QStringLiteral("/mnt/share/riveruzuvaz"));
    for (const QString& missing : {data(QStringLiteral("無い.fdb")), QString()}) {
        try {
            fnGetShortPathName(missing);
            // ADD_FAILURE and not FAIL, so that the empty path is still tried when the missing
            // file raises no error.
            ADD_FAILURE() << "no error for " << missing.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("ファイルが見つかりません。"));
        }
    }
    EXPECT_EQ(fnGetSystemDir(), fnGetSystemFolder());
}

TEST_F(FolderTest, MarkerAcrossTheBlockBoundaryIsFoundAtItsTrueOffset)
{
    const QByteArray marker = "#ZONE-MARK#";
    struct Case { const char* name; qsizetype at; };
    // The marker has 11 bytes. At 507 it covers 507 to 517, five bytes before the 512 boundary and
    // six after; at 16380 four bytes lie before 16384. A search that looks at each block by itself
    // would miss both. The one at 1000 lies wholly inside a block and is the control case.
    const Case cases[] = {{"across 512", 507}, {"across 16 KB buffer", 16384 - 4}, {"inside a block", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content(20000, 'x');
        content.replace(c.at, marker.size(), marker);
        const QString file = data(QStringLiteral("m.fbk"));
        writeBytes(file, content);
        QByteArray tail;
        // Looking for the marker leaves the file alone, which is why the cut below can find it at
        // the same offset again.
        EXPECT_EQ(fnFindMarkerInFile(file, marker, tail), c.at);
        EXPECT_TRUE(tail.startsWith(marker));
        // The tail starts with the marker and stops at 512 bytes, even though thousands more
        // follow in these files.
        EXPECT_EQ(tail.size(), 512);

        EXPECT_EQ(fnCutFileAtMarker(file, marker, tail, true), c.at);
        // What remains is everything before the marker; the marker itself is cut off too.
        EXPECT_EQ(readWholeFile(file), content.left(c.at));
    }
}

// A copy of a company's data (the received backup in the shared temp folder, a work or staging
// copy) is owner-only whatever the umask, and a link planted under its name leads nowhere.
TEST_F(FolderTest, ACopiedDataFileIsOwnerOnlyAndNoLinkIsWrittenThrough)
{
    const QString source = data(QStringLiteral("received.fbk"));
    writeBytes(source, QByteArray(3000, 'b'));
    // Mode 0664, wider than the copy may be, so a copy that took over the source's mode would be
    // noticed.
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::WriteGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QDir().mkpath(data(QStringLiteral("temp"))));
    const QString copy = data(QStringLiteral("temp/qxacc.fbk"));
    // With this mask an ordinary new file would be writable by the group and readable by others.
    // The old mask is put back before the ASSERT, since a failure there leaves the test and the
    // mask holds for the whole process.
    const ::mode_t oldMask = ::umask(002);
    const bool copied = fnCopyFile(source, copy);
    ::umask(oldMask);
    ASSERT_TRUE(copied);
    EXPECT_EQ(FileModeOf(copy), 0600);
    EXPECT_EQ(readWholeFile(copy), QByteArray(3000, 'b'));

    // Over this account's own file open to all (a rebuild's safety copy "qxacc.fd_" left so):
    // the copy stays owner-only, the old file's mode gives it nothing.
    const QString safetyCopy = data(QStringLiteral("qxacc.fd_"));
    writeBytes(safetyCopy, "an older copy");
    // Set by chmod because the umask has no influence on it. Opening an existing file and emptying
    // it keeps its mode, so 0600 afterwards needs more than a plain overwrite.
    ASSERT_EQ(::chmod(QFile::encodeName(safetyCopy).constData(), 0666), 0);
    ASSERT_TRUE(fnCopyFile(source, safetyCopy));
    EXPECT_EQ(FileModeOf(safetyCopy), 0600);
    EXPECT_EQ(readWholeFile(safetyCopy), QByteArray(3000, 'b'));

    // Frees the name for the link. The copy must then fail and leave both the link and the file it
    // names as they were, rather than replace the link.
    ASSERT_TRUE(QFile::remove(copy));
    const PlantedLink link(copy);
    ASSERT_TRUE(link.Planted());
    EXPECT_FALSE(fnCopyFile(source, copy));
    EXPECT_TRUE(link.Untouched());
    EXPECT_TRUE(QFileInfo(copy).isSymLink());
}

TEST_F(FolderTest, MarkerMissingOrAtTheStartLeavesTheFile)
{
    const QString file = data(QStringLiteral("n.fbk"));
    QByteArray tail;
    writeBytes(file, QByteArray(3000, 'y'));
    // -1 means not found, which is different from 0, a marker at the very start.
    EXPECT_EQ(fnCutFileAtMarker(file, "MARK", tail, true), -1);
    writeBytes(file, "MARK" + QByteArray(100, 'y'));
    EXPECT_EQ(fnCutFileAtMarker(file, "MARK", tail, true), 0);
    // 4 + 100 bytes: a cut at offset 0 would leave an empty file, so the offset is reported but
    // nothing is cut.
    EXPECT_EQ(readWholeFile(file).size(), 104);
}

TEST_F(FolderTest, BufferedStream)
{
    QByteArray content;
    // The pattern repeats every 251 bytes, which does not divide evenly into block sizes such as
    // 512 or 1024. A block that is skipped or read twice therefore changes the content.
    for (int i = 0; i < 5000; ++i)
        content.append(static_cast<char>(i % 251));
    const QString file = data(QStringLiteral("s.bin"));
    writeBytes(file, content);
    TBufFileStream s(file, 1, QIODevice::ReadOnly);
    char buf[1024];
    // A stream opened with 1 as its second argument refuses a request of 1025 bytes, while the
    // 1000 asked for further down is accepted.
    EXPECT_THROW(s.Read(buf, 1025), std::runtime_error);
    QByteArray got;
    // Seven reads give 4900 bytes, the eighth the last 100, and the ninth returns 0 and ends the
    // loop. Since 700 does not divide 1024, some reads cross from one buffer filling to the next.
    for (int64_t n; (n = s.Read(buf, 700)) > 0;)
        got.append(buf, n);
    EXPECT_EQ(got, content);
    // The move counts from the position the caller has reached, 5000, and not from how far the
    // buffer has been filled. The next read then gets the 100 bytes that are left, not an error.
    EXPECT_EQ(s.Seek(-100, SEEK_CUR), 4900);
    EXPECT_EQ(s.Read(buf, 1000), 100);
    EXPECT_EQ(QByteArray(buf, 100), content.mid(4900));
}

TEST(SystemUtils, ScaleBitsAndNames)
{
    // 250 * 120 / 96 is 312.5, and the half is dropped.
    EXPECT_EQ(fnScaleByDpi(250, 120, 96), 312);
    EXPECT_EQ(fnScaleByDpi(250, 96, 96), 250);
    EXPECT_EQ(fnScaleByDpi(10, 144, 96), 15);
    int32_t flags = 0;
    // Bits are counted from 1: bit 1 is 0x1 and bit 24 is 0x800000, together 0x800001.
    SetBit(flags, 1);
    SetBit(flags, 24);
    EXPECT_EQ(flags, 0x800001);
    EXPECT_TRUE(GetBit(flags, 24));
    EXPECT_FALSE(GetBit(flags, 2));
}

TEST(SystemUtils, ComputerNameIsTheHostsName)
{
    QFile f(QStringLiteral("/proc/sys/kernel/hostname"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The kernel ends the name with a line feed, which trimmed() removes.
    const QString hostName = QString::fromLocal8Bit(f.readAll()).trimmed();
    ASSERT_FALSE(hostName.isEmpty());
    EXPECT_EQ(fnGetComputerName(), hostName);
}

// A window system for the window helpers (offscreen in the tests).
class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Qt allows one application object per process, so one that already exists is used as it
        // is.
        if (!QGuiApplication::instance())
            m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }
    // QGuiApplication keeps a reference to argc and the argv pointer for its whole life. Both are
    // declared before m_app, so they are destroyed after it.
    int m_argc = 1;
    char m_name[8] = "core";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};

TEST_F(WindowTest, ForceForegroundWindowActivatesIt)
{
    QWindow first;
    QWindow second;
    first.show();
    second.show();
    fnForceForegroundWindow(&first);
    // The focus changes only when events are processed, so the test lets the event loop run until
    // it does or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &first; }));
    fnForceForegroundWindow(&second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &second; }));
    fnForceForegroundWindow(nullptr); // nothing to bring forward
    EXPECT_EQ(QGuiApplication::focusWindow(), &second);
}

// Counts the events that reach it.
class EventCounter : public QObject
{
public:
    std::vector<QEvent::Type> seen;
    bool event(QEvent* e) override
    {
        // Recorded before QObject handles the event, in the order of delivery.
        seen.push_back(e->type());
        return QObject::event(e);
    }
};

TEST_F(WindowTest, ClearInputMessagesDropsOnlyPendingMouseAndKeys)
{
    EventCounter target;
    EventCounter other;
    const QPointF at(1, 1);
    // Posted events wait in the queue, which owns them from here on; they must not be deleted by
    // the test.
    QCoreApplication::postEvent(&target, new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
    fnClearInputMessages(&target);
    // Delivers at once whatever is still queued. Without this both lists would be empty, and the
    // kept events could not be told from the dropped ones.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(target.seen, std::vector<QEvent::Type>{QEvent::User});
    EXPECT_EQ(other.seen, std::vector<QEvent::Type>{QEvent::KeyPress}); // another window keeps its keys
}

// Both lengths are the same, so a text of that length gets no padding. A failure is reported, and
// the result is still returned to the caller.
QByteArray scramble(const QByteArray& plain, int len)
{
    TEasyEncodeInfo info;
    TextScrambleInit(info);
    info.PaddedLen = len;
    info.TrueLen = len;
    info.KeyText = DataPasswordKey();
    info.PlainText = plain;
    EXPECT_TRUE(TextScramble(info));
    return info.ScrambledText;
}

// Needs the same key and length as scramble(); the length decides how many characters are read
// back.
QByteArray unscramble(const QByteArray& scrambled, int len)
{
    TEasyEncodeInfo info;
    TextScrambleInit(info);
    info.PaddedLen = len;
    info.TrueLen = len;
    info.KeyText = DataPasswordKey();
    info.ScrambledText = scrambled;
    EXPECT_TRUE(TextUnscramble(info));
    return info.PlainText;
}

TEST(TextScramble, RoundTripsAndLimits)
{
    struct Case { const char* name; QByteArray plain; QByteArray stored; QByteArray readBack; };
    // The length of 8 limits reading and not storing: ten characters are stored as ten but come
    // back as eight. A hyphen ends the text already when it is stored, so "ab-cd" keeps two
    // characters.
    const Case cases[] = {
        {"eight letters and digits", "aZ09bY18", {}, "aZ09bY18"},
        {"ten characters read back as eight", "abcdefghij", {}, "abcdefgh"},
        {"hyphen ends the stored value", "ab-cd", {}, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray s = scramble(c.plain, 8);
        EXPECT_EQ(unscramble(s, 8), c.readBack);
    }
    EXPECT_EQ(scramble("abcdefghij", 8).size(), 10);
    EXPECT_EQ(scramble("ab-cd", 8).size(), 2);
    // Padded with "A", "B", ... up to PaddedLen; unscrambling stops at TrueLen.
    TEasyEncodeInfo padded;
    TextScrambleInit(padded);
    padded.PaddedLen = 8;
    padded.TrueLen = 2;
    padded.KeyText = DataPasswordKey();
    padded.PlainText = "pw";
    TextScramble(padded);
    EXPECT_EQ(padded.ScrambledText.size(), 8);
    // Emptied so that the "pw" found afterwards can only come from the scrambled text and not from
    // the input left in the record.
    padded.PlainText.clear();
    TextUnscramble(padded);
    EXPECT_EQ(padded.PlainText, QByteArray("pw"));
    const QByteArray same = scramble("aaaaaaaa", 8);
    // Equal letters come out differently because the amount added is a running sum over the key:
    // 107 and 218 leave 45 and 32 modulo 62.
    EXPECT_NE(same.at(0), same.at(1));
    EXPECT_NE(same, QByteArray("aaaaaaaa"));
}

// Compares with fixed values, since a round trip would still succeed if the table or the key were
// changed, while values already stored could no longer be read.
TEST(TextScramble, StoredValueStaysReadable)
{
    // Hand-computed with the fixed table and key: "k"=107, running sums 107, 218.
    // Table index of 'l' is 0 -> (0+107)%62 = 45 -> 'M'; 'z' is 1 -> (1+218)%62 = 33 -> 'J'.
    EXPECT_EQ(scramble("lz", 2), QByteArray("MJ"));
    // The way back subtracts the same sums: 'M' is 45, and 45-107 = -62 gives 0, 'l'; 'J' is 33,
    // and 33-218 = -185 gives 1, 'z'. Negative differences have to be brought back into the range
    // 0 to 61.
    EXPECT_EQ(unscramble("MJ", 2), QByteArray("lz"));
}

// Has both bases, so the registry can hand it out as a QObject and the caller can reach
// IModuleForm by dynamic_cast.
class FormA : public QObject, public IModuleForm
{
public:
    int Run(int mode) override { return mode; }
    void SetParams(const QStringList&) override {}
};
// A form without the module interface; it can still be registered and created.
class FormB : public QObject
{
};

TEST(ModuleRegistry, CaseInsensitiveLookupAndFirstRegistrationWins)
{
    RegisterFormClass<FormA>(QStringLiteral("QmTestModule"));
    // The same class under a second identifier. The first registration wins by class, so this
    // identifier is not taken up and creating it gives null, just like one that was never
    // registered.
    RegisterFormClass<FormA>(QStringLiteral("QmSecondId"));
    RegisterFormClass<FormB>(QStringLiteral("QmPlainForm"));
    const auto a = CreateModuleForm(QStringLiteral("qmtestmodule"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(dynamic_cast<IModuleForm*>(a.get()));
    EXPECT_FALSE(CreateModuleForm(QStringLiteral("QmSecondId")));
    EXPECT_FALSE(CreateModuleForm(QStringLiteral("QmNeverRegistered")));
    const auto b = CreateModuleForm(QStringLiteral("QMPLAINFORM"));
    ASSERT_TRUE(b);
    // Creation succeeds without the interface, so a caller has to test the cast before it calls
    // Run.
    EXPECT_FALSE(dynamic_cast<IModuleForm*>(b.get()));
}

} // namespace
