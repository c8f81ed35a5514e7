// Bringing a carried-out data set back to the server, on a server of the test's own: the row
// stays carried out until the work is restored, whether the bring-back is cancelled at the
// comparison, the program is killed while it holds the row, or the server dies under it; the
// next start says the data set is still out, and the work comes home afterwards.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include <csignal>

#include "core/DataChangeStamp.h"
#include "core/Hooks.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "selection/TWhichDataSetBox.h"
#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

const QString kStillOut = QStringLiteral("持ち帰りが完了していないため、このデータは持ち出し中のままです。");
const QString kCarryOutMark = QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE='CARRYOUT:0-1' AND OPCODE=10");

class BringBackTest : public OwnServerCatalogueTest
{
protected:
    void SetUp() override
    {
        OwnServerCatalogueTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.WINTEMPDIR = folder.Root() + QStringLiteral("/wintemp");
        QDir().mkpath(sd.WINTEMPDIR);
        workFolder = folder.Root() + QStringLiteral("/work");
        QDir().mkpath(workFolder);
        if (IsCrashChild())
            return;
        // The work done on the computer the data set was carried to: a new company name and
        // a new table; the server keeps the data set as it was carried out.
        serverBefore = contents(source);
        changeCompany(QStringLiteral("持ち出し先で変更"), QStringLiteral("CREATE TABLE WORK_DONE (A INTEGER)"));
        workContents = contents(source);
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(workFolder), 1);
        module.reset();
        changeCompany(QString(), QStringLiteral("DROP TABLE WORK_DONE"));
        ASSERT_EQ(contents(source), serverBefore);
    }
    void TearDown() override
    {
        StartModuleHook = nullptr;
        OwnServerCatalogueTest::TearDown();
    }
    // F7 of the backup in folder into row 1; the comparison box answered by atCheck.
    int restore(const QString& folderOfBackup, const std::function<int(TMessageBox&)>& atCheck)
    {
        messages.onDialog = [&](QObject* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog); box && box->CaptionText == QStringLiteral("データ照合チェックの結果"))
                return atCheck(*box);
            return int(mrOk);
        };
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        const int result = module->DataFukugen(folderOfBackup);
        messages.onDialog = nullptr;
        return result;
    }
    // The journals the server's data set counts, with those corrected and deleted.
    static int journals(const QString& dataFolder)
    {
        int count = 0;
        onDataSet(dataFolder, [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("SELECT COALESCE(SUM(SIWAKECOUNT),0) FROM SISETUMST"));
            q.Open();
            count = q.Field(0).AsInteger();
            q.Close();
            q.SetSQL(QStringLiteral("SELECT COUNT(REC) FROM SIWAKE WHERE DELFLG IN (1,2) AND TAISHAKU=1"));
            q.Open();
            count += q.Field(0).AsInteger();
            q.Close();
        });
        return count;
    }
    // Two journals more on the server than in any copy.
    static void addTwoJournals(const QString& dataFolder)
    {
        onDataSet(dataFolder, [](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=COALESCE(SIWAKECOUNT,0)+2 ROWS 1"));
            q.ExecQuery();
        });
    }
    // The server's data set gets the company name (empty: the one it was carried out with).
    void changeCompany(const QString& name, const QString& ddl)
    {
        const QString company = name.isEmpty() ? serverBefore.section(u'/', 0, 0) : name;
        onDataSet(source, [&](FbTransaction& tr) {
            FbQuery q(tr, ddl);
            q.ExecQuery();
        });
        onDataSet(source, [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S WHERE REC=1"));
            q.Bind({{"S", company}});
            q.ExecQuery();
        });
    }
    // Row 1 carried out by operator 10 as the carry "carry-1", with the journals it has now and
    // its change stamp (none: a mark an earlier build wrote).
    void markCarriedOut(bool stamped = true)
    {
        const QString stamp = stamped ? QLatin1Char(';') + DataChangeStamp(source) : QString();
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE REC=1"));
        exec(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10,'CARRYOUT:0-1','CARRY',:S)"),
             {{"S", QStringLiteral("carry-1;%1").arg(journals(source)) + stamp}});
    }
    // The local side as the carry starts it: the work saved into the carry folder, the copy
    // saying which carry it is.
    void localSideSavesTheWork(const QString& carry)
    {
        const QString carried = SystemDef().WINTEMPDIR + QStringLiteral("/qxacc.fbk");
        StartModuleHook = [carried, carry, work = workFolder + QStringLiteral("/qxacc.fbk")](const QString&, int, const QString&) {
            QFile::remove(carried);
            QFile id(QFileInfo(carried).path() + QStringLiteral("/qxacc.carry"));
            const bool named = id.open(QIODevice::WriteOnly | QIODevice::Truncate) && id.write(carry.toUtf8()) == carry.size();
            return named && QFile::copy(work, carried) ? 1 : 0;
        };
    }
    // F3's bring-back of row 1 with the work of the carry "carry-1" (or the one named); the
    // comparison box answered by atCheck, the bring-back's own check by atCarryCheck.
    void bringBack(const std::function<int(TMessageBox&)>& atCheck,
                   const std::function<int(TMessageBox&)>& atCarryCheck = {}, const QString& carry = QStringLiteral("carry-1"))
    {
        localSideSavesTheWork(carry);
        messages.onDialog = [&](QObject* dialog) {
            if (auto* box = qobject_cast<TWhichDataSetBox*>(dialog)) {
                box->findChild<QRadioButton*>(QStringLiteral("btnMochikaeri"))->setChecked(true);
                box->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                return box->result();
            }
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (box && box->CaptionText == QStringLiteral("データ照合チェックの結果"))
                return atCheck(*box);
            if (box && box->CaptionText == QStringLiteral("持ち帰りの確認")) {
                if (!atCarryCheck)
                    ADD_FAILURE() << "asked about the carry: " << box->MemoLines.join(u'|').toStdString();
                return atCarryCheck ? atCarryCheck(*box) : int(mrCancel);
            }
            return int(mrOk);
        };
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        module->CarryOutBringBack();
        messages.onDialog = nullptr;
    }

    QString workFolder, serverBefore, workContents;
};

