// F7 in client-server mode on the fixture catalogue, with the real engine and gbak: a data set
// saved from row 1 is restored into the free row 2 under every name this computer goes by,
// from a chosen folder and from the program's default place.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "selection/TFileOperationBoxEx1.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "selection/tests/server/ServerFixtureRoot.h"
#include "tools/fixture/ServerEnv.h"

namespace {


class ServerRestoreTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        SelectionCatalogueTest::SetUp();
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        TSystemDef& sd = SystemDef();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        sd.SVBACKUPDIR = folder.Root() + QStringLiteral("/svtemp");
        QDir().mkpath(sd.TEMPDIR);
        backupFolder = folder.Root() + QStringLiteral("/usb");
        // The save is made on this computer; the restore is what goes through the server.
        module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backupFolder), 1);
        module.reset();
    }
    void TearDown() override
    {
        module.reset();
        SelectionCatalogueTest::TearDown();
    }

    // Client-server mode with the system database reached through host.
    void useServer(const QString& host)
    {
        ConnectMode = cmClientServer;
        TSystemDef& sd = SystemDef();
        sd.HOSTNAME = host;
        sd.USER = server.user;
        sd.PASSWORD = server.password;
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(host, true)) << messages.texts().join(u'|').toStdString();
    }

    QString port() const { return server.host.section(u'/', 1); }
    // A row's year, period, code and version as the list shows them, and as the catalogue keeps them.
    QStringList shown(int rec) const
    {
        TPerfectGrid* grid = gridOf(*module);
        for (int r = 0; r < grid->Rows(); ++r)
            if (grid->Cell(r, TDataSentakuBox::colNo) == QString::number(rec))
                return QStringList{grid->Cell(r, TDataSentakuBox::colNendo), grid->Cell(r, TDataSentakuBox::colKikan),
                                   grid->Cell(r, TDataSentakuBox::colCode), grid->Cell(r, TDataSentakuBox::colVersion)};
        return QStringList();
    }
    QString kept(int rec)
    {
        return value(QStringLiteral("SELECT NENDO || '|' || KISHU || '|' || KIMATU || '|' || DATACODE || '|' || VER_TEXT "
                                    "FROM DATALIST WHERE REC=:REC"),
                     {{"REC", rec}});
    }
    // Back to this computer's engine after a case through the server.
    void leaveServer()
    {
        module.reset();
        messages.onDialog = nullptr;
        d->IBDatabaseDEF.Close();
        ConnectMode = cmStandAlone;
        SystemDef().HOSTNAME.clear();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }
    static QString thisComputer()
    {
        char name[256] = {};
        return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
    }

    ServerEnv server;
    QString backupFolder;
    std::unique_ptr<TDataSentakuBox> module;
};

TEST_F(ServerRestoreTest, F7IntoAFreeRowRestoresUnderEveryNameOfThisComputer)
{
    const QString savedName = shougou(source);
    ASSERT_FALSE(savedName.isEmpty());
    TDataInfomationRec saved;
    ASSERT_TRUE(TDataInfomation().ReadDataBaseInfo(source, saved));
    const QString savedListName = saved.DATALISTNAME;
    ASSERT_FALSE(savedListName.isEmpty());
    struct Case
    {
        QString host;
        bool defaultPlace; // from the program's default place (the row's folder) instead of a chosen folder
    };
    std::vector<Case> cases;
    for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), thisComputer()})
        for (const bool defaultPlace : {false, true})
            cases.push_back({name + u'/' + port(), defaultPlace});
    // Exactly "127.0.0.1" is the engine of this computer itself, without the server.
    cases.push_back({QStringLiteral("127.0.0.1"), false});
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + (c.defaultPlace ? QStringLiteral(" default place") : QStringLiteral(" chosen folder"))).toStdString());
        // The free row as the fixture gives it: a folder without a database.
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        exec(QStringLiteral("UPDATE DATALIST SET SHOUGOU=NULL, ENTTEXT=NULL, DATALOCK=0 WHERE REC=2"));
        if (c.defaultPlace) {
            ASSERT_TRUE(QFile::copy(backupFolder + QStringLiteral("/qxacc.fbk"), target + QStringLiteral("/qxacc.fbk")));
        }
        useServer(c.host);
        messages.shown.clear();
        messages.onDialog = [&](QObject* dialog) {
            if (auto* box = qobject_cast<TFileOperationBoxEx1*>(dialog)) {
                box->SelectChoice(2);
                box->Choice = 2;
            }
            return int(mrOk);
        };
        module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 2);
        EXPECT_EQ(module->DataFukugen(c.defaultPlace ? QString() : backupFolder), 1)
            << messages.texts().join(u'|').toStdString() << "\n"
            << logLines(logFile("log")).join(u'\n').toStdString();
        EXPECT_FALSE(messages.contains(QStringLiteral("このデータの使用状況を確認できないため")));
        EXPECT_EQ(shougou(target), savedName);
        EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), savedListName);
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNLOCK:'")), QStringLiteral("0"));
        EXPECT_EQ(status(target), 1);
        EXPECT_EQ(QDir(SystemDef().SVBACKUPDIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(SystemDef().TEMPDIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // At once, as shown and as the catalogue keeps it: the restored set's year, period, code
        // and version, those of the set saved from row 1.
        EXPECT_FALSE(shown(1).value(0).isEmpty());
        EXPECT_EQ(shown(2), shown(1));
        EXPECT_EQ(kept(2), kept(1));
        leaveServer();
    }
}

// A paste from row 1 into the free row 2 through the server shows, at once, the pasted set's
// year, period, code and version, and the catalogue keeps them.
TEST_F(ServerRestoreTest, APasteIntoAFreeRowShowsThePastedSetAtOnceUnderEveryNameOfThisComputer)
{
    for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), thisComputer()}) {
        SCOPED_TRACE(name.toStdString());
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        exec(QStringLiteral("UPDATE DATALIST SET SHOUGOU=NULL, ENTTEXT=NULL, DATACODE=NULL, NENDO=1, VER_TEXT=NULL, "
                            "DATALOCK=0 WHERE REC=2"));
        useServer(name + u'/' + port());
        messages.shown.clear();
        messages.onDialog = [](QObject*) { return int(mrOk); };
        module = openModule({QStringLiteral("SyoriType=0")});
        copyAndPaste(*module, 1, 2);
        EXPECT_EQ(shougou(target), shougou(source)) << messages.texts().join(u'|').toStdString();
        EXPECT_FALSE(shown(1).value(0).isEmpty());
        EXPECT_EQ(shown(2), shown(1));
        EXPECT_EQ(kept(2), kept(1));
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
        leaveServer();
    }
}

// A restore that fails into a free row whose folder is not there yet (a backup the engine cannot
// read) leaves no folder behind and the row as it was, and frees the row.
TEST_F(ServerRestoreTest, AFailedF7IntoAFreeRowLeavesNoFolderBehind)
{
    const QString broken = folder.Root() + QStringLiteral("/broken");
    ASSERT_TRUE(QDir().mkpath(broken));
    QFile backup(broken + QStringLiteral("/qxacc.fbk"));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(QByteArray(4096, 'x'));
    backup.close();
    QDir(target).removeRecursively();
    for (const QString& name : {QStringLiteral("localhost"), thisComputer()}) {
        SCOPED_TRACE(name.toStdString());
        useServer(name + u'/' + port());
        module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 2);
        EXPECT_EQ(module->DataFukugen(broken), -1);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=2")), QString());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
        EXPECT_EQ(QDir(SystemDef().SVBACKUPDIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        module.reset();
    }
}

} // namespace
