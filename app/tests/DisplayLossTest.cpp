// The X server ends under a running program that holds a data set: the program closes its
// databases the normal way and ends by itself, and the data set is free for the next one.

#include "app/DisplayLoss.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "app/tests/AppTestApp.h"
#include "core/TDataInfomation.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/TestXServer.h"

namespace {

// In the child, on the X server the parent started: a data set in use, a window shown,
// the main loop running.
class DisplayLossChild : public DmTest
{
};

TEST_F(DisplayLossChild, Run)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the display test";
    QApplication& app = TestApp();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, true));
    InstallDisplayLossClose();
    QWidget window;
    window.show();
    std::printf("ready %s|%s\n", qPrintable(folder.Root()), qPrintable(SystemDef().DataDir));
    std::fflush(stdout);
    app.exec();
    ADD_FAILURE() << "the main loop returned";
}

TEST(DisplayLoss, TheProgramClosesItsDatabasesAndEndsWhenTheXServerEnds)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";

    QProcessEnvironment env = xserver.Environment();
    env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                  {QStringLiteral("--gtest_filter=DisplayLossChild.Run")});
    QByteArray output;
    while (!output.contains("ready ") && program.waitForReadyRead(60000))
        output += program.readAllStandardOutput();
    const int at = output.indexOf("ready ");
    ASSERT_GE(at, 0) << output.constData() << program.readAllStandardError().constData();
    const QStringList folders = QString::fromLocal8Bit(output.mid(at + 6).split('\n').first()).split(u'|');
    ASSERT_EQ(folders.size(), 2);
    const QString& dataFolder = folders[1];

    ASSERT_TRUE(xserver.Stop()); // the display goes away under the running program
    // It ends by itself (a hang would need a kill) and says why it ended.
    const bool ended = program.waitForFinished(60000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program kept running after the display went";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);

    // The close ran: the data set is recorded as free and opens for the next program.
    DataDbFileName = QStringLiteral("qxacc.fdb");
    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadDataInfo(dataFolder, rec));
    EXPECT_EQ(rec.STATUS, 1);
    FbDatabase db;
    Fixture::OpenDatabase(db, dataFolder + QStringLiteral("/qxacc.fdb"));
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM ACCDEF1"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    q.Close();
    tr.Commit();
    db.Close();
    // The child's fixture folder outlived it (it ended without its destructors).
    if (folders[0].startsWith(QDir::tempPath() + QLatin1Char('/')))
        QDir(folders[0]).removeRecursively();
}

// The display's socket can break before the window system notices: the write fails and
// the program goes on to its normal close instead of dying by SIGPIPE.
TEST(DisplayLoss, AWriteToABrokenConnectionFailsInsteadOfEndingTheProgram)
{
    InstallDisplayLossClose();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
}

} // namespace
