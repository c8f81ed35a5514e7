// Paste, restore and delete on a row whose catalogue folder is not a data-set folder of its
// own: the data folder itself, a path climbing into data set 1, a link to a folder outside,
// and data set 1's folder listed a second time. Each is refused before any question, and
// the data sets, the folder outside and the catalogue are as they were.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

const QString kRefusal = QStringLiteral("このデータフォルダに対する処理は行えません。");

class RowFolderGuardTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        SystemDef().DataDir.clear();
        outside = folder.Root() + QStringLiteral("/outside");
        QDir().mkpath(outside);
        QFile::copy(folder.AccountingDatabase(1), outside + QStringLiteral("/qxacc.fdb"));
        QFile::link(outside, folder.SysDir() + QStringLiteral("/0031"));
        backup = folder.Root() + QStringLiteral("/backup");
        messages.onDialog = [this](QObject* dialog) {
            if (qobject_cast<TMessageBox*>(dialog))
                ++agreementBoxes;
            return int(mrOk);
        };
    }
    // Every file of the data folder (the system database aside) and of the folder outside,
    // with its bytes.
    QStringList snapshot() const { return TreeHashes({folder.SysDir(), outside}, folder.SystemDatabase()); }
    static ino_t inode(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }
    QStringList catalogue() { return column(QStringLiteral("SELECT REC || '|' || COALESCE(ENTTEXT,'') || '|' || PASNAME FROM DATALIST ORDER BY REC")); }

    QString outside, backup;
    int agreementBoxes = 0;
};

TEST_F(RowFolderGuardTest, PasteRestoreAndDeleteRefuseAForeignFolder)
{
    const QString data = folder.SysDir();
    struct Case { const char* name; QString pasname; };
    const Case cases[] = {
        {"the data folder itself", data},
        {"climbing into data set 1", data + QStringLiteral("/0030/../0001")},
        {"a link to a folder outside", data + QStringLiteral("/0031")},
        {"data set 1's folder again", source},
    };
    // A backup of data set 1 for the restore to offer.
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backup), 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P, ENTTEXT='行2' WHERE REC=2"), {{"P", c.pasname}});
        auto module = openModule({QStringLiteral("SyoriType=0")});
        const QStringList files = snapshot();
        const QStringList rows = catalogue();
        const ino_t system = inode(folder.SystemDatabase());

        struct Road { const char* name; std::function<void()> run; };
        const Road roads[] = {
            {"paste from row 1", [&] { copyAndPaste(*module, 1, 2); }},
            {"restore", [&] {
                 selectRow(*module, 2);
                 EXPECT_EQ(module->DataFukugen(backup), 0);
             }},
            {"delete", [&] {
                 selectRow(*module, 2);
                 module->DataDelete(true);
             }},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            messages.shown.clear();
            agreementBoxes = 0;
            road.run();
            EXPECT_TRUE(messages.contains(kRefusal));
            EXPECT_EQ(agreementBoxes, 0);
            EXPECT_EQ(snapshot(), files);
            EXPECT_EQ(catalogue(), rows);
            EXPECT_EQ(inode(folder.SystemDatabase()), system);
            EXPECT_EQ(status(source), 1);
        }
    }
}

