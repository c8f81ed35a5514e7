// F5 through a server of the test's own on a data set another program has open, its row sound or
// marked damaged: refused after the consent, nothing removed from the folder or the catalogue.
#include <QFile>

#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "tools/fixture/AttachmentHolder.h"

namespace {

using InUseDeleteTest = OwnServerCatalogueTest;

TEST_F(InUseDeleteTest, ADataSetAnotherProgramHasOpenIsNotDeletedUnderEveryNameOfThisComputer)
{
    if (!server)
        GTEST_SKIP();
    SystemDef().DataDir.clear(); // no data set in use here
    AttachmentHolder other(server->Host() + u':' + source + QStringLiteral("/qxacc.fdb"), QString(),
                           QStringLiteral("AMBREL"), server->Password());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    const QStringList files = entries(source);
    const QString before = contents(source);
    messages.onDialog = [](QObject*) { return int(mrOk); }; // the consent, were it asked
    for (const QString& host : serverHostsOfThisComputer()) {
        for (const bool damaged : {false, true}) { // a row marked damaged is held as any other
            SCOPED_TRACE((host + (damaged ? QStringLiteral(" damaged") : QString())).toStdString());
            useServer(folder.SysDir(), host, server->Password());
            exec(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=:S WHERE REC=1"), {{"S", damaged ? 1 : 0}});
            messages.shown.clear();
            auto module = openModule({QStringLiteral("SyoriType=0")});
            selectRow(*module, 1);
            module->DataDelete(true);
            EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。")))
                << messages.texts().join(u'|').toStdString();
            EXPECT_EQ(entries(source), files);
            EXPECT_EQ(contents(source), before);
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=1 AND ENTTEXT<>''")), QStringLiteral("1"));
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")), QStringLiteral("0"));
        }
    }
}

} // namespace
