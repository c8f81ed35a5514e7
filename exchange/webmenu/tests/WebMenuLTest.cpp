// The logged-in users module: the other log-on rows with their operators' names.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/Hooks.h"
#include "core/TSystemDef.h"
#include "exchange/webmenu/TfmWebMenuL.h"
#include "platform/db/FbError.h"
#include "platform/grid/TPerfectGrid.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

class WebMenuLTest : public SystemDbTest
{
protected:
    const int self = 10000 * 10000 + 10; // the fixture's operator, logged on

    void SetUp() override
    {
        SystemDbTest::SetUp();
        exec(QStringLiteral("DELETE FROM LOGONUSERLIST"));
        logOn(self, 10, QStringLiteral("PC01"));
    }
    void logOn(int opNo, int code, const QString& pc)
    {
        exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (:O,10000,:C,:P)"),
             {{"O", opNo}, {"C", code}, {"P", pc}});
    }
    void addOperator(int code, const QString& name)
    {
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME) VALUES (10000,:C,:N)"), {{"C", code}, {"N", name}});
    }
    static QStringList rows(const TPerfectGrid* g)
    {
        QStringList out;
        for (int r = 0; r < g->Rows(); ++r)
            out << g->Cell(r, 0) + QLatin1Char(' ') + g->Cell(r, 1) + QLatin1Char(' ') + g->Cell(r, 2);
        return out;
    }
};

} // namespace

