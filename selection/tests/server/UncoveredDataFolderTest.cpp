// The server's file routines set up not to cover the data folders (their roots file names other
// folders only), in client-server mode through the server under each name of this computer:
// the list read, a paste, 更新, F3, F6 and F7 cannot check the data folders on the server. Each
// tells the operator so, with the folders the routines must cover, and leaves every catalogue
// row and every data set as it was: no row is taken for free because its folder could not be
// seen.
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSaveFile>

#include "core/Hooks.h"
#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

const QString kTold = QStringLiteral("qxfileops.conf");

class UncoveredDataFolderTest : public OwnServerCatalogueTest
{
protected:
    void TearDown() override
    {
        StartModuleHook = nullptr;
        OwnServerCatalogueTest::TearDown();
    }

    // The roots file of the test's server: the folders given, with the accounts it allows.
    void setRoots(const QStringList& folders)
    {
        QSaveFile file(folder.Root() + QStringLiteral("/fbroot/qxfileops.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString& root : folders) {
            QDir().mkpath(root);
            file.write(root.toUtf8() + '\n');
        }
        file.write("user AMBREL\nuser SYSDBA\n");
        ASSERT_TRUE(file.commit());
    }
    // Every folder the program works in on the server but the data folders.
    QStringList outsideTheData() const
    {
        return {SystemDef().TEMPDIR, SystemDef().SVBACKUPDIR, backupFolder};
    }
    // Every catalogue row, column by column.
    QString catalogue()
    {
        return value(QStringLiteral(
            "SELECT LIST(R, ';') FROM (SELECT REC || '|' || COALESCE(ENTTEXT, '') || '|' || COALESCE(SHOUGOU, '') || '|' "
            "|| COALESCE(PASNAME, '') || '|' || COALESCE(NENDO, '') || '|' || COALESCE(KISHU, '') || '|' "
            "|| COALESCE(KIMATU, '') || '|' || COALESCE(DATALOCK, '') || '|' || COALESCE(VER_TEXT, '') || '|' "
            "|| COALESCE(DATACODE, '') || '|' || COALESCE(DATA_STATUS, '') || '|' || COALESCE(GASSAN, '') AS R "
            "FROM DATALIST ORDER BY REC)"));
    }
    // What the data sets hold: their files but the databases (an attach rewrites a database's
    // header), and each database's company and tables.
    QStringList dataSets()
    {
        QStringList hashes = TreeHashes({source, target, third()});
        hashes.removeIf([](const QString& line) { return line.contains(QStringLiteral("/qxacc.fdb ")); });
        hashes << contents(source) << contents(target);
        return hashes;
    }
    QString third() const { return folder.SysDir() + QStringLiteral("/0003"); }
};

TEST_F(UncoveredDataFolderTest, EveryRoadTellsAndLeavesTheCatalogueAndTheDataSets)
{
    if (!server)
        GTEST_SKIP();
    // Row 2 holds a data set too, restored while the routines still covered every folder; row 3
    // is free with a folder of its own.
    ASSERT_EQ(f7(2), 1) << messages.texts().join(u'|').toStdString();
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=3"), {{"P", third()}});
    setRoots(outsideTheData());

    struct Road
    {
        const char* name;
        std::function<void()> run;
        int told; // boxes that tell it: the list read's own, and each key's
    };
    std::unique_ptr<TDataSentakuBox> module;
    const Road roads[] = {
        {"the list read", [&] { module = openModule({QStringLiteral("SyoriType=0")}); }, 1},
        {"a paste of row 1 onto row 2",
         [&] {
             module = openModule({QStringLiteral("SyoriType=0")});
             copyAndPaste(*module, 1, 2);
         }, 3},
        {"更新 answered はい",
         [&] {
             module = openModule({QStringLiteral("SyoriType=0")});
             messages.answer(mrYes);
             module->btnListUpdateClick();
         }, 2},
        {"F3 on the free row 3",
         [&] {
             StartModuleHook = [](const QString&, int, const QString&) { return 2; };
             module = openModule({QStringLiteral("SyoriType=0")});
             selectRow(*module, 3);
             module->NewDataCreate();
         }, 2},
        {"F6 of row 1",
         [&] {
             module = openModule({QStringLiteral("SyoriType=0")});
             selectRow(*module, 1);
             module->DataHozon(backupFolder);
         }, 2},
        {"F7 into row 2",
         [&] {
             module = openModule({QStringLiteral("SyoriType=0")});
             selectRow(*module, 2);
             module->DataFukugen(backupFolder);
         }, 2},
    };
    for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), thisComputer()}) {
        SCOPED_TRACE(name.toStdString());
        startUnder(name);
        for (const Road& r : roads) {
            SCOPED_TRACE(r.name);
            const QString rowsBefore = catalogue();
            const QStringList dataBefore = dataSets();
            messages.shown.clear();
            try {
                r.run();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "escaped the road: " << e.what();
            }
            module.reset();
            EXPECT_EQ(messages.texts().filter(kTold).size(), r.told) << messages.texts().join(u'|').toStdString();
            EXPECT_EQ(catalogue(), rowsBefore);
            EXPECT_EQ(dataSets(), dataBefore);
            EXPECT_FALSE(ConnectionLost);
        }
    }
}

// Data moved to a bigger disk and linked back, an ordinary set-up: when the link leads to a
// folder the server's file routines cover, 更新 and F6 work through it and every row keeps
// what it holds; when it leads outside them, they tell the operator, and every row stays as
// it was, never emptied as if its data set had gone.
TEST_F(UncoveredDataFolderTest, DataFoldersMovedAndLinkedBackWorkOrTellWithTheRowsAsBefore)
{
    if (!server)
        GTEST_SKIP();
    const QString disk = folder.Root() + QStringLiteral("/disk2");
    const QString sysDir = folder.SysDir();
    const struct
    {
        const char* name;
        QString moved;       // the folder moved to the other disk and linked back
        bool covered;        // the routines' roots cover the other disk
    } cases[] = {
        {"a data set's folder, inside the roots", source, true},
        {"the whole data folder, inside the roots", sysDir, true},
        {"a data set's folder, outside the roots", source, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString place = disk + u'/' + QFileInfo(c.moved).fileName();
        ASSERT_TRUE(QDir().mkpath(disk));
        ASSERT_TRUE(QDir().rename(c.moved, place));
        ASSERT_TRUE(QFile::link(place, c.moved));
        const auto moveBack = qScopeGuard([&] {
            QFile::remove(c.moved);
            QDir().rename(place, c.moved);
        });
        setRoots(c.covered ? QStringList{folder.Root()} : outsideTheData() << sysDir);
        for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), thisComputer()}) {
            SCOPED_TRACE(name.toStdString());
            startUnder(name);
            const QString rowsBefore = catalogue();
            const QString dataBefore = contents(source);
            messages.shown.clear();
            auto module = openModule({QStringLiteral("SyoriType=0")});
            messages.answer(mrYes);
            module->btnListUpdateClick();
            EXPECT_EQ(catalogue(), rowsBefore);
            selectRow(*module, 1);
            EXPECT_EQ(module->DataHozon(backupFolder), c.covered ? 1 : 0) << messages.texts().join(u'|').toStdString();
            module.reset();
            EXPECT_EQ(messages.texts().filter(kTold).isEmpty(), c.covered) << messages.texts().join(u'|').toStdString();
            EXPECT_EQ(catalogue(), rowsBefore);
            EXPECT_EQ(contents(source), dataBefore);
            EXPECT_FALSE(ConnectionLost);
        }
    }
}

} // namespace
