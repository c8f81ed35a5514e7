// Paste, restore and delete on a row whose catalogue folder is not a data-set folder of its
// own: the data folder itself, a path climbing into data set 1, a link to a folder outside,
// and data set 1's folder listed a second time. Each is refused before any question, and
// the data sets, the folder outside and the catalogue are as they were.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

#include "selection/tests/SelectionCatalogueTest.h"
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
    QStringList snapshot() const
    {
        QStringList out;
        for (const QString& top : {folder.SysDir(), outside}) {
            QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                if (file == folder.SystemDatabase())
                    continue;
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                out << file + QLatin1Char(' ') + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
            }
        }
        out.sort();
        return out;
    }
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
            {"paste from row 1", [&] {
                 selectRow(*module, 1);
                 module->FCopyMode = 1;
                 module->DataCopyPaste();
                 selectRow(*module, 2);
                 module->FCopyMode = 0;
                 module->DataCopyPaste();
                 module->FCopySrcPath.clear();
             }},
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