// In the child: the bring-back of row 1 through QX_CUT_HOST, killed at the point it is given.
TEST_F(BringBackTest, ChildBringsBack)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a cut test";
    useParentsServer();
    workFolder = qEnvironmentVariable("QX_CUT_WORK");
    bringBack([](TMessageBox&) { return int(mrOk); });
    ADD_FAILURE() << "the bring-back was not cut";
}

TEST_F(BringBackTest, ARowStaysCarriedOutUntilItsWorkIsHome)
{
    enum class Cut { Cancel, KillProgram, KillServer };
    struct Case
    {
        const char* name;
        Cut cut;
        const char* point; // where the program is killed
        bool toldAtOnce;   // the operator is told by the bring-back itself
        bool toldAtStart;  // the next start tells it
    };
    const Case cases[] = {
        {"キャンセル at the comparison", Cut::Cancel, nullptr, true, false},
        {"the program killed as it holds the row", Cut::KillProgram, "bring-back-held", false, true},
        {"the program killed as the restore's work is ready", Cut::KillProgram, "restore-work-ready", false, true},
        {"the server killed at the comparison", Cut::KillServer, nullptr, true, true},
    };
    if (!server)
        GTEST_SKIP();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markCarriedOut();
        messages.shown.clear();
        if (c.cut == Cut::KillProgram) {
            ASSERT_TRUE(RunCrashChild(QStringLiteral("BringBackTest.ChildBringsBack"), c.point,
                                      cutChildEnvironment({{QStringLiteral("QX_CUT_WORK"), workFolder}})));
        } else {
            bringBack([&](TMessageBox&) {
                if (c.cut == Cut::Cancel)
                    return int(mrCancel);
                ::kill(server->Pid(), SIGKILL);
                return int(mrOk);
            });
            EXPECT_EQ(messages.contains(kStillOut), c.toldAtOnce) << messages.texts().join(u'|').toStdString();
        }
        if (c.cut == Cut::KillServer) {
            ASSERT_TRUE(server->Start());
        }
        reconnect();
        // Still carried out, and the server's data set as it was.
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("10"));
        EXPECT_EQ(value(kCarryOutMark), QStringLiteral("1"));
        EXPECT_EQ(contents(source), serverBefore);

        // The next start.
        messages.shown.clear();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        EXPECT_EQ(messages.contains(kStillOut), c.toldAtStart) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("10"));
        EXPECT_EQ(value(kCarryOutMark), QStringLiteral("1"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNLOCK:'")), QStringLiteral("0"));
        EXPECT_EQ(entries(SystemDef().SVBACKUPDIR), QStringList());
        EXPECT_FALSE(QFile::exists(source + QStringLiteral("/qxacc.fr_")));
        module.reset();

        // The work comes home afterwards, and the mark goes with it.
        messages.shown.clear();
        bringBack([](TMessageBox&) { return int(mrOk); });
        EXPECT_FALSE(messages.contains(kStillOut)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(contents(source), workContents);
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        EXPECT_EQ(value(kCarryOutMark), QStringLiteral("0"));

        // The server's data set as it was carried out, for the next case.
        auto again = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*again, 1);
        ASSERT_EQ(again->DataFukugen(backupFolder), 1);
        ASSERT_EQ(contents(source), serverBefore);
    }
}

