// Work folders of the transfers and the relay settings.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "core/TSystemDef.h"
#include "exchange/datatusin/TransferWorkFolder.h"
#include "exchange/relay/TRelayFolderRec.h"
#include "exchange/relay/TRelaySettings.h"
#include "platform/text/TIniFile.h"

namespace {
// Runs the work-folder functions on real folders below a temporary one and checks the result on
// disk. TransferWorkFolder takes its base from the global WINTEMPDIR, so that is set before the
// call and cleared afterwards; it returns the folder's path, or an empty text when it refuses what
// it finds there. Permissions are read through stat, to see that a folder is open to its owner
// alone. DeleteWorkFiles gets its folder as an argument and needs no global. The remaining tests
// read relay settings through INIFILE and compare passwords.
int modeOf(const QString& path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so a folder whose st_mode is 040700 compares equal to 0700.
    return int(st.st_mode & 07777);
}
} // namespace

TEST(TransferWorkFolder, MadePrivateBelowTheTemporaryFolder)
{
    QTemporaryDir dir;
    SystemDef().WINTEMPDIR = dir.path();
    const QString s = TransferWorkFolder(QStringLiteral("ComS"));
    EXPECT_EQ(s, dir.filePath(QStringLiteral("ComS")));
    EXPECT_EQ(modeOf(s), 0700);
    // Opens the existing folder to others, mode 0705, so that the next call has to bring it back
    // to 0700 and still return the same path.
    ASSERT_TRUE(QFile::setPermissions(s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther));
    EXPECT_EQ(TransferWorkFolder(QStringLiteral("ComS")), s);
    EXPECT_EQ(modeOf(s), 0700);

    // A link in its place, or a file, is refused.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere"))));
    // The link leads to a real folder, so a check that followed links would accept it.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("ComR"))));
    EXPECT_TRUE(TransferWorkFolder(QStringLiteral("ComR")).isEmpty());
    // The unnamed QFile closes at the end of the statement and leaves an empty file where the
    // folder would go.
    QFile(dir.filePath(QStringLiteral("ComX"))).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TransferWorkFolder(QStringLiteral("ComX")).isEmpty());
    SystemDef().WINTEMPDIR.clear();
}

TEST(TransferWorkFolder, AnotherUsersFolderIsRefused)
{
    // Skips before WINTEMPDIR is set, so there is nothing to reset on this way out.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    QTemporaryDir dir;
    SystemDef().WINTEMPDIR = dir.path();
    const QString r = dir.filePath(QStringLiteral("ComR"));
    ASSERT_TRUE(QDir().mkdir(r));
    // The folder now belongs to user 65534 while the test runs as user 0, so ownership is what
    // gets it refused.
    ASSERT_EQ(::chown(QFile::encodeName(r).constData(), 65534, 65534), 0);
    EXPECT_TRUE(TransferWorkFolder(QStringLiteral("ComR")).isEmpty());
    SystemDef().WINTEMPDIR.clear();
}

TEST(TransferWorkFolder, DeleteWorkFilesTakesTheThreeFilesOnly)
{
    QTemporaryDir dir;
    for (const char* n : {"qxacc.lzh", "qxacc.wen", "qxacc.fbk", "other.txt"})
        QFile(dir.filePath(QString::fromLatin1(n))).open(QIODevice::WriteOnly);
    // The backup's name is passed in, while the .lzh and .wen files go without being named. That
    // other.txt stays shows the folder is not simply emptied.
    DeleteWorkFiles(dir.path(), QStringLiteral("qxacc.fbk"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("other.txt")});
    DeleteWorkFiles(dir.path(), QStringLiteral("qxacc.fbk")); // nothing left: no error
}

TEST(RelaySettings, DefaultsAndTheExchangeSection)
{
    QTemporaryDir dir;
    SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
    // Read before the first write, so d holds the defaults.
    const TRelaySettings d = ReadRelaySettings();
    EXPECT_EQ(d.Port, 443);
    EXPECT_EQ(d.FtpPort, 21);
    EXPECT_TRUE(d.Serial.isEmpty());
    EXPECT_TRUE(d.CaFile.isEmpty());
    EXPECT_EQ(d.MinTransferRate, 1024); // under 1 KB a second
    EXPECT_EQ(d.SlowTransferTimeS, 60); // for a minute
    TIniFile ini(SystemDef().INIFILE);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("RelayHost"), QStringLiteral("relay.test")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("RelayPort"), QStringLiteral("8443")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("FtpPort"), QStringLiteral("2121")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("ConnectTimeout"), QStringLiteral("700")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("ReadTimeout"), QStringLiteral("900")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("Serial"), QStringLiteral("SN9")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("MinTransferRate"), QStringLiteral("4096")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("SlowTransferTime"), QStringLiteral("5")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("CaFile"), QStringLiteral("/etc/ca.pem")));
    // A new reading is needed to see the keys just written; d is a separate object and keeps the
    // defaults.
    const TRelaySettings s = ReadRelaySettings();
    EXPECT_EQ(s.Host, QStringLiteral("relay.test"));
    EXPECT_EQ(s.Port, 8443);
    EXPECT_EQ(s.FtpPort, 2121);
    EXPECT_EQ(s.ConnectTimeoutMs, 700);
    EXPECT_EQ(s.ReadTimeoutMs, 900);
    EXPECT_EQ(s.Serial, QStringLiteral("SN9"));
    EXPECT_EQ(s.MinTransferRate, 4096);
    EXPECT_EQ(s.SlowTransferTimeS, 5);
    EXPECT_EQ(s.CaFile, QStringLiteral("/etc/ca.pem"));
    SystemDef().INIFILE.clear();
}

// Equality covers length and case: a text that is merely the start of the other does not match.
TEST(SameDataPassword, ComparesWholeTexts)
{
    EXPECT_TRUE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("pw+1=")));
    EXPECT_FALSE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("pw+1")));
    EXPECT_FALSE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("Pw+1=")));
    EXPECT_TRUE(SameDataPassword(QString(), QString()));
}
