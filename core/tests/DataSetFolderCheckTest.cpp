// Which row folders a paste, a restore or a delete may replace or remove: a data folder with
// the system database and two data sets, a consolidated set's distributed set, a folder
// outside and a link to it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/TSystemDef.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/tests/SetAcl.h"
#include "tools/testsupport/DaemonGroup.h"

namespace {

using Fault = DataSetFolderFault;

class DataSetFolderCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        SystemDef().SYSDIR = path(QStringLiteral("data"));
        for (const char* f : {"data/qxaccdef.fdb", "data/0001/qxacc.fdb", "data/0001/001/qxacc.fdb", "data/0002/qxacc.fdb",
                              "outside/qxacc.fdb", "old/qxaccdef.fdb"})
            touch(path(QLatin1String(f)));
        QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("data/0031")));
        // Real folders whose database names stand for data set 2's database, and one whose
        // name is left dangling.
        QDir().mkpath(path(QStringLiteral("data/0004")));
        QFile::link(path(QStringLiteral("data/0002/qxacc.fdb")), path(QStringLiteral("data/0004/qxacc.fdb")));
        QDir().mkpath(path(QStringLiteral("data/0005")));
        ::link(QFile::encodeName(path(QStringLiteral("data/0002/qxacc.fdb"))).constData(),
               QFile::encodeName(path(QStringLiteral("data/0005/qxacc.fdb"))).constData());
        QDir().mkpath(path(QStringLiteral("data/0006")));
        QFile::link(path(QStringLiteral("gone.fdb")), path(QStringLiteral("data/0006/qxacc.fdb")));
        QDir().mkpath(path(QStringLiteral("data/0007/qxacc.fdb")));
    }
    void TearDown() override { ResetSystemDef(); }
    QString path(const QString& rel) const { return dir.path() + u'/' + rel; }
    static void touch(const QString& file)
    {
        QDir().mkpath(file.section(u'/', 0, -2));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

TEST_F(DataSetFolderCheckTest, RowsOnThisComputer)
{
    const QString data = path(QStringLiteral("data"));
    const QStringList rows = {path(QStringLiteral("data/0001")), path(QStringLiteral("data/0002"))};
    struct Case { const char* name; QString folder; QStringList parents; Fault fault; };
    const Case cases[] = {
        {"a free row's new folder", path(QStringLiteral("data/0003")), {data}, Fault::None},
        {"a distributed set in its consolidated set", path(QStringLiteral("data/0001/001")),
         {path(QStringLiteral("data/0001"))}, Fault::None},
        {"no folder", QStringLiteral(" "), {data}, Fault::Empty},
        {"the data folder itself", data, {data}, Fault::SystemFolder},
        {"the folder above it", dir.path(), {dir.path()}, Fault::SystemFolder},
        {"a folder holding another system database", path(QStringLiteral("old")), {dir.path()}, Fault::SystemFolder},
        {"climbing to row 1", path(QStringLiteral("data/0030/../0001")), {data}, Fault::Misplaced},
        {"a link to outside", path(QStringLiteral("data/0031")), {data}, Fault::Link},
        {"a folder outside", path(QStringLiteral("outside")), {data}, Fault::Misplaced},
        {"two levels down", path(QStringLiteral("data/0002/sub")), {data}, Fault::Misplaced},
        {"another row's folder", path(QStringLiteral("data/0002")), {data}, Fault::OtherRow},
        {"another row's folder through a trailing separator", path(QStringLiteral("data/0001/")), {data}, Fault::OtherRow},
        {"its database a link to another data set's", path(QStringLiteral("data/0004")), {data}, Fault::ForeignDatabase},
        {"its database a second name of another data set's", path(QStringLiteral("data/0005")), {data},
         Fault::ForeignDatabase},
        {"its database a dangling link", path(QStringLiteral("data/0006")), {data}, Fault::ForeignDatabase},
        {"its database a folder", path(QStringLiteral("data/0007")), {data}, Fault::ForeignDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckDataSetFolder(c.folder, c.parents, rows, true), c.fault);
    }
}

// On the database server only the text can be judged.
TEST_F(DataSetFolderCheckTest, RowsOnTheDatabaseServer)
{
    SystemDef().SYSDIR = QStringLiteral("/riveruzuvaz/data");
    const QStringList place = {QStringLiteral("/riveruzuvaz/data05")};
    const QStringList rows = {QStringLiteral("/riveruzuvaz/data05/0001")};
    struct Case { const char* name; QString folder; Fault fault; };
    const Case cases[] = {
        {"a row of the place", QStringLiteral("/riveruzuvaz/data05/0002"), Fault::None},
        {"the system database's folder", QStringLiteral("/riveruzuvaz/data"), Fault::SystemFolder},
        {"climbing", QStringLiteral("/riveruzuvaz/data05/0009/../0001"), Fault::Misplaced},
        {"another place", QStringLiteral("/riveruzuvaz/data06/0001"), Fault::Misplaced},
        {"another row's folder", QStringLiteral("/riveruzuvaz/data05/0001"), Fault::OtherRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckDataSetFolder(c.folder, place, rows, false), c.fault);
    }
}

// Before a road writes in a data set's folder: the folder and the place it lies in are judged; a
// folder not made yet is judged by its place, and a place reached through a link where it really
// is. Each refusal names the folder it judged and why.
TEST(DataFolderWriteRefusal, JudgesTheFolderAndThePlaceItLiesIn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString place = root.filePath(QStringLiteral("data"));
    const QString set = place + QStringLiteral("/0001");
    const QString linked = root.filePath(QStringLiteral("linked"));
    struct Case
    {
        const char* name;
        mode_t placeMode;
        mode_t setMode; // 0: the data set's folder is not made yet
        QString folder;
        QString judged; // the folder the refusal names; empty: none
        const char* reason;
    };
    const Case cases[] = {
        {"both the account's alone", 0700, 0700, set, {}, nullptr},
        {"umask 022", 0755, 0755, set, {}, nullptr},
        {"the data set's folder writable by everyone", 0755, 0777, set, set, "その他の利用者の書き込み権限"},
        {"the place writable by everyone", 0777, 0755, set, place, "その他の利用者の書き込み権限"},
        {"a folder not made yet in a place everyone may write", 01777, 0, set, place, "その他の利用者の書き込み権限"},
        {"a folder not made yet in the account's own place", 0755, 0, set, {}, nullptr},
        {"the place through a link, writable by everyone", 0777, 0755, linked + QStringLiteral("/0001"), place,
         "その他の利用者の書き込み権限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(place).removeRecursively();
        QFile::remove(linked);
        ASSERT_TRUE(QDir().mkpath(place));
        ASSERT_TRUE(QFile::link(place, linked));
        if (c.setMode != 0) {
            ASSERT_TRUE(QDir().mkpath(set));
            ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), c.setMode), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(place).constData(), c.placeMode), 0);
        const QString refusal = DataFolderWriteRefusal(c.folder);
        if (!c.reason) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            continue;
        }
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("このデータフォルダに対する処理は行えません。"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("\"%1\"").arg(c.judged))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.reason))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("クライアント・サーバー形式で運用して下さい"))) << refusal.toStdString();
    }
}

