// The claim on a database's version-up where the temp folder is shared by accounts and where
// its file system gives no locks: each account claims through a file of its own, and a file
// system without locks is logged and leaves the run to its check for other attachments.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/text/Cp932.h"

namespace {

const uid_t kNobody = 65534; // nobody

// Every file in the folder with its owner, mode and bytes.
QStringList lockFolderState(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = QDir(folder).filePath(name);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << QStringLiteral("%1 %2 %3 %4").arg(name).arg(st.st_uid).arg(st.st_mode, 0, 8).arg(
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    return out;
}

class DbUpdateClaimTest : public DbUpdateTest
{
protected:
    // A temp folder shared by every account (sticky, 1777) and a data set folder, both
    // reachable by another account.
    void useSharedTempFolder()
    {
        ASSERT_TRUE(shared.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
        const QString temp = shared.filePath(QStringLiteral("tmp"));
        const QString data = shared.filePath(QStringLiteral("DATA/0001"));
        ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(data));
        ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared.filePath(QStringLiteral("DATA"))).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
        SystemDef().TEMPDIR = temp;
        SystemDef().DataDir = data;
    }

    // In the build tree, where every folder above lets other accounts pass.
    QTemporaryDir shared{QStringLiteral(QT_TESTCASE_BUILDDIR "/claim-XXXXXX")};
};

} // namespace

// Another account has claimed the data set in the shared temp folder first (its 0600 lock
// file stays there): this account's claim is its own file, taken; and it still keeps a
// second run of this account out.
TEST_F(DbUpdateClaimTest, AnotherAccountsLockFileInAStickyFolderRefusesNoOtherAccount)
{
    useSharedTempFolder();
    ASSERT_FALSE(HasFatalFailure());
    {
        ASSERT_EQ(::seteuid(kNobody), 0);
        TDbUpdateClaim others;
        const QString refusal = others.Take(1);
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(refusal, QString()) << refusal.toStdString();
    }
    const QStringList planted = lockFolderState(SystemDef().TEMPDIR);
    ASSERT_EQ(planted.size(), 1);
    ASSERT_TRUE(planted[0].contains(QStringLiteral(" 65534 100600 "))) << planted[0].toStdString();

    TDbUpdateClaim own;
    EXPECT_EQ(own.Take(1), QString());
    TDbUpdateClaim second;
    EXPECT_EQ(second.Take(1), QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                             "更新が終わってから、もう一度実行して下さい。"));
    const QStringList after = lockFolderState(SystemDef().TEMPDIR);
    EXPECT_TRUE(after.contains(planted[0])); // the other account's file as it was
    EXPECT_EQ(after.size(), 2);
}

// In a child where every flock fails with ENOLCK (an NFS share whose lock service does not
// answer): the claim is taken, and the log says why it holds nothing.
// (No database here: the engine's own lock files need flock.)
TEST(DbUpdateClaimNoLocks, DISABLED_TakesWithoutLocks)
{
    const QString temp = qEnvironmentVariable("QX_CLAIM_TEMPDIR");
    if (temp.isEmpty())
        GTEST_SKIP() << "run by AFileSystemWithoutLocksIsLoggedAndTheClaimTaken";
    SystemDef().TEMPDIR = temp;
    SystemDef().DataDir = qEnvironmentVariable("QX_CLAIM_DATADIR");
    SystemDef().LOGDIR = qEnvironmentVariable("QX_CLAIM_LOGDIR");
    const int probe = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1);
    ASSERT_EQ(errno, ENOLCK) << "the file system still gives locks";
    ::close(probe);
    TDbUpdateClaim claim;
    std::printf("RESULT [%s]\n", claim.Take(1).toUtf8().constData());
    std::fflush(stdout);
}

TEST_F(DbUpdateClaimTest, AFileSystemWithoutLocksIsLoggedAndTheClaimTaken)
{
    const QString logDir = folder.Root() + QStringLiteral("/claimlog");
    ASSERT_TRUE(QDir().mkpath(folder.DataSetFolder(1)));
    ASSERT_TRUE(QDir().mkpath(SystemDef().TEMPDIR));
    QProcess child;
    StartChildTest(child, "DbUpdateClaimNoLocks.DISABLED_TakesWithoutLocks",
                   {{QStringLiteral("LD_PRELOAD"), QStringLiteral(QX_NO_LOCK_LIB)},
                    {QStringLiteral("QX_CLAIM_TEMPDIR"), SystemDef().TEMPDIR},
                    {QStringLiteral("QX_CLAIM_DATADIR"), folder.DataSetFolder(1)},
                    {QStringLiteral("QX_CLAIM_LOGDIR"), logDir}});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("RESULT []")) << output.constData(); // taken, not refused as unproven
    QFile log(logDir + QStringLiteral("/ErrFbAccess.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = Cp932::ToUnicode(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("一時フォルダのファイルシステムがファイルのロックに対応していないため")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(SystemDef().TEMPDIR)) << text.toStdString();
}
