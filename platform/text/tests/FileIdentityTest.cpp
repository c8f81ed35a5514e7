// Group write counted as another account's only where the group is not the owner's private
// group: the rule on what the account databases say, and the check on real files and folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"
#include "platform/text/tests/OtherGroup.h"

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
        EXPECT_EQ(WritableByOthers(st), !c.own);
    }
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
    EXPECT_TRUE(OthersCannotRenameIn(st));
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_FALSE(OthersCannotRenameIn(st));
}

} // namespace
