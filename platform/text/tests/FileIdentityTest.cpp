// Group write counted as another account's only where the group is not the owner's private
// group, and an ACL's entries read where the file has one: the rule on what the account
// databases say, and the check on real files and folders.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <initializer_list>

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"
#include "platform/text/tests/OtherGroup.h"
#include "platform/text/tests/SetAcl.h"

namespace {

struct GroupCase
{
    const char* name;
    const char* group;
    std::vector<const char*> members; // as the group database lists them
    bool anotherAccountsPrimary;
    bool privateGroup;
};

TEST(PrivateGroupRule, OnlyTheAccountsOwnGroupIsPrivate)
{
    const GroupCase cases[] = {
        {"named as the account, no member listed", "kaori", {}, false, true},
        {"named as the account, the account its only member", "kaori", {"kaori"}, false, true},
        {"named as the account, another member listed", "kaori", {"kaori", "ken"}, false, false},
        {"named as the account, another account's primary group", "kaori", {}, true, false},
        {"a group of another name (an office's shared group)", "keiri", {}, false, false},
        {"a group of another name listing only the account", "keiri", {"kaori"}, false, false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> members = c.members;
        members.push_back(nullptr);
        EXPECT_EQ(IsPrivateGroup("kaori", c.group, members.data(), c.anotherAccountsPrimary), c.privateGroup);
    }
}

struct FolderCase
{
    const char* name;
    mode_t mode;
    bool primaryGroup; // else a group of another name
    bool own;
};

// Folders of this account as umask 002 or an office's sharing makes them. Root owns what it
// makes as any account does, so the rule is the same one for it: its primary group is private
// when no other account has it and it lists no member.
TEST(PrivateGroupRule, FoldersOfThisAccountByModeAndGroup)
{
    if (!IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this account's primary group is shared with other accounts";
    const std::optional<gid_t> other = GroupOfAnotherName();
    const FolderCase cases[] = {
        {"0700", 0700, true, true},
        {"0755 (umask 022)", 0755, true, true},
        {"0775 in the account's private group (umask 002)", 0775, true, true},
        {"2775 in the account's private group", 02775, true, true},
        {"0777: every account may write", 0777, true, false},
        {"0757: others may write", 0757, true, false},
        {"2775 in a shared group of another name", 02775, false, false},
        {"0775 in a shared group of another name", 0775, false, false},
        {"0755 in a group of another name, which may not write", 0755, false, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.primaryGroup && !other)
            continue; // an account of no other group cannot give a folder one
        const QString path = dir.filePath(QString::number(++index));
        const QByteArray encoded = QFile::encodeName(path);
        ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0);
        ASSERT_EQ(::chown(encoded.constData(), uid_t(-1), c.primaryGroup ? ::getegid() : *other), 0);
        ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
        EXPECT_EQ(IsOwnFolder(path), c.own);
        struct stat st {};
        ASSERT_EQ(::lstat(encoded.constData(), &st), 0);
        EXPECT_EQ(WritableByOthers(st, encoded.constData()), !c.own);
    }
}

// In the child: the account databases list a second account whose primary group is this
// account's own group, named after it (QX_PARTNER_PASSWD names the list, made by the parent).
TEST(PrivateGroupRuleChild, AGroupAnotherAccountHasAsPrimaryIsNotPrivate)
{
    if (qEnvironmentVariableIsEmpty("QX_PARTNER_PASSWD"))
        GTEST_SKIP() << "runs only as the child of PrivateGroupRule.TheWalkFindsAnotherAccountsPrimaryGroup";
    ASSERT_NE(::getpwnam("qxpartner"), nullptr) << "the list is not the one read";
    EXPECT_FALSE(IsPrivateGroupOf(::geteuid(), ::getegid()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(path.constData(), 0775), 0);
    EXPECT_FALSE(IsOwnFolder(dir.path()));
}

// The rule walks every account: a group named after the account (and listing no one else) that
// another account has as its primary group lets that account write. The second account is
// listed in a mount namespace of the child's own, so nothing of the machine changes.
TEST(PrivateGroupRule, TheWalkFindsAnotherAccountsPrimaryGroup)
{
    if (::geteuid() != 0 || !IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "needs root, whose own group is private here, to list a second account in a namespace";
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    const group* own = ::getgrgid(::getegid());
    ASSERT_TRUE(own && QByteArray(own->gr_name) == QByteArray(self->pw_name)) << "the account's group bears its name";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = dir.filePath(QStringLiteral("passwd"));
    {
        QFile real(QStringLiteral("/etc/passwd"));
        QFile copy(list);
        ASSERT_TRUE(real.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly));
        copy.write(real.readAll());
        copy.write(QStringLiteral("qxpartner:x:4242:%1::/nonexistent:/usr/sbin/nologin\n").arg(::getegid()).toUtf8());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_PARTNER_PASSWD"), list);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$QX_PARTNER_PASSWD\" /etc/passwd || exit 77; exec \"$0\" \"$1\""), program,
                 QStringLiteral("--gtest_filter=PrivateGroupRuleChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitCode() == 77)
        GTEST_SKIP() << "no private mount namespace here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// A sticky folder others may write keeps each name its owner's; a shared one without it does not.
TEST(PrivateGroupRule, OthersCannotRenameInAStickyFolderOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path());
    struct stat st {};
    ASSERT_EQ(::chmod(path.constData(), 01777), 0);
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_TRUE(OthersCannotRenameIn(st, path.constData()));
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_FALSE(OthersCannotRenameIn(st, path.constData()));
}

// An ACL as the kernel stores it, entry by entry (tag, permissions, id), little-endian.
std::vector<unsigned char> aclBytes(unsigned version, std::initializer_list<std::array<unsigned, 3>> entries)
{
    std::vector<unsigned char> bytes;
    const auto put = [&bytes](unsigned value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back((unsigned char)(value >> (8 * i)));
    };
    put(version, 4);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// The layout read by hand: who an entry names and what the mask lets through. The owner is
// root (0), whose group root (0) is private on these machines (checked below); 1 is daemon.
TEST(AclRule, EntriesUnderTheMask)
{
    if (!IsPrivateGroupOf(0, 0) || IsPrivateGroupOf(0, 1))
        GTEST_SKIP() << "root's group is not private here, or daemon's group is";
    constexpr unsigned userObj = 0x01, user = 0x02, groupObj = 0x04, group = 0x08, mask = 0x10, other = 0x20;
    struct Case
    {
        const char* name;
        std::vector<unsigned char> acl;
        OtherWriter::Kind writer;
        unsigned id; // of the named user or group the writer is, else 0
    };
    using K = OtherWriter::Kind;
    const Case cases[] = {
        {"owner and private group write, others read",
         aclBytes(2, {{userObj, 7, 0}, {groupObj, 7, 0}, {other, 5, 0}}), K::None, 0},
        {"a named user with write under a mask with write",
         aclBytes(2, {{userObj, 7, 0}, {user, 7, 1}, {groupObj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}), K::NamedUser, 1},
        {"a named user with write under a mask without it",
         aclBytes(2, {{userObj, 7, 0}, {user, 7, 1}, {groupObj, 5, 0}, {mask, 5, 0}, {other, 5, 0}}), K::None, 0},
        {"a named user that only reads",
         aclBytes(2, {{userObj, 7, 0}, {user, 5, 1}, {groupObj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}), K::None, 0},
        {"the owner named again with write", aclBytes(2, {{userObj, 7, 0}, {user, 7, 0}, {groupObj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}), K::None, 0},
        {"a named group with write", aclBytes(2, {{userObj, 7, 0}, {groupObj, 5, 0}, {group, 7, 1}, {mask, 7, 0}, {other, 5, 0}}), K::NamedGroup, 1},
        {"the private group named with write", aclBytes(2, {{userObj, 7, 0}, {groupObj, 5, 0}, {group, 7, 0}, {mask, 7, 0}, {other, 5, 0}}), K::None, 0},
        {"others with write", aclBytes(2, {{userObj, 7, 0}, {groupObj, 5, 0}, {other, 7, 0}}), K::Others, 0},
        {"an unknown version", aclBytes(1, {{userObj, 7, 0}, {groupObj, 5, 0}, {other, 5, 0}}), K::UnreadableAcl, 0},
        {"a cut entry", {2, 0, 0, 0, 1, 0, 7}, K::UnreadableAcl, 0},
        {"nothing readable", {}, K::UnreadableAcl, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OtherWriter found = AclOtherWriter(c.acl.data(), c.acl.size(), 0, 0);
        EXPECT_EQ(found.kind, c.writer);
        EXPECT_EQ(found.id, c.id);
    }
}

struct AclFolderCase
{
    const char* name;
    mode_t mode;
    QStringList setfacl; // nothing: no ACL
    bool own;
    bool otherGroup = false; // the folder's group another account's, else this account's own
};

// Real folders of this account with and without ACLs, asked by name and through an open
// descriptor as the callers ask. A folder others may write by its ACL alone passes the mode
// rule: group bits that are only the mask, in the owner's private group.
TEST(AclRule, FoldersOfThisAccountWithAcls)
{
    if (!IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this account's primary group is shared with other accounts";
    const AclFolderCase cases[] = {
        {"0775 (umask 002), no ACL", 0775, {}, true},
        {"2770 with another user granted write", 02770, {"-m", "user:daemon:rwx"}, false},
        {"0755 with another group granted write", 0755, {"-m", "group:daemon:rwx"}, false},
        {"0755 with another user who only reads", 0755, {"-m", "user:daemon:rx"}, true},
        {"another user's write under a mask without write", 0755, {"-m", "user:daemon:rwx,mask::rx"}, true},
        {"a default ACL granting another user write", 0755, {"-d", "-m", "user:daemon:rwx"}, false},
        {"a default ACL granting others write", 0755, {"-d", "-m", "other::rwx"}, false},
        {"a default ACL in which another user only reads", 0755, {"-d", "-m", "user:daemon:rx"}, true},
        // The ACL's owning-group entry is the group's write once an ACL stands: another's here.
        {"2775 in another account's group, another user who only reads", 02775, {"-m", "user:daemon:rx"}, false, true},
    };
    const std::optional<gid_t> other = GroupOfAnotherName();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const AclFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::number(++index));
        const QByteArray encoded = QFile::encodeName(path);
        if (c.otherGroup && !other)
            continue; // an account of no other group cannot give a folder one
        ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0);
        if (c.otherGroup) {
            ASSERT_EQ(::chown(encoded.constData(), uid_t(-1), *other), 0);
        }
        ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
        if (!c.setfacl.isEmpty() && !SetAcl(path, c.setfacl))
            GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
        EXPECT_EQ(IsOwnFolder(path), c.own);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(IsOwnFolder(st, fd), c.own);
        EXPECT_EQ(OthersCannotRenameIn(st, fd), c.own);
        ::close(fd);
    }
}

// A plain file whose ACL lets another account write is another's to change.
TEST(AclRule, FileWithAnotherUsersWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f"));
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_FALSE(WritableByOthers(st, fd));
    if (!SetAcl(path, {"-m", "user:daemon:rw"}))
        GTEST_SKIP() << "no setfacl, or no ACLs on this file system";
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_TRUE(WritableByOthers(st, fd));
    EXPECT_TRUE(WritableByOthers(st, encoded.constData()));
    ::close(fd);
}

} // namespace
