// The copy, paste, save and restore of the data-selection module in a stand-alone data place
// set up as offices set one up: the folders this account's own (umask 002 with its private
// group, setgid 2775 with that group) let every road through; a group of another account
// (daemon's, 2775), an access ACL naming another user, or a default ACL that hands other users
// write access to every folder made in it refuse every road before anything is made or moved,
// with the reason and the way out (client-server mode), every file as it was.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/DataSetFolderCheck.h"
#include "core/GassanReg.h"
#include "core/Hooks.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/FolderSetUps.h"

namespace {

const QString kRefusal = QStringLiteral("このデータフォルダに対する処理は行えません。");
const QString kWayOut = QStringLiteral("クライアント・サーバー形式で運用して下さい");

struct Road
{
    const char* name;
    std::function<bool(TDataSentakuBox&, const QString& saveFolder, const QString& pasteFolder)> run;
};

class DataFolderOwnerTest : public SelectionCatalogueTest, public ::testing::WithParamInterface<FolderSetUp>
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        SystemDef().TEMPDIR = folder.Root() + QStringLiteral("/temp");
        QDir().mkpath(SystemDef().TEMPDIR);
        backup = folder.Root() + QStringLiteral("/usb");
        QDir().mkpath(target);
        messages.onDialog = [](QObject*) { return int(mrOk); };
    }
    void TearDown() override
    {
        resetFolders();
        SelectionCatalogueTest::TearDown();
    }
    // The data place and the data sets' folders in it.
    QStringList folders() const { return {folder.SysDir(), source, target}; }
    void resetFolders() const
    {
        for (const QString& f : folders())
            ArrangeFolder(f, kFolderAsMade);
    }

    // Every file of the data place (the system database aside) and of the save folder, with
    // its bytes.
    QStringList snapshot() const { return TreeHashes({folder.SysDir(), backup}, folder.SystemDatabase()); }
    static void setStatus(const QString& f, int value)
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        info.ReadDataInfo(f, rec);
        rec.STATUS = value;
        info.WriteIniFile(f, QString(), rec);
    }

    // Why this machine cannot set the folders up as s has them; nullptr when it can.
    const char* cannotArrange(const FolderSetUp& s) const
    {
        return CannotArrangeFolder(s, folder.Root() + QStringLiteral("/acl-probe"));
    }

    // Runs the road on a module opened afresh (prepare acts on it first) with the folders set up
    // as s has them: it goes through, or is refused with the reason and the way out and every
    // file as it was.
    void checkRoad(const Road& road, const FolderSetUp& s,
                   const std::function<void(TDataSentakuBox&)>& prepare = nullptr)
    {
        const QStringList before = snapshot();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        if (prepare)
            prepare(*module);
        for (const QString& f : folders()) {
            if (QFileInfo::exists(f)) {
                ASSERT_TRUE(ArrangeFolder(f, s)) << f.toStdString();
            }
        }
        messages.shown.clear();
        const bool through = road.run(*module, backup, target);
        const QString told = messages.texts().join(u'|');
        if (!s.reason) {
            EXPECT_TRUE(through) << told.toStdString();
            EXPECT_FALSE(told.contains(kRefusal)) << told.toStdString();
        } else {
            EXPECT_FALSE(through);
            for (const QString& part : {kRefusal, QString::fromUtf8(s.reason), kWayOut})
                EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
            EXPECT_EQ(snapshot(), before);
        }
        module.reset();
        resetFolders(); // a folder the delete removed is left out
        if (QFileInfo::exists(source))
            setStatus(source, 1);
    }

    QString backup;
};

TEST_P(DataFolderOwnerTest, EveryRoadPassesOrIsRefusedBeforeAnythingChanges)
{
    const FolderSetUp& s = GetParam();
    if (const char* why = cannotArrange(s))
        GTEST_SKIP() << why;
    // A backup of data set 1 for the restore to take.
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backup), 1);
    }
    // Each road on the module, in an order in which each that goes through leaves the next its
    // start: true when it went through.
    const Road roads[] = {
        {"save", [](TDataSentakuBox& m, const QString& saveFolder, const QString&) {
             selectRow(m, 1);
             return m.DataHozon(saveFolder) == 1;
         }},
        {"copy", [](TDataSentakuBox& m, const QString&, const QString&) {
             selectRow(m, 1);
             m.FCopyMode = 1;
             m.DataCopyPaste();
             return !m.FCopySrcPath.isEmpty();
         }},
        // The copy step ran before the folders were set up as the case has them.
        {"paste", [](TDataSentakuBox& m, const QString&, const QString& pasteFolder) {
             selectRow(m, 2);
             m.FCopyMode = 0;
             return m.DataCopyPaste() && QFile::exists(pasteFolder + QStringLiteral("/qxacc.fdb"));
         }},
        {"restore", [](TDataSentakuBox& m, const QString& saveFolder, const QString&) {
             selectRow(m, 2);
             return m.DataFukugen(saveFolder) == 1;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The snapshot is taken before the paste's copy step: a refused paste gives the source
        // back the status it had before the copy, as every paste that ends does.
        const bool paste = QLatin1String(road.name) == QLatin1String("paste");
        checkRoad(road, s, [&](TDataSentakuBox& module) {
            if (!paste)
                return;
            selectRow(module, 1);
            module.FCopyMode = 1;
            module.DataCopyPaste();
            EXPECT_EQ(module.FCopySrcPath, source);
        });
    }
}

// The catalogue's roads that make, attach or remove a data set's folder: the choice (F12), a
// new data set (F3), adding a distributed set and the delete, each passing or refused as the
// roads above.
TEST_P(DataFolderOwnerTest, TheCatalogueRoadsPassOrAreRefusedBeforeAnythingChanges)
{
    const FolderSetUp& s = GetParam();
    if (const char* why = cannotArrange(s))
        GTEST_SKIP() << why;
    bool wizardStarted = false;
    StartModuleHook = [&](const QString&, int, const QString&) {
        wizardStarted = true;
        return -1; // the wizard cannot be started: the new folder stays as made
    };
    const auto subFolders = [](const QString& f) { return QDir(f).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const Road roads[] = {
        {"choose (F12)", [](TDataSentakuBox& m, const QString&, const QString&) {
             SystemDef().DataDir.clear();
             selectRow(m, 1);
             m.F12Click();
             return !SystemDef().DataDir.isEmpty();
         }},
        {"new data (F3)", [&](TDataSentakuBox& m, const QString&, const QString&) {
             wizardStarted = false;
             selectRow(m, 2);
             m.NewDataCreate();
             return wizardStarted;
         }},
        {"add a distributed set", [&](TDataSentakuBox& m, const QString&, const QString&) {
             const qsizetype before = subFolders(source);
             selectRow(m, 1);
             m.BunsanDataAdd();
             return subFolders(source) > before;
         }},
        {"delete", [&](TDataSentakuBox& m, const QString&, const QString&) {
             SystemDef().DataDir.clear(); // the choice above made it the data set in use
             selectRow(m, 1);
             m.DataDelete(true);
             return !QFileInfo::exists(source + QStringLiteral("/qxacc.fdb"));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        if (QLatin1String(road.name) == QLatin1String("add a distributed set")) {
            ASSERT_TRUE(WriteGassanReg(QString(), source, 1, 0));
            exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
        }
        checkRoad(road, s);
    }
    StartModuleHook = nullptr;
}

INSTANTIATE_TEST_SUITE_P(SetUps, DataFolderOwnerTest, ::testing::ValuesIn(kFolderSetUps),
                         [](const ::testing::TestParamInfo<FolderSetUp>& p) { return std::string(p.param.name); });

} // namespace
