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
    // What the data sets of rows 1 to 3 hold.
    QStringList dataSets() { return setFiles({source, target, third()}); }
    QString third() const { return folder.SysDir() + QStringLiteral("/0003"); }
    // The folder moved to another disk and linked back at its place, as data is moved to a
    // bigger disk; moved back when the answer goes.
    [[nodiscard]] auto moveToTheOtherDisk(const QString& moved) const
    {
        const QString disk = folder.Root() + QStringLiteral("/disk2");
        const QString place = disk + u'/' + QFileInfo(moved).fileName();
        EXPECT_TRUE(QDir().mkpath(disk) && QDir().rename(moved, place) && QFile::link(place, moved));
        return qScopeGuard([moved, place] {
            QFile::remove(moved);
            QDir().rename(place, moved);
        });
    }
    // What the data sets in the folders hold: their files but the databases (an attach rewrites
    // a database's header), and each database's company and tables.
    QStringList setFiles(const QStringList& folders)
    {
        QStringList hashes = TreeHashes(folders);
        hashes.removeIf([](const QString& line) { return line.contains(QStringLiteral("/qxacc.fdb ")); });
        for (const QString& dataFolder : folders)
            if (QFile::exists(dataFolder + QStringLiteral("/qxacc.fdb")))
                hashes << contents(dataFolder);
        return hashes;
    }
    // What the list shows of a row's data set: company, year, period, version and code.
    QString row(int rec)
    {
        return value(QStringLiteral("SELECT SHOUGOU || '|' || NENDO || '|' || KISHU || '|' || KIMATU || '|' "
                                    "|| COALESCE(VER_TEXT, '') || '|' || COALESCE(DATACODE, '') FROM DATALIST WHERE REC=:R"),
                     {{"R", rec}});
    }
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
        const auto moveBack = moveToTheOtherDisk(c.moved);
        ASSERT_TRUE(QFileInfo(c.moved).isSymLink());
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

// The same set-ups for the keys that give a free row its data set: a paste of row 1, F3 and F7,
// each on a row of its own whose folder (or the whole data folder) was moved and linked back.
// Covered, the key works through the link and the row shows the set at once; not covered, it
// tells the operator, and every row, data set and file stays as it was.
TEST_F(UncoveredDataFolderTest, KeysThatFillARowThroughAMovedFolderWorkOrTellWithNothingChanged)
{
    if (!server)
        GTEST_SKIP();
    const QString sysDir = folder.SysDir();
    const struct
    {
        const char* name;
        bool whole;   // the whole data folder moved, else the row's own folder
        bool covered; // the routines' roots cover the other disk
    } cases[] = {
        {"the row's folder, inside the roots", false, true},
        {"the whole data folder, inside the roots", true, true},
        {"the row's folder, outside the roots", false, false},
    };
    QString wizardPath;
    StartModuleHook = [&](const QString&, int, const QString& params) {
        wizardPath = params.section(u'\r', 0, 0);
        return 2;
    };
    const struct
    {
        const char* name;
        std::function<bool(TDataSentakuBox&, int)> run;
        bool makesASet; // else it starts the new-data wizard, which the operator cancels
    } roads[] = {
        {"a paste of row 1", [](TDataSentakuBox& m, int rec) { return copyAndPaste(m, 1, rec); }, true},
        {"F3",
         [](TDataSentakuBox& m, int rec) {
             selectRow(m, rec);
             return m.NewDataCreate();
         }, false},
        {"F7",
         [this](TDataSentakuBox& m, int rec) {
             selectRow(m, rec);
             return m.DataFukugen(backupFolder) == 1;
         }, true},
    };
    const QString setShown = row(1);
    const QString setHeld = contents(source);
    int rec = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRoots(c.covered ? QStringList{folder.Root()} : outsideTheData() << sysDir);
        for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), thisComputer()}) {
            SCOPED_TRACE(name.toStdString());
            startUnder(name);
            for (const auto& r : roads) {
                SCOPED_TRACE(r.name);
                const QString rowFolder = sysDir + QStringLiteral("/%1").arg(rec, 4, 10, QChar(u'0'));
                ASSERT_TRUE(QDir().mkpath(rowFolder));
                const QString moved = c.whole ? sysDir : rowFolder;
                const auto moveBack = moveToTheOtherDisk(moved);
                ASSERT_TRUE(QFileInfo(moved).isSymLink());
                const QString rowsBefore = catalogue();
                const QStringList filesBefore = setFiles({source, rowFolder, backupFolder});
                messages.shown.clear();
                wizardPath.clear();
                auto module = openModule({QStringLiteral("SyoriType=0")});
                const bool worked = r.run(*module, rec);
                module.reset();
                const QString told = messages.texts().join(u'|');
                if (c.covered) {
                    EXPECT_TRUE(worked) << told.toStdString();
                    EXPECT_TRUE(messages.texts().filter(kTold).isEmpty()) << told.toStdString();
                    if (r.makesASet) {
                        EXPECT_EQ(row(rec), setShown);
                        EXPECT_EQ(contents(rowFolder), setHeld);
                    } else {
                        EXPECT_EQ(wizardPath, QStringLiteral("DataPath=") + rowFolder);
                        EXPECT_TRUE(QFileInfo(rowFolder).isDir()); // the operator's folder, not F3's
                        EXPECT_EQ(catalogue(), rowsBefore);
                    }
                } else {
                    EXPECT_FALSE(messages.texts().filter(kTold).isEmpty()) << told.toStdString();
                    EXPECT_TRUE(wizardPath.isEmpty());
                    EXPECT_EQ(catalogue(), rowsBefore);
                    EXPECT_EQ(setFiles({source, rowFolder, backupFolder}), filesBefore);
                }
                EXPECT_EQ(contents(source), setHeld);
                EXPECT_FALSE(ConnectionLost);
                ++rec;
            }
        }
    }
}

} // namespace