TEST_F(WebMenuLTest, OnlyTheOwnLogOnShowsNothing)
{
    TfmWebMenuL form;
    EXPECT_EQ(TfmWebMenuL::LoggedUserCount, 0);
    EXPECT_EQ(form.Run(1), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Prepared);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(WebMenuLTest, ListsTheOtherLogOnRows)
{
    addOperator(12, QStringLiteral("佐藤花子"));
    logOn(10000 * 10000 + 12, 12, QStringLiteral("PC02"));
    logOn(10000 * 10000 + 12, 12, QStringLiteral("PC03")); // one operator on two computers
    logOn(10000 * 10000 + 13, 13, QStringLiteral("PC04")); // no OPERATOR row
    logOn(self, 10, QStringLiteral("PC05"));                // the own operator on another computer
    TfmWebMenuL form;
    form.show();
    EXPECT_EQ(rows(form.PerfectGrid1), (QStringList{QStringLiteral("1 12 佐藤花子"), QStringLiteral("2 12 佐藤花子"),
                                                    QStringLiteral("3 13 ")}));
    EXPECT_EQ(TfmWebMenuL::LoggedUserCount, 3);
    // Esc leaves it open; F12 closes it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_F12);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

// The password confirmation of run modes 1-3 logs on as the fixed operator 1 (2 for the cash
// book) and then takes the group's operator number 9999: the list leaves out the record the
// session wrote, whatever its operator number says.
TEST_F(WebMenuLTest, TheOwnLogOnOfEachRunModeIsLeftOut)
{
    const struct
    {
        const char* name;
        uint8_t runMode;
        int opNo;      // OPNO after the log-on
        int ownRecord; // OPCODE of the log-on record the session wrote
        int ownCode;   // its OPERATORCODE
    } cases[] = {
        {"accounting", 0, self, self, 10},
        {"electronic books", 1, 10000 * 10000 + 9999, 10000 * 10000 + 1, 1},
        {"management analysis", 2, 10000 * 10000 + 9999, 10000 * 10000 + 1, 1},
        {"cash book", 3, 10000 * 10000 + 9999, 10000 * 10000 + 2, 2},
    };
    addOperator(12, QStringLiteral("佐藤花子"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM LOGONUSERLIST"));
        RunMode = c.runMode;
        SystemDef().OPNO = c.opNo;
        logOn(c.ownRecord, c.ownCode, QStringLiteral("PC01"));
        logOn(10000 * 10000 + 12, 12, QStringLiteral("PC02"));
        TfmWebMenuL form;
        form.show();
        EXPECT_EQ(rows(form.PerfectGrid1), QStringList{QStringLiteral("1 12 佐藤花子")});
        EXPECT_EQ(TfmWebMenuL::LoggedUserCount, 1);
    }
    RunMode = 0;
    SystemDef().OPNO = self;
}

// The hint sits on a disabled panel, which takes no click, yet tells why the version-up cannot
// run: its text stands out from its background as an enabled box's does.
TEST_F(WebMenuLTest, TheHintIsReadable)
{
    logOn(10000 * 10000 + 12, 12, QStringLiteral("PC02"));
    TfmWebMenuL form;
    form.show();
    EXPECT_FALSE(form.HintArea->isEnabled());
    const QPalette& shown = form.HintArea->palette();
    const QColor text = shown.color(QPalette::Disabled, QPalette::Text);
    const QColor base = shown.color(QPalette::Disabled, QPalette::Base);
    EXPECT_EQ(text, shown.color(QPalette::Active, QPalette::Text));
    EXPECT_GT(std::abs(text.lightness() - base.lightness()), 128) << qPrintable(text.name()) << " on "
                                                                << qPrintable(base.name());
}

TEST_F(WebMenuLTest, ModalRunWithOthersAnswersOne)
{
    addOperator(12, QStringLiteral("佐藤花子"));
    logOn(10000 * 10000 + 12, 12, QStringLiteral("PC02"));
    TfmWebMenuL form;
    form.SetParams({QStringLiteral("SyoriType=x"), QStringLiteral("FormStyle=2")});
    EXPECT_EQ(form.SyoriType, -1);
    EXPECT_EQ(form.FormStyleValue, 2);
    // Closed by its F12 button once the modal loop runs.
    QMetaObject::invokeMethod(&form, [&form] { form.F12->click(); }, Qt::QueuedConnection);
    EXPECT_EQ(form.Run(1), 1);
    EXPECT_TRUE(form.Prepared);
}

TEST_F(WebMenuLTest, OtherOpenWindowsRefuseTheDialog)
{
    logOn(10000 * 10000 + 12, 12, QStringLiteral("PC02"));
    OpenSyoriCountHook = [](int, int) { return 1; };
    TfmWebMenuL form;
    EXPECT_EQ(form.Run(1), 1); // by the count read at creation
    EXPECT_FALSE(form.Prepared);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。")});
}

TEST_F(WebMenuLTest, HundredAndFiftyOthersAreAllListed)
{
    for (int code = 100; code < 250; ++code)
        logOn(10000 * 10000 + code, code, QStringLiteral("PC"));
    TfmWebMenuL form;
    form.show();
    ASSERT_EQ(form.PerfectGrid1->Rows(), 150);
    EXPECT_EQ(form.PerfectGrid1->Cell(149, 0), QStringLiteral("150"));
    EXPECT_EQ(TfmWebMenuL::LoggedUserCount, 150);
}

TEST_F(WebMenuLTest, DatabaseErrorIsLoggedAndRaised)
{
    d->IBDatabaseDEF.Close(); // the read fails with a database error
    EXPECT_THROW(TfmWebMenuL form, FbError);
    EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QStringLiteral("TfmWebMenuL.fnDBConect_OP")));
}

TEST_F(WebMenuLTest, SetParams)
{
    const struct
    {
        QStringList lines;
        int syoriType;
        int style;
        bool onTop;
    } cases[] = {
        {{}, -1, 0, false},
        {{QStringLiteral("SyoriType=3"), QStringLiteral("FormStyle=x")}, 3, 0, false},
        {{QStringLiteral("FormStyle=1")}, -1, 1, false},
        {{QStringLiteral("FormStyle=5")}, -1, 5, true},
    };
    TfmWebMenuL form;
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.lines.join(QLatin1Char(','))));
        form.SetParams(c.lines);
        EXPECT_EQ(form.FParams, c.lines);
        EXPECT_EQ(form.SyoriType, c.syoriType);
        EXPECT_EQ(form.FormStyleValue, c.style);
        EXPECT_EQ(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
    }
}