// A data set's folder of another account is refused as not this account's, whoever may write it.
TEST(DataFolderWriteRefusal, AnotherAccountsFolderIsNotThisAccounts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another account";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString set = root.filePath(QStringLiteral("0001"));
    ASSERT_TRUE(QDir().mkpath(set));
    ASSERT_EQ(::chown(QFile::encodeName(set).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), 0700), 0);
    const QString refusal = DataFolderWriteRefusal(set);
    EXPECT_TRUE(refusal.contains(QStringLiteral("この利用者のものではありません"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(set)) << refusal.toStdString();
}

// A data set's folder that another account may write by its ACL alone is not this account's
// own, though its mode bits (the ACL's mask, in the owner's private group) would pass.
TEST_F(DataSetFolderCheckTest, AFolderAnotherAccountMayWriteByItsAclIsNotOwn)
{
    if (!IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this account's primary group is shared with other accounts";
    struct Case { const char* name; mode_t mode; QStringList acl; bool own; };
    const Case cases[] = {
        {"2770 with no ACL", 02770, {}, true},
        {"2770 with another user granted write", 02770, {"-m", "user:daemon:rwx"}, false},
        {"0755 whose default ACL grants another group write", 0755, {"-d", "-m", "group:daemon:rwx"}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QStringLiteral("data/acl%1").arg(++index));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        if (!c.acl.isEmpty() && !SetAcl(folder, c.acl))
            GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
        EXPECT_EQ(IsOwnDataSetFolder(folder), c.own);
    }
}

// A refused folder's reason names the writer the rule found: the mode's bits where the folder
// has no ACL, the ACL's entry where it has one, whose group bits are then only its mask.
TEST(DataSetFolderRefusal, NamesTheWriterTheRuleFound)
{
    if (!IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this account's primary group is shared with other accounts";
    const std::optional<gid_t> daemonGroup = DaemonGroup();
    struct Case
    {
        const char* name;
        mode_t mode;
        bool inDaemonGroup; // the folder's group: daemon's own, else this account's private one
        QStringList acl;
        const char* words; // nullptr: not refused
    };
    const Case cases[] = {
        {"others' bit", 0757, false, {}, "（その他の利用者の書き込み権限）"},
        {"another group's bit", 0775, true, {}, "（グループ「daemon」の書き込み権限）"},
        {"the owner's private group's bit", 0775, false, {}, nullptr},
        {"a named user's entry", 0755, false, {"-m", "user:daemon:rwx"}, "（ACL による利用者「daemon」の書き込み権限）"},
        // The mask shows as the group's write, though the folder's group only reads.
        {"a named user's entry in another group that only reads", 0755, true, {"-m", "user:daemon:rwx"},
         "（ACL による利用者「daemon」の書き込み権限）"},
        {"a named group's entry", 0755, false, {"-m", "group:daemon:rwx"}, "（ACL によるグループ「daemon」の書き込み権限）"},
        {"a default ACL's named user", 0755, false, {"-d", "-m", "user:daemon:rwx"},
         "（既定の ACL による利用者「daemon」の書き込み権限）"},
    };
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inDaemonGroup && !daemonGroup)
            continue; // only root may give its folder another account's group
        const QString folder = root.filePath(QString::number(++index));
        const QByteArray path = QFile::encodeName(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.inDaemonGroup) {
            ASSERT_EQ(::chown(path.constData(), uid_t(-1), *daemonGroup), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        if (!c.acl.isEmpty() && !SetAcl(folder, c.acl))
            GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
        const DataSetFolderFault fault = OwnDataSetFolderFault(folder);
        if (!c.words) {
            EXPECT_EQ(fault, DataSetFolderFault::None);
            continue;
        }
        ASSERT_EQ(fault, DataSetFolderFault::OpenToOthers);
        const QString refusal = DataSetFolderRefusal(fault, folder);
        EXPECT_TRUE(refusal.contains(QStringLiteral("次のフォルダは他の利用者が書き込めるフォルダです")
                                     + QString::fromUtf8(c.words)))
            << refusal.toStdString();
    }
}

TEST(DataSetFolderRefusal, NamesTheReasonAndTheFolder)
{
    EXPECT_EQ(DataSetFolderRefusal(DataSetFolderFault::Link, QStringLiteral("/x/0031")),
              QStringLiteral("このデータフォルダに対する処理は行えません。\rデータフォルダがリンクになっています。\r\"/x/0031\""));
    EXPECT_TRUE(DataSetFolderRefusal(DataSetFolderFault::None, QStringLiteral("/x")).isEmpty());
}

} // namespace
