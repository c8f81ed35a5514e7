// The data module's file wrappers on this computer (mode 0), on the database server through
// the system database's routines (modes 1 and 2; the system database opened embedded through
// "127.0.0.1" or on the loopback server), and in any other mode.

#include "core/tests/backup/BackupTestSupport.h"

#include <QFileInfo>


namespace {

// Each test starts with a fresh work folder, calls the wrappers on it, then looks at the disk
// directly through Qt. A wrapper that answers true without doing its work is therefore caught.
class TDMFileOps : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        makeWork();
    }
    // A new work folder: a.fbk ("alpha") and dir/inner.txt ("inner").
    void makeWork()
    {
        // The counter is raised before use, so the first folder is work1 and the next work2. A
        // later run never meets what an earlier one moved or deleted.
        work = folder.Root() + QStringLiteral("/work%1").arg(++works);
        QDir().mkpath(work + QStringLiteral("/dir"));
        writeBytes(work + QStringLiteral("/a.fbk"), "alpha");
        writeBytes(work + QStringLiteral("/dir/inner.txt"), "inner");
    }
    QString path(const QString& rel) const { return work + QLatin1Char('/') + rel; }
    // A folder gives "dir", a missing name "<absent>", and a file its contents. Test files must
    // not contain either of those two words, or the answers could not be told apart.
    QByteArray state(const QString& rel) const
    {
        return QFileInfo(path(rel)).isDir() ? QByteArray("dir") : QFileInfo::exists(path(rel)) ? bytes(path(rel)) : "<absent>";
    }
    // Runs every wrapper in the mode and checks what each did to the disk.
    void runEveryWrapper(int mode)
    {
        // The order of the steps matters: each uses what the ones before left, and a.fbk, b.fbk
        // and dir are gone at the end. A second run needs makeWork() first.
        EXPECT_TRUE(d->DExist(path(QStringLiteral("dir")), mode));
        EXPECT_FALSE(d->DExist(path(QStringLiteral("a.fbk")), mode));
        EXPECT_TRUE(d->FExist(path(QStringLiteral("a.fbk")), mode));
        EXPECT_FALSE(d->FExist(path(QStringLiteral("dir")), mode));
        // Neither level exists yet, so the wrapper has to create new as well as new/sub.
        EXPECT_TRUE(d->MkDir(path(QStringLiteral("new/sub")), mode));
        EXPECT_EQ(state(QStringLiteral("new/sub")), QByteArray("dir"));

        // The target is an existing folder, so the file must land inside it under its own name, as
        // dir/a.fbk.
        EXPECT_TRUE(d->FCopy(path(QStringLiteral("a.fbk")), path(QStringLiteral("dir")), mode));
        EXPECT_EQ(state(QStringLiteral("dir/a.fbk")), QByteArray("alpha"));
        // The target of the move exists beforehand: reading "alpha" afterwards proves that it was
        // overwritten.
        writeBytes(path(QStringLiteral("b.fbk")), "an older file");
        EXPECT_TRUE(d->FMove(path(QStringLiteral("a.fbk")), path(QStringLiteral("b.fbk")), mode));
        EXPECT_EQ(state(QStringLiteral("b.fbk")), QByteArray("alpha"));
        EXPECT_EQ(state(QStringLiteral("a.fbk")), QByteArray("<absent>"));
        // A move whose copy fails leaves the source where it was.
        EXPECT_FALSE(d->FMove(path(QStringLiteral("b.fbk")), path(QStringLiteral("nodir/b.fbk")), mode));
        EXPECT_EQ(state(QStringLiteral("b.fbk")), QByteArray("alpha"));

        EXPECT_TRUE(d->FDel(path(QStringLiteral("b.fbk")), mode, false));
        EXPECT_EQ(state(QStringLiteral("b.fbk")), QByteArray("<absent>"));
        // By now dir holds inner.txt and the copied a.fbk, so this passes only if a folder is
        // removed together with its contents.
        EXPECT_TRUE(d->RmDir(path(QStringLiteral("dir")), mode, false));
        EXPECT_EQ(state(QStringLiteral("dir")), QByteArray("<absent>"));
        QString shortName;
        // No such file was created: the name has to come back unchanged, its Japanese characters
        // intact.
        d->LongToShortFileName(path(QStringLiteral("長い名前.fdb")), mode, shortName);
        EXPECT_EQ(shortName, path(QStringLiteral("長い名前.fdb")));
    }
    QString work;
    int works = 0;
};

