// The use of a data set as the data module records it through the program's recorder:
// "in use" in the data set's information file while it is open, "not in use" when it is
// closed, and the catalogue row brought up to date from the data set at that moment.

#include "app/DataUseRecorder.h"

#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/Hooks.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"

namespace {

class DataUseRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        ConnectMode = 0;
        RunMode = 0;
        DataDbFileName = QStringLiteral("qxacc.fdb");
        SysDbFileName = QStringLiteral("qxaccdef.fdb");
        TSystemDef& def = SystemDef();
        def.USER = Fixture::User();
        def.SYSDIR = folder.SysDir();
        def.LOGDIR = folder.Root() + QStringLiteral("/log");
        def.GROUPID = 10000;
        def.OPNO = 10000 * 10000 + 10;
        def.OPNAME = QStringLiteral("山田太郎");
        RecordDataUseHook = RecordDataUse;
        ASSERT_TRUE(dmodule.fnAccDefConnected(QString()));
    }
    void TearDown() override { RecordDataUseHook = nullptr; }

    QString status(const char* key) const
    {
        return TIniFile(TDataInfomation::IniFileName(folder.DataSetFolder(1)))
            .ReadString(QStringLiteral("DATASTS"), QString::fromLatin1(key), QString());
    }
    QString catalogueName()
    {
        FbTransactionGuard tr(dmodule.IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=1"));
        q.Open();
        const QString name = q.Field(0).AsString();
        q.Close();
        tr.Commit();
        return name;
    }

    FixtureTestFolder folder;
    TDM dmodule;
};

TEST_F(DataUseRecorderTest, InUseWhileOpenNotInUseAndCatalogueRefreshedAtClose)
{
    const QString dataSet = folder.DataSetFolder(1);
    ASSERT_TRUE(dmodule.fnAccDatConnected(QString(), dataSet, true));
    EXPECT_EQ(status("STATUS"), QStringLiteral("2"));
    EXPECT_EQ(status("OPCODE"), QStringLiteral("100000010"));
    EXPECT_EQ(status("OPERATOR"), QStringLiteral("山田太郎"));

    // The company is renamed while the data set is open (as the accounting program may).
    {
        FbTransactionGuard tr(dmodule.IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='株式会社新社名' WHERE REC=1"));
        q.ExecQuery();
        tr.Commit();
    }
    EXPECT_NE(catalogueName(), QStringLiteral("株式会社新社名"));

    EXPECT_TRUE(dmodule.AccDatDisconnect(dataSet, true, true));
    EXPECT_FALSE(dmodule.IBDatabaseDAT.Connected());
    EXPECT_EQ(status("STATUS"), QStringLiteral("1"));
    EXPECT_EQ(catalogueName(), QStringLiteral("株式会社新社名"));
}

} // namespace