// A copy with fewer journals than the server's data set, restored by F7 or brought back: the
// comparison box names both counts, and キャンセル leaves the server's data set as it was.
TEST_F(BringBackTest, FewerJournalsAreAskedAboutBeforeTheServersDataSetIsReplaced)
{
    struct Case
    {
        const char* name;
        bool bringBackRoad;
        int answer;
    };
    const Case cases[] = {
        {"F7, キャンセル", false, mrCancel},
        {"bring-back, キャンセル", true, mrCancel},
        {"F7, agreed", false, mrOk},
    };
    if (!server)
        GTEST_SKIP();
    const int copyJournals = journals(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addTwoJournals(source);
        const QString before = contents(source);
        if (c.bringBackRoad)
            markCarriedOut();
        QStringList lines;
        const auto atCheck = [&](TMessageBox& box) {
            lines = box.MemoLines;
            return c.answer;
        };
        if (c.bringBackRoad)
            bringBack(atCheck);
        else
            restore(backupFolder, atCheck);
        EXPECT_TRUE(lines.contains(QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("　【復元元】：%1 件").arg(copyJournals))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("　【復元先】：%1 件").arg(copyJournals + 2))) << lines.join(u'|').toStdString();
        if (c.answer == mrCancel) {
            EXPECT_EQ(journals(source), copyJournals + 2);
            EXPECT_EQ(contents(source), before);
        } else {
            EXPECT_EQ(journals(source), copyJournals);
        }
        if (c.bringBackRoad) {
            EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("10"));
            exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
            exec(QStringLiteral("DELETE FROM SYSREG WHERE SCODE='CARRYOUT:0-1'"));
        }
        ASSERT_EQ(restore(backupFolder, [](TMessageBox&) { return int(mrOk); }), 1);
    }
}

// A bring-back checks the copy against the carry: a copy that is not the carried one, or a
// server data set with other journals than it had at the carry-out, is asked about with what
// would be lost, and キャンセル leaves the server's data set and the mark as they were.
TEST_F(BringBackTest, ADivergedCopyIsAskedAboutBeforeItReplacesTheServersDataSet)
{
    struct Case
    {
        const char* name;
        const char* carry;   // the brought copy's carry
        bool serverChanged;  // two journals on the server after the carry-out
        QString askedLine;   // the line of the question that says what differs; empty: not asked
    };
    const Case cases[] = {
        {"the server's data set changed since the carry-out", "carry-1", true,
         QStringLiteral("持ち出し後に、このデータの仕訳件数(修正・削除仕訳含む)が変わっています。")},
        {"a copy that is not the carried one", "another-carry", false,
         QStringLiteral("持ち帰るデータは、このデータから持ち出したデータではありません。")},
        {"the carried copy onto the data set as it was", "carry-1", false, QString()},
    };
    if (!server)
        GTEST_SKIP();
    const int carriedJournals = journals(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markCarriedOut();
        if (c.serverChanged)
            addTwoJournals(source);
        const QString before = contents(source);
        const int journalsBefore = journals(source);
        QStringList lines;
        bringBack([](TMessageBox&) { return int(mrOk); },
                  [&](TMessageBox& box) {
                      lines = box.MemoLines;
                      return int(mrCancel);
                  },
                  QString::fromLatin1(c.carry));
        if (c.askedLine.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
            EXPECT_EQ(contents(source), workContents);
            EXPECT_EQ(value(kCarryOutMark), QStringLiteral("0"));
        } else {
            EXPECT_TRUE(lines.contains(c.askedLine)) << lines.join(u'|').toStdString();
            EXPECT_EQ(contents(source), before);
            EXPECT_EQ(journals(source), journalsBefore);
            EXPECT_EQ(value(kCarryOutMark), QStringLiteral("1"));
            EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("10"));
            EXPECT_TRUE(messages.contains(kStillOut));
        }
        if (c.serverChanged) {
            EXPECT_TRUE(lines.contains(QStringLiteral("　【持ち出し時】：%1 件").arg(carriedJournals))) << lines.join(u'|').toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("　【現在】：%1 件").arg(carriedJournals + 2))) << lines.join(u'|').toStdString();
        }
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
        exec(QStringLiteral("DELETE FROM SYSREG WHERE SCODE='CARRYOUT:0-1'"));
        messages.shown.clear();
        ASSERT_EQ(restore(backupFolder, [](TMessageBox&) { return int(mrOk); }), 1);
        ASSERT_EQ(journals(source), carriedJournals);
    }
}

} // namespace