// Row 2's folder is a real folder of its own, but its database's name stands for data set 1's
// database: F7 and the other operations that replace or remove the folder are refused before
// any question, and data set 1 stays as it was and open (a restore would have shut it down).
TEST_F(RowFolderGuardTest, ARowWhoseDatabaseIsAnotherDataSetsIsRefused)
{
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backup), 1);
    }
    const QString sourceDb = source + QStringLiteral("/qxacc.fdb");
    const QString planted = target + QStringLiteral("/qxacc.fdb");
    struct Case { const char* name; std::function<bool()> plant; };
    const Case cases[] = {
        {"a symbolic link", [&] { return QFile::link(sourceDb, planted); }},
        {"a second name (hard link)", [&] {
             return ::link(QFile::encodeName(sourceDb).constData(), QFile::encodeName(planted).constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(target);
        QFile::remove(planted);
        ASSERT_TRUE(c.plant());
        for (const char* road : {"restore", "delete", "paste"}) {
            SCOPED_TRACE(road);
            auto module = openModule({QStringLiteral("SyoriType=0")});
            const QStringList files = snapshot();
            const QStringList rows = catalogue();
            messages.shown.clear();
            agreementBoxes = 0;
            if (QLatin1String(road) == QLatin1String("paste")) {
                selectRow(*module, 1);
                module->FCopyMode = 1;
                module->DataCopyPaste();
            }
            selectRow(*module, 2);
            if (QLatin1String(road) == QLatin1String("restore")) {
                EXPECT_EQ(module->DataFukugen(backup), 0);
            } else if (QLatin1String(road) == QLatin1String("delete")) {
                module->DataDelete(true);
            } else {
                module->FCopyMode = 0;
                module->DataCopyPaste();
            }
            EXPECT_TRUE(messages.contains(QStringLiteral("データベースファイルがデータフォルダ内の通常のファイルではありません。")));
            EXPECT_EQ(agreementBoxes, 0);
            EXPECT_EQ(snapshot(), files);
            EXPECT_EQ(catalogue(), rows);
            EXPECT_EQ(status(source), 1);
            EXPECT_EQ(shougou(source), QStringLiteral("株式会社髙橋商店")); // data set 1 still opens
        }
        QFile::remove(planted);
    }
}

// Row 2 holds a copy of data set 1's folder whose database is another name for data set 1's
// live database: a copy from row 2 is refused before anything is marked, and so is a paste
// from row 2 when its database became such a name after the copy step.
TEST_F(RowFolderGuardTest, ACopyFromARowWhoseDatabaseIsAnotherDataSetsIsRefused)
{
    const QString sourceDb = source + QStringLiteral("/qxacc.fdb");
    const QString planted = target + QStringLiteral("/qxacc.fdb");
    const QString third = folder.SysDir() + QStringLiteral("/0003");
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P, ENTTEXT='' WHERE REC=3"), {{"P", third}});
    exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='行2' WHERE REC=2"));
    const auto copyOfDataSet1 = [&] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        for (const QString& name : QDir(source).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name));
    };
    struct Case { const char* name; std::function<bool()> plant; };
    const Case cases[] = {
        {"a symbolic link", [&] { return QFile::remove(planted) && QFile::link(sourceDb, planted); }},
        {"a second name (hard link)", [&] {
             return QFile::remove(planted)
                 && ::link(QFile::encodeName(sourceDb).constData(), QFile::encodeName(planted).constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool plantedBeforeCopy : {true, false}) {
            SCOPED_TRACE(plantedBeforeCopy ? "planted before the copy step" : "planted before the paste step");
            copyOfDataSet1();
            if (plantedBeforeCopy) {
                ASSERT_TRUE(c.plant());
            }
            auto module = openModule({QStringLiteral("SyoriType=0")});
            messages.shown.clear();
            agreementBoxes = 0;
            selectRow(*module, 2);
            module->FCopyMode = 1;
            module->DataCopyPaste();
            if (plantedBeforeCopy) {
                EXPECT_TRUE(module->FCopySrcPath.isEmpty());
                EXPECT_EQ(module->FCopyMode, 0);
            } else {
                ASSERT_EQ(module->FCopySrcPath, target); // a folder of its own is copied
                ASSERT_TRUE(c.plant());
                selectRow(*module, 3);
                module->FCopyMode = 0;
                module->DataCopyPaste();
            }
            EXPECT_TRUE(messages.contains(QStringLiteral("データベースファイルがデータフォルダ内の通常のファイルではありません。")));
            EXPECT_EQ(agreementBoxes, 0);
            EXPECT_FALSE(QFileInfo::exists(third + QStringLiteral("/qxacc.fdb")));
            EXPECT_EQ(status(source), 1);
            EXPECT_EQ(shougou(source), QStringLiteral("株式会社髙橋商店")); // data set 1 still opens
        }
    }
}

// Data set 1's row with a name another tool wrote in bytes that are no Shift_JIS: the row is
// listed but no operation reaches the data set through it, and nothing is written back.
TEST_F(RowFolderGuardTest, ARowWhoseTextCannotBeReadOffersNothing)
{
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backup), 1);
    }
    const QByteArray stored("\x8E\xD4\x85\x40");
    exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS) WHERE REC=1"),
         {{"V", FbBindValue::Bytes(stored)}});
    const auto storedRow = [this, &stored] {
        return value(QStringLiteral("SELECT REC || '|' || IIF(CAST(ENTTEXT AS VARCHAR(20) CHARACTER SET OCTETS) = "
                                    "CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS), 'as stored', 'changed') || '|' || PASNAME "
                                    "FROM DATALIST WHERE REC=1"),
                     {{"V", FbBindValue::Bytes(stored)}});
    };
    const QString before = storedRow();
    struct Road { const char* name; std::function<void(TDataSentakuBox&)> run; };
    const Road roads[] = {
        {"save", [&](TDataSentakuBox& m) { EXPECT_EQ(m.DataHozon(backup + QStringLiteral("2")), 0); }},
        {"restore", [&](TDataSentakuBox& m) { EXPECT_EQ(m.DataFukugen(backup), 0); }},
        {"delete", [](TDataSentakuBox& m) { m.DataDelete(true); }},
        {"copy", [](TDataSentakuBox& m) {
             m.FCopyMode = 1;
             m.DataCopyPaste();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto module = openModule({QStringLiteral("SyoriType=0")});
        TPerfectGrid* grid = gridOf(*module);
        int row = -1;
        for (int r = 0; r < grid->Rows(); ++r)
            if (grid->Cell(r, TDataSentakuBox::colNo) == QLatin1String("1"))
                row = r;
        ASSERT_GE(row, 0);
        grid->SetCurrentCell(row, 0);
        const QStringList files = snapshot();
        agreementBoxes = 0;
        road.run(*module);
        EXPECT_TRUE(module->FCopySrcPath.isEmpty());
        EXPECT_EQ(agreementBoxes, 0);
        EXPECT_EQ(snapshot(), files);
        EXPECT_EQ(storedRow(), before);
        EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("2")));
    }
    EXPECT_EQ(status(source), 1);
}

// The nesting of a paste target in its source is judged on the disk, not on the text.
TEST_F(RowFolderGuardTest, AFreeRowOfItsOwnStillTakesAPaste)
{
    auto module = openModule({QStringLiteral("SyoriType=0")});
    selectRow(*module, 1);
    module->FCopyMode = 1;
    module->DataCopyPaste();
    selectRow(*module, 2);
    module->FCopyMode = 0;
    EXPECT_TRUE(module->DataCopyPaste());
    EXPECT_FALSE(messages.contains(kRefusal));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/qxacc.fdb")));
}

} // namespace
