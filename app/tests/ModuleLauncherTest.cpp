#include "app/ModuleLauncher.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/tests/AppTestApp.h"
#include "app/AppDialogs.h"
#include "core/AppGlobals.h"
#include "core/Hooks.h"
#include "core/IModuleForm.h"
#include "core/ModuleRegistry.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/fixture/Gfix.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

QApplication& launcherApp()
{
    return TestApp();
}

// A module that remembers what it was given.
class RecordingModule : public QWidget, public IModuleForm
{
public:
    static inline QStringList lastParams;
    static inline int lastMode = -1;
    int Run(int mode) override
    {
        lastMode = mode;
        return 7;
    }
    void SetParams(const QStringList& params) override { lastParams = params; }
};

class NotAModule : public QWidget
{
};

class ModuleLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        launcherApp();
        RegisterFormClass<RecordingModule>(QStringLiteral("QmRecorder"));
        RegisterFormClass<NotAModule>(QStringLiteral("QmPlainForm"));
        RecordingModule::lastParams.clear();
        RecordingModule::lastMode = -1;
    }
    MessageRecorder messages;
    std::vector<std::pair<QString, TMsgDlgType>>& shown = messages.shown;
};

const QString kNoInterface = QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                            "ライブラリのロードに失敗した可能性があります。");

TEST_F(ModuleLauncherTest, ModalStartFindsIdInAnyCaseAndAppendsFormStyleLast)
{
    const int result = StartModule(QStringLiteral("qmrecorder"), 1, QStringLiteral("SyoriType=3\rJyokenSet=1"));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(RecordingModule::lastMode, 1);
    EXPECT_EQ(RecordingModule::lastParams,
              (QStringList{QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("FormStyle=2")}));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the hourglass is gone again
}

TEST_F(ModuleLauncherTest, ModelessStartPassesFormStyleZero)
{
    StartModule(QStringLiteral("QmRecorder"), 0, QString());
    EXPECT_EQ(RecordingModule::lastMode, 0);
    EXPECT_EQ(RecordingModule::lastParams, QStringList{QStringLiteral("FormStyle=0")});
}

