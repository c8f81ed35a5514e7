// The copy, paste, save and restore of the data-selection module in a stand-alone data place
// set up as offices set one up: the folders this account's own (umask 002 with its private
// group, setgid 2775 with that group) let every road through; a group of another account
// (daemon's, 2775), an access ACL naming another user, or a default ACL that hands other users
// write access to every folder made in it refuse every road before anything is made or moved,
// with the reason and the way out (client-server mode), every file as it was.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/DataSetFolderCheck.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/testsupport/DaemonGroup.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

const QString kRefusal = QStringLiteral("このデータフォルダに対する処理は行えません。");
const QString kWayOut = QStringLiteral("クライアント・サーバー形式で運用して下さい");

bool setfacl(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("setfacl"), args) == 0;
}

struct FolderSetUp
{
    const char* name;
    mode_t mode;
    bool daemonGroup;  // the folders' group: daemon's, else this account's own
    const char* acl;   // a setfacl argument ("-m" entry), or nullptr
    bool defaultAcl;   // the entry is a default ACL
    const char* reason; // what the refusal names; nullptr: the roads go through
};

struct Road
{
    const char* name;
    std::function<bool(TDataSentakuBox&, const QString& saveFolder, const QString& pasteFolder)> run;
};

void PrintTo(const FolderSetUp& s, std::ostream* os)
{
    *os << s.name;
}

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
            arrange(f, {"as made", 0700, false, nullptr, false, nullptr});
    }

    static bool arrange(const QString& f, const FolderSetUp& s)
    {
        const QByteArray name = QFile::encodeName(f);
        const gid_t group = s.daemonGroup ? *DaemonGroup() : ::getegid();
        if (::chown(name.constData(), ::geteuid(), group) != 0 || ::chmod(name.constData(), s.mode) != 0)
            return false;
        if (!setfacl({QStringLiteral("-b"), f}))
            return false;
        if (!s.acl)
            return true;
        QStringList args;
        if (s.defaultAcl)
            args << QStringLiteral("-d");
        return setfacl(args << QStringLiteral("-m") << QString::fromLatin1(s.acl) << f);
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

    QString backup;
};

TEST_P(DataFolderOwnerTest, EveryRoadPassesOrIsRefusedBeforeAnythingChanges)
{
    const FolderSetUp& s = GetParam();
    if (::geteuid() != 0 || !DaemonGroup())
        GTEST_SKIP() << "needs root and the account daemon to give the folders another account's group or name it";
    if (s.acl) {
        const QString probe = folder.Root() + QStringLiteral("/acl-probe");
        QDir().mkpath(probe);
        if (!arrange(probe, s))
            GTEST_SKIP() << "the file system here keeps no ACLs";
    }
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
        // Taken before the paste's copy step: a refused paste gives the source back the status
        // it had before the copy, as every paste that ends does.
        const QStringList before = snapshot();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        if (QLatin1String(road.name) == QLatin1String("paste")) {
            selectRow(*module, 1);
            module->FCopyMode = 1;
            module->DataCopyPaste();
            ASSERT_EQ(module->FCopySrcPath, source);
        }
        for (const QString& f : folders())
            ASSERT_TRUE(arrange(f, s)) << f.toStdString();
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
        resetFolders();
        setStatus(source, 1);
    }
}

const FolderSetUp kSetUps[] = {
    {"umask002_own_folder", 0775, false, nullptr, false, nullptr},
    {"setgid2775_owners_private_group", 02775, false, nullptr, false, nullptr},
    {"setgid2775_another_accounts_group", 02775, true, nullptr, false, "グループ「daemon」の書き込み権限"},
    {"access_acl_naming_another_user", 0770, false, "u:daemon:rwx", false, "ACL"},
    {"default_acl", 0775, false, "u:daemon:rwx", true, "ACL"},
};

INSTANTIATE_TEST_SUITE_P(SetUps, DataFolderOwnerTest, ::testing::ValuesIn(kSetUps),
                         [](const ::testing::TestParamInfo<FolderSetUp>& p) { return std::string(p.param.name); });

} // namespace
