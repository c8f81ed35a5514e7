// The accounting steps 2.0.0 and 2.0.4: what their scripts hold for each kind of data set,
// and the look at the live database that 2.0.4 takes for real-estate sole proprietors.
#include <QString>
#include <QStringList>

#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "tools/fixture/Fixture.h"

namespace {

class AccountingSteps20Test : public AccountingDataSetTest
{
protected:
    void SetUp() override
    {
        AccountingDataSetTest::SetUp();
        useBaseDataSet(FixtureCompany::Corporation());
        useStubIsql("SQL> \n", 0);
    }

    // Runs the registered step of the version under the stub isql (which stamps nothing,
    // so the step reports a failure) and returns its result.
    int runStep(int major, int minor1, int minor2)
    {
        TDbUpdateBox box;
        for (const TDbUpdateListRec& step : box.AccountingList) {
            if (step.Major == major && step.Minor1 == minor1 && step.Minor2 == minor2)
                return step.Proc();
        }
        ADD_FAILURE() << "no step";
        return 0;
    }

    void setCompany(int dataType, int codeType, int siten)
    {
        AccInf().DATATYPE = dataType;
        AccInf().CODETYPE = codeType;
        AccInf().SITEN = siten;
    }
};

const char kKojinLine[] = "UPDATE KS_SETSWK_INIT SET SYOKYAKU1_KCODE = '6202'";

TEST_F(AccountingSteps20Test, Step200WritesTheSoleProprietorsSettingsOnlyForDataType2)
{
    struct Case { const char* name; int dataType; bool kojin; };
    const Case cases[] = {{"corporation", 1, false}, {"sole proprietor", 2, true}, {"medical corporation", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, 1, 0);
        runStep(2, 0, 0);
        const QString script = stubScript();
        EXPECT_EQ(script.contains(QLatin1String(kKojinLine)), c.kojin);
        EXPECT_FALSE(script.contains(QStringLiteral("SET NAMES")));
        // The body's order: readers, thresholds, overview items, the sole proprietor's
        // settings, the budget procedures, the carry-forward procedures, then the stamp.
        const QStringList order = {
            QStringLiteral("PROCEDURE SP_MONITOR_LISTUP "), QStringLiteral("PROCEDURE SP_SIWAKE_LISTUP "),
            QStringLiteral("PROCEDURE SP_MOTOCHO_LISTUP "), QStringLiteral("ADD MIROVANE_YOJITU_RATE1"),
            QStringLiteral("DROP TRIGGER SIWAKE_AFTER_DELETE"), QStringLiteral("PROCEDURE SP_CONVERT_12TO16"),
            QStringLiteral("TABLE GAIKYOSYO_ITEM"), QStringLiteral("PROCEDURE SP_UPDATE_YOSAN "),
            QStringLiteral("TRIGGER SISETUMST_AFTER_INSERT2"), QStringLiteral("EXECUTE PROCEDURE ONE_TIME_PROC;"),
            QStringLiteral("PROCEDURE SP_SETHOJOKAISIZAN"), QStringLiteral("UPDATE OR INSERT INTO ACCVERSION"),
        };
        for (int i = 1; i < order.size(); ++i)
            EXPECT_LT(script.indexOf(order[i - 1]), script.indexOf(order[i])) << order[i].toStdString();
        if (c.kojin) {
            EXPECT_LT(script.indexOf(QStringLiteral("TABLE GAIKYOSYO_ITEM")), script.indexOf(QLatin1String(kKojinLine)));
            EXPECT_LT(script.indexOf(QLatin1String(kKojinLine)), script.indexOf(QStringLiteral("PROCEDURE SP_UPDATE_YOSAN ")));
        }
    }
}

// The depreciation settings check of 2.0.4, against the base data set's live database.
TEST_F(AccountingSteps20Test, Step204ReloadsTheRealEstateSettingsWhenAccount1401HasNone)
{
    accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('A''B', 'x')"));
    const QString call = QStringLiteral("EXECUTE PROCEDURE SP_KS_INSSETSWK_CALL_SISETU(");
    struct Case { const char* name; bool row1401; int siten; QStringList calls; };
    const Case cases[] = {
        {"a 1401 row: no reload", true, 1, {}},
        {"no head/branch management: one call for the blank facility", false, 0, {call + QStringLiteral("' ');")}},
        {"head/branch management: one call per facility, codes quoted", false, 1,
         {call + QStringLiteral("' ');"), call + QStringLiteral("'01');"), call + QStringLiteral("'A''B');")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accExec(QStringLiteral("DELETE FROM KS_SETSWK_INIT"));
        if (c.row1401)
            accExec(QStringLiteral("INSERT INTO KS_SETSWK_INIT (REC, ACCGROUP, KGROUP, KCODE, RUIKEIKCODE, SYOKYAKUKCODE, BAISONKCODE, JYOSONKCODE, BAIEKIKCODE) "
                            "VALUES (1, 2, 0, '1401', NULL, NULL, NULL, NULL, NULL)"));
        setCompany(2, 2, c.siten);
        runStep(2, 0, 4);
        const QString script = stubScript();
        QStringList calls;
        for (const QString& line : script.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(call))
                calls << line;
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(script.count(QStringLiteral("INSERT INTO KS_SETSWK_INIT")), c.calls.isEmpty() ? 0 : 35);
        EXPECT_EQ(script.contains(QStringLiteral("DELETE FROM KS_SETSWK;")), !c.calls.isEmpty());
        if (!c.calls.isEmpty()) {
            // After the monitor procedures, before the trial balances and the journal writer.
            EXPECT_LT(script.indexOf(QStringLiteral("PROCEDURE SP_MONITOR_LISTDOWN ")),
                      script.indexOf(QStringLiteral("DELETE FROM KS_SETSWK_INIT;")));
            EXPECT_LT(script.indexOf(c.calls.last()), script.indexOf(QStringLiteral("TABLE TUSIN_ID")));
        }
        EXPECT_FALSE(d->IBDatabaseDAT.Connected()) << "the check closes the database again";
    }
}

TEST_F(AccountingSteps20Test, Step204NeverLooksAtTheDatabaseOfOtherDataSets)
{
    // A data set that cannot be opened: only the check would notice.
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    // The real-estate data set does look, fails and stops before isql.
    setCompany(2, 2, 1);
    EXPECT_EQ(runStep(2, 0, 4), 16);
    EXPECT_TRUE(stubFile("args").isEmpty());
    messages.shown.clear();

    struct Case { const char* name; int dataType; int codeType; };
    const Case cases[] = {{"corporation", 1, 2}, {"general sole proprietor", 2, 1}, {"clinic", 2, 3},
                          {"medical corporation", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, c.codeType, 1);
        runStep(2, 0, 4);
        EXPECT_FALSE(stubFile("args").isEmpty()) << "the script ran";
        EXPECT_FALSE(stubScript().contains(QStringLiteral("KS_SETSWK_INIT")));
    }
    // Only the stub's missing stamp is reported, never a database that could not be opened.
    for (const QString& text : messages.texts())
        EXPECT_TRUE(text.contains(QStringLiteral("Ver 2.0.4"))) << text.toStdString();
}

} // namespace