TEST_F(ModuleLauncherTest, NothingRunsWithoutAModule)
{
    struct Case { const char* name; QString id; bool message; };
    const Case cases[] = {
        {"empty id", QString(), false},
        {"unregistered id", QStringLiteral("QmKihonWiz"), true},
        {"form without the module interface", QStringLiteral("QmPlainForm"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        EXPECT_EQ(StartModule(c.id, 1, QString()), -1);
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, kNoInterface);
            EXPECT_EQ(shown[0].second, TMsgDlgType::mtError);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST_F(ModuleLauncherTest, AStartUnderWayRefusesASecondOne)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_EQ(StartModule(QStringLiteral("QmRecorder"), 1, QString()), -1);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(RecordingModule::lastMode, -1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModuleLauncherTest, HooksAreInstalledAndCleared)
{
    InstallProcessHooks();
    ASSERT_TRUE(bool(StartModuleHook));
    EXPECT_EQ(OpenSyoriCountHook(0, 0), 0);
    ClearProcessHooks();
    EXPECT_FALSE(bool(StartModuleHook));
    EXPECT_FALSE(bool(VerifyHook));
    EXPECT_FALSE(bool(OpenSyoriCountHook));
}

// A sound local data set passes verification quietly and keeps its catalogue status.
TEST_F(ModuleLauncherTest, SoundDataSetVerifiesWithoutMarks)
{
    FixtureTestFolder folder;
    TSystemDef& def = SystemDef();
    def.USER = Fixture::User();
    def.SYSDIR = folder.SysDir();
    TDM dmodule;
    ASSERT_TRUE(dm().fnAccDefConnected(QString(), true));
    QVariant answer;
    VerifyDataCallback(QStringLiteral("127.0.0.1"), folder.DataSetFolder(1), 0, answer);
    EXPECT_EQ(answer.toInt(), 1);
    EXPECT_EQ(def.HASON, 0);
    EXPECT_TRUE(shown.empty());
    FbTransactionGuard tr(dm().IBTransactionDEF);
    FbQuery q(tr, QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=1"));
    q.Open();
    EXPECT_NE(q.FieldByName(QStringLiteral("DATA_STATUS")).AsInteger(), 1);
}

// DATA_STATUS of data set 1's catalogue row, and the status of its information file.
int catalogueStatus()
{
    FbTransactionGuard tr(dm().IBTransactionDEF);
    FbQuery q(tr, QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=1"));
    q.Open();
    const int status = q.FieldByName(QStringLiteral("DATA_STATUS")).AsInteger();
    q.Close();
    tr.Commit();
    return status;
}

QString infoFileStatus(const FixtureTestFolder& folder)
{
    return TIniFile(TDataInfomation::IniFileName(folder.DataSetFolder(1)))
        .ReadString(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), {});
}

// Zeroes the second quarter of a database file, as a failing disk leaves it: pages of its
// tables and indexes are lost, the header and the page inventory stay.
void damage(const QString& databaseFile)
{
    QFile f(databaseFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 quarter = f.size() / 4;
    ASSERT_TRUE(f.seek(quarter));
    ASSERT_EQ(f.write(QByteArray(quarter, '\0')), quarter);
}

// A catalogue that cannot be written (here: the system database is gone) still leaves the
// answer "damaged" with its one message; the failure goes to the error log only.
TEST_F(ModuleLauncherTest, FailedCatalogueMarkIsLoggedWithoutABox)
{
    FixtureTestFolder folder;
    TSystemDef& def = SystemDef();
    def.USER = Fixture::User();
    def.SYSDIR = folder.SysDir();
    def.LOGDIR = folder.Root() + QStringLiteral("/log");
    TDM dmodule;
    ASSERT_TRUE(dm().fnAccDefConnected(QString(), true));
    damage(folder.AccountingDatabase(1));
    dm().IBDatabaseDEF.Close();
    QVariant answer;
    VerifyDataCallback(QStringLiteral("127.0.0.1"), folder.DataSetFolder(1), 0, answer);
    EXPECT_EQ(answer.toInt(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].first.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。")));
    QFile log(def.LOGDIR + QStringLiteral("/ErrFbAccess.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("TDataSentakuListCtl.MarkDataDamaged"));
}

// A damaged data set: the broken-data flag, the message unless quiet, DATA_STATUS 1 in its
// catalogue row and status 10 in its information file.
TEST_F(ModuleLauncherTest, DamagedDataSetIsMarkedInTheCatalogueAndItsInformationFile)
{
    struct Case { const char* name; int quiet; bool message; };
    const Case cases[] = {{"with the message", 0, true}, {"quiet", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        FixtureTestFolder folder;
        TSystemDef& def = SystemDef();
        def.USER = Fixture::User();
        def.SYSDIR = folder.SysDir();
        def.LOGDIR = folder.Root() + QStringLiteral("/log");
        TDM dmodule;
        ASSERT_TRUE(dm().fnAccDefConnected(QString(), true));
        damage(folder.AccountingDatabase(1));
        QVariant answer;
        VerifyDataCallback(QStringLiteral("127.0.0.1"), folder.DataSetFolder(1), c.quiet, answer);
        EXPECT_EQ(answer.toInt(), 0);
        EXPECT_EQ(def.HASON, 1);
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].first.startsWith(QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。")));
            EXPECT_EQ(shown[0].second, TMsgDlgType::mtError);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        EXPECT_EQ(catalogueStatus(), 1);
        EXPECT_EQ(infoFileStatus(folder), QStringLiteral("10"));
        def.HASON = 0;
    }
}


// A data set another process has shut down (gfix, a backup tool) cannot be opened: the
// operator is told it is shut down, by the open and by the verification (not that another
// process uses it: nobody does), and neither calls it damaged. Once it is online again it is
// chosen as before.
TEST_F(ModuleLauncherTest, DataSetShutDownByAnotherProcessIsToldShutDownNotDamaged)
{
    FixtureTestFolder folder;
    TSystemDef& def = SystemDef();
    def.USER = Fixture::User();
    def.SYSDIR = folder.SysDir();
    def.LOGDIR = folder.Root() + QStringLiteral("/log");
    def.データ破損チェック区 = 1; // the operator's setting: verify a data set that fails to open
    TDM dmodule;
    InstallProcessHooks();
    ASSERT_TRUE(dm().fnAccDefConnected(QString(), true));
    const QString database = folder.AccountingDatabase(1);
    ASSERT_TRUE(RunGfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"), database}));

    EXPECT_FALSE(dm().fnAccDatConnected(QString(), folder.DataSetFolder(1), true));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].first.startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                                          "データベースは停止（シャットダウン）されています。")))
        << shown[0].first.toStdString();

    shown.clear();
    QVariant answer;
    VerifyDataCallback(QStringLiteral("127.0.0.1"), folder.DataSetFolder(1), 0, answer);
    EXPECT_EQ(answer.toInt(), TDM::kValidationInUse); // neither sound nor damaged
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].first.startsWith(QStringLiteral("データベースが停止（シャットダウン）されているため、データ検証を行えませんでした。")))
        << shown[0].first.toStdString();
    EXPECT_TRUE(shown[0].first.contains(QStringLiteral("gfix -online ") + database)) << shown[0].first.toStdString();

    EXPECT_EQ(def.HASON, 0);
    EXPECT_NE(catalogueStatus(), 1);
    EXPECT_NE(infoFileStatus(folder), QStringLiteral("10"));

    ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
    shown.clear();
    EXPECT_TRUE(dm().fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    EXPECT_TRUE(shown.empty());
    dm().AccDatDisconnect(folder.DataSetFolder(1), false, false);
    ClearProcessHooks();
    def.データ破損チェック区 = 0;
}

} // namespace
