#pragma once
// For tests of the data-folder rule on a road: a folder of this account set up as offices set
// one up. This account's own (umask 002 with its private group, setgid 2775 with that group)
// lets a road through; a group of another account (daemon's, 2775), an access ACL naming another
// user, or a default ACL that hands other users write access to every folder made in it refuses.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/testsupport/DaemonGroup.h"

struct FolderSetUp
{
    const char* name;
    mode_t mode;
    bool daemonGroup;   // the folders' group: daemon's, else this account's own
    const char* acl;    // a setfacl argument ("-m" entry), or nullptr
    bool defaultAcl;    // the entry is a default ACL
    const char* reason; // what the refusal names; nullptr: the roads go through
};

inline void PrintTo(const FolderSetUp& s, std::ostream* os)
{
    *os << s.name;
}

inline const FolderSetUp kFolderSetUps[] = {
    {"umask002_own_folder", 0775, false, nullptr, false, nullptr},
    {"setgid2775_owners_private_group", 02775, false, nullptr, false, nullptr},
    {"setgid2775_another_accounts_group", 02775, true, nullptr, false, "グループ「daemon」の書き込み権限"},
    {"access_acl_naming_another_user", 0770, false, "u:daemon:rwx", false, "ACL"},
    {"default_acl", 0775, false, "u:daemon:rwx", true, "ACL"},
};

// A folder as made by a test: this account's alone.
inline constexpr FolderSetUp kFolderAsMade = {"as made", 0700, false, nullptr, false, nullptr};

// Gives the folder f the owner, group, mode and ACL that s names; false when that fails.
inline bool ArrangeFolder(const QString& f, const FolderSetUp& s)
{
    const auto setfacl = [](const QStringList& args) { return QProcess::execute(QStringLiteral("setfacl"), args) == 0; };
    const QByteArray name = QFile::encodeName(f);
    const gid_t group = s.daemonGroup ? *DaemonGroup() : ::getegid();
    if (::chown(name.constData(), ::geteuid(), group) != 0 || ::chmod(name.constData(), s.mode) != 0)
        return false;
    if (!setfacl({QStringLiteral("-b"), f}))
        return false;
    if (!s.acl)
        return true;
    QStringList args;
    if (s.defaultAcl)
        args << QStringLiteral("-d");
    return setfacl(args << QStringLiteral("-m") << QString::fromLatin1(s.acl) << f);
}

// Why this machine cannot set folders up as s has them (probe: a folder the test may make and
// change); nullptr when it can.
inline const char* CannotArrangeFolder(const FolderSetUp& s, const QString& probe)
{
    if (::geteuid() != 0 || !DaemonGroup())
        return "needs root and the account daemon to give the folders another account's group or name it";
    QDir().mkpath(probe);
    return s.acl && !ArrangeFolder(probe, s) ? "the file system here keeps no ACLs" : nullptr;
}

// The same for every set-up of kFolderSetUps: the first reason, or nullptr.
inline const char* CannotArrangeFolders(const QString& probe)
{
    for (const FolderSetUp& s : kFolderSetUps)
        if (const char* why = CannotArrangeFolder(s, probe))
            return why;
    return nullptr;
}