namespace {

// What the journal count cannot judge: a carried copy brought onto a row whose mark is gone (its
// carry came home already, and the server's data set was worked on since), a server data set
// changed with its journal count the same, and a mark an earlier build wrote without a change
// stamp. Each is asked about with the journals on each side, and キャンセル leaves the server's
// data set, and the row, as they were; the data set as it was carried out is brought back without
// a question.
TEST_F(BringBackTest, WhatTheJournalCountCannotJudgeIsAskedAbout)
{
    enum class Mark { None, Stamped, Unstamped };
    struct Case
    {
        const char* name;
        Mark mark;
        bool serverChanged; // the company name changed on the server: no journal more or less
        QString askedLine;  // empty: not asked
    };
    const Case cases[] = {
        {"a carried copy onto an unmarked row", Mark::None, true,
         QStringLiteral("このデータは持ち出し中ではありません。持ち帰るデータは持ち出したデータで、その持ち帰りは終わっています。")},
        {"the server changed, its journal count the same", Mark::Stamped, true,
         QStringLiteral("持ち出し後に、このデータが変更されています(仕訳件数は変わっていません)。")},
        {"a mark without a change stamp", Mark::Unstamped, false,
         QStringLiteral("持ち出し後に、このデータが変更されたかどうかを確認できません。")},
        {"the server as it was carried out", Mark::Stamped, false, QString()},
    };
    if (!server)
        GTEST_SKIP();
    const int count = journals(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mark != Mark::None)
            markCarriedOut(c.mark == Mark::Stamped);
        if (c.serverChanged)
            onDataSet(source, [](FbTransaction& tr) {
                FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='同僚の変更' WHERE REC=1"));
                q.ExecQuery();
            });
        ASSERT_EQ(journals(source), count);
        const QString before = contents(source);
        const QString lockBefore = value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1"));
        QStringList lines;
        bringBack([](TMessageBox&) { return int(mrOk); },
                  [&](TMessageBox& box) {
                      lines = box.MemoLines;
                      return int(mrCancel);
                  },
                  QStringLiteral("carry-1;%1").arg(count));
        if (c.askedLine.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
            EXPECT_EQ(contents(source), workContents);
        } else {
            EXPECT_TRUE(lines.contains(c.askedLine)) << lines.join(u'|').toStdString();
            const QStringList sides = c.mark == Mark::None
                ? QStringList{QStringLiteral("　【持ち帰るデータ】：%1 件").arg(count), QStringLiteral("　【このデータ】：%1 件").arg(count)}
                : QStringList{QStringLiteral("　【持ち出し時】：%1 件").arg(count), QStringLiteral("　【現在】：%1 件").arg(count)};
            for (const QString& side : sides)
                EXPECT_TRUE(lines.contains(side)) << side.toStdString() << "\n" << lines.join(u'|').toStdString();
            EXPECT_EQ(contents(source), before);
            EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), lockBefore);
            EXPECT_EQ(value(kCarryOutMark), c.mark == Mark::None ? QStringLiteral("0") : QStringLiteral("1"));
        }
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
        exec(QStringLiteral("DELETE FROM SYSREG WHERE SCODE='CARRYOUT:0-1'"));
        auto again = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*again, 1);
        ASSERT_EQ(again->DataFukugen(backupFolder), 1);
        ASSERT_EQ(contents(source), serverBefore);
    }
}

} // namespace