TEST_F(TDMFileOps, ThisComputer)
{
    runEveryWrapper(0);
    // The sequence includes a move that fails, so this also shows that such a failure is reported
    // by the result alone.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMFileOps, AnyOtherModeDoesNothing)
{
    for (int mode : {3, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(d->DExist(path(QStringLiteral("dir")), mode));
        EXPECT_FALSE(d->MkDir(path(QStringLiteral("new")), mode));
        EXPECT_FALSE(d->RmDir(path(QStringLiteral("dir")), mode, false));
        EXPECT_FALSE(d->FExist(path(QStringLiteral("a.fbk")), mode));
        EXPECT_FALSE(d->FDel(path(QStringLiteral("a.fbk")), mode, false));
        EXPECT_FALSE(d->FMove(path(QStringLiteral("a.fbk")), path(QStringLiteral("b.fbk")), mode));
        EXPECT_FALSE(d->FCopy(path(QStringLiteral("a.fbk")), path(QStringLiteral("b.fbk")), mode));
        // Filled beforehand, so that an empty result proves the wrapper cleared it rather than
        // left it alone.
        QString shortName = QStringLiteral("x");
        d->LongToShortFileName(path(QStringLiteral("a.fbk")), mode, shortName);
        EXPECT_TRUE(shortName.isEmpty());
    }
    // A false result alone would not show that nothing happened, so the disk is checked too. The
    // absence of b.fbk covers both the move and the copy.
    EXPECT_EQ(state(QStringLiteral("a.fbk")), QByteArray("alpha"));
    EXPECT_EQ(state(QStringLiteral("dir/inner.txt")), QByteArray("inner"));
    EXPECT_EQ(state(QStringLiteral("new")), QByteArray("<absent>"));
    EXPECT_EQ(state(QStringLiteral("b.fbk")), QByteArray("<absent>"));
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());
}

enum class Engine { Embedded, Server };

class TDMServerFileOps : public TDMFileOps, public ::testing::WithParamInterface<Engine>
{
protected:
    void SetUp() override
    {
        TDMFileOps::SetUp();
        ConnectMode = cmClientServer;
        // A skip here, inside SetUp, also keeps the test body from running, so without a loopback
        // server only the Embedded cases are tested.
        if (GetParam() == Engine::Server) {
            // "localhost": a name, so the server form is used
            if (!useLoopbackServer())
                GTEST_SKIP() << "no loopback server";
        } else {
            SystemDef().HOSTNAME = QStringLiteral("127.0.0.1"); // the system database opens in this process
        }
    }
};

TEST_P(TDMServerFileOps, EveryWrapperInBothServerModes)
{
    runEveryWrapper(1);
    // The mode 1 run used up its files, so mode 2 gets a new folder with the same contents.
    makeWork();
    runEveryWrapper(2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(d->IBDatabaseDEF.Connected()); // connected for each call only
}

TEST_P(TDMServerFileOps, ModesAreSentUpperCasedAndCheckedFirst)
{
    // The routines know only exact upper-case modes: an answer of 1 shows the mode was sent so.
    EXPECT_TRUE(d->ServerFileOperation(QStringLiteral("FExist"), path(QStringLiteral("a.fbk")), QString()));
    EXPECT_TRUE(d->ServerFileOperation(QStringLiteral("dexist"), work, QString()));
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());

    // Refused before the database is asked: an unreachable host would show a message.
    SystemDef().HOSTNAME = QStringLiteral("nohost.invalid");
    EXPECT_FALSE(d->ServerFileOperation(QStringLiteral("fcopy"), path(QStringLiteral("a.fbk")), QStringLiteral("  ")));
    // Both paths are filled in here, so this refusal does not come from a blank path as the other
    // two do.
    EXPECT_FALSE(d->ServerFileOperation(QStringLiteral("FMOVE"), path(QStringLiteral("a.fbk")), path(QStringLiteral("b"))));
    EXPECT_FALSE(d->ServerFileOperation(QStringLiteral("FEXIST"), QStringLiteral(" "), QString()));
    QString shortName = QStringLiteral("x");
    d->ServerLongToShortFileName(QStringLiteral(" "), shortName);
    EXPECT_TRUE(shortName.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());
}

TEST_P(TDMServerFileOps, AnOpenSystemDatabaseStaysOpen)
{
    // Opened by the test before the wrapper runs: a call closes only a connection it opened
    // itself, and must leave this one to its owner.
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    EXPECT_TRUE(d->FExist(path(QStringLiteral("a.fbk")), 1));
    EXPECT_TRUE(d->IBDatabaseDEF.Connected());
}

// Names the cases Embedded and Server in the test output instead of by index.
INSTANTIATE_TEST_SUITE_P(Engines, TDMServerFileOps, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine>& p) {
                             return p.param == Engine::Server ? "Server" : "Embedded";
                         });

} // namespace

namespace {

// A system database without the routines: each wrapper fails with its own message and context.
TEST_F(TDMFileOps, ServerFailuresAreReportedWithTheirMessages)
{
    // Only the routines are removed, so the database can still be opened and the failure comes
    // from the calls themselves.
    exec(folder.SystemDatabase(), Fixture::Params(), QStringLiteral("DROP PROCEDURE FILEOPERATION"));
    exec(folder.SystemDatabase(), Fixture::Params(), QStringLiteral("DROP PROCEDURE LONGTOSHORTFILENAME"));
    ConnectMode = cmClientServer;
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1");

    // The file does exist, so false here means the call failed. The result looks the same as for a
    // missing file, and only the message tells them apart.
    EXPECT_FALSE(d->FExist(path(QStringLiteral("a.fbk")), 1));
    QString shortName = QStringLiteral("x");
    // Uses mode 2 where the call above used mode 1, so a failure is seen in both server modes.
    d->LongToShortFileName(path(QStringLiteral("a.fbk")), 2, shortName);
    EXPECT_TRUE(shortName.isEmpty());

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("サーバーへのファイル操作(FEXIST)に失敗しました。")));
    EXPECT_TRUE(messages.shown[1].first.startsWith(
        QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。")));
    const QString log = logLines(logFile("log")).join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QLatin1String("Error=TDM.ServerFileOperation ")));
    EXPECT_TRUE(log.contains(QLatin1String("Error=TDM.ServerLongToShortFileName ")));
    // The connection opened for a call must be closed when that call fails, too.
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());
}

} // namespace
