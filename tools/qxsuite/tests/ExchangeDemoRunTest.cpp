// The data-exchange demo run in this process as qxexchange-demo runs it: the demo data and
// the relay stand-ins, the operator's log-on and the module through the suite stand-in,
// every question answered from the script. What the runs leave is read afterwards.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/tests/AppTestApp.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/e2e/ExchangeDemo.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"

namespace {

struct DemoOutcome
{
    int result = 0;
    bool driverFinished = false;
    QString dataSet;        // data set 1's folder
    QStringList messages;   // every message, in order
};

class ExchangeDemoRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        m_runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
        ResetSystemDef();
    }

    void TearDown() override
    {
        MessageHook = nullptr;
        RunMode = 0;
        ResetSystemDef();
    }

    // One demo run: options as qxexchange-demo's command line gives them, then the module.
    DemoOutcome run(const QStringList& answers, const QStringList& suiteArgs)
    {
        ExchangeDemoOptions options;
        options.workFolder = m_work.path();
        options.answers = answers;
        options.expectWindow = false; // the cash-book modes work without the module's window
        options.runMode = ParseSuiteArgs(suiteArgs).RunMode;
        DemoOutcome out;
        out.dataSet = PrepareExchangeDemo(options);
        m_relayRoot = QDir(m_work.path()).filePath(QStringLiteral("relaystub/state"));
        const SuiteArgs parsed = ParseSuiteArgs(QStringList{QStringLiteral("--data"), out.dataSet} + suiteArgs);
        EXPECT_TRUE(parsed.Valid) << qPrintable(parsed.Error);
        InstallScriptedAnswers(options);
        const MessageHookFn scripted = MessageHook;
        QStringList* messages = &out.messages;
        MessageHook = [scripted, messages](const TMessage& message) {
            *messages << message.text;
            return scripted(message);
        };
        UiDriver driver;
        AddExchangeSteps(driver, options);
        driver.Start();
        out.result = RunSuite(TestApp(), parsed);
        out.driverFinished = driver.Finished();
        StopExchangeDemo(options);
        MessageHook = nullptr;
        return out;
    }

    QString relayFile(int folderNo) const
    {
        return QDir(m_relayRoot).filePath(QStringLiteral("ftp/CB0001/%1/qxacc.wen").arg(folderNo, 2, 10, QLatin1Char('0')));
    }

    // The name a cash-book relay folder holds data under, as the relay server lists it.
    QString cashBookFolderName(int folderNo) const
    {
        QFile f(QDir(m_relayRoot).filePath(QStringLiteral("folders.json")));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("no folder list");
        const QJsonArray folders = QJsonDocument::fromJson(f.readAll())[QStringLiteral("CB0001")][QStringLiteral("folders")].toArray();
        return folders.at(folderNo - 1)[QStringLiteral("DataName")].toString();
    }

    static QStringList rowsOf(const QString& dataSet, const QString& sql)
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, FixtureLayout::AccountingDatabase(dataSet));
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << q.Field(i).AsString();
            rows << cols.join(QLatin1Char('|'));
        }
        q.Close();
        tr.Commit();
        db.Close();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::unique_ptr<QTemporaryDir> m_runtime;
    QTemporaryDir m_work;
    QString m_relayRoot;
};

QStringList sorted(QStringList rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

const QString msgSendAsk = QStringLiteral("  \r\n中継サーバーにデータを送信します。\r\n ");
const QString msgReceiveAsk = QStringLiteral("　\r\nこれよりデータを受信します。\r\n ");
const QString msgSent = QStringLiteral("　\r\n送信処理が終了しました。\r\n　");

} // namespace

// Folder 01 holds the cash book the client returned (enciphered as a send leaves it); the
// import window runs by itself and the demo closes it only after its run: the client's
// changes are in the office's journal and the relay folder is emptied.
TEST_F(ExchangeDemoRun, CashBookReceiveImportsTheReturnedCashBook)
{
    const DemoOutcome out = run({QStringLiteral("yes")}, {QStringLiteral("QmDataTusin"), QStringLiteral("SyoriType=4")});
    ASSERT_TRUE(out.driverFinished);
    EXPECT_EQ(out.result, 1) << qPrintable(out.messages.join(QLatin1Char('|')));
    EXPECT_EQ(out.messages.value(0), msgReceiveAsk);
    EXPECT_EQ(out.messages.value(1), QStringLiteral("現金出納帳の取り込み"));
    EXPECT_EQ(cashBookFolderName(1), QString()) << "the taken folder is deleted on the relay server";

    // The live journal entries (debit lines): entry 2 as the client changed it, entry 3 gone
    // as the client deleted it, entry 8 added on the client's new sub-account; the rest as
    // the office had them.
    EXPECT_EQ(rowsOf(out.dataSet, QStringLiteral("SELECT TEKTEXT, CAST(KINGAKU AS INTEGER), TRIM(KCODE), TRIM(HCODE) "
                                                 "FROM SIWAKE WHERE TAISHAKU = 1 AND DELFLG = 0")),
              sorted({QStringLiteral("現金売上|30000|1101|"), QStringLiteral("コピー用紙|5500|7101|001"),
                      QStringLiteral("振込入金|50000|1121|"), QStringLiteral("振込仕入|20000|5201|"),
                      QStringLiteral("現金売上　連携済|12000|1101|"), QStringLiteral("清掃用品|2000|7101|002")}));
    EXPECT_EQ(rowsOf(out.dataSet, QStringLiteral("SELECT HNAME FROM HOJOMST WHERE KCODE = '7101' AND HCODE = '002'")),
              QStringList{QStringLiteral("清掃用品")});
}

// The suite's cash-book application (run mode 3) confirms the fixed operator's password;
// on the fresh demo data none is stored, so the demo sets one first through the password
// box, then every mode of that run mode runs to its end on the demo's relay folders
// (folder 01 holding the returned cash book, folder 03 masters of the year before).
TEST_F(ExchangeDemoRun, RunModeThreeModesRunHeadless)
{
    const struct
    {
        const char* name;
        const char* type;
        int result;
        QStringList shown;   // messages that must be among those shown
        QStringList unshown; // and those that must not
        bool refused;        // the receive refusal of the comparison window
        bool sent;           // an upload took the place of folder 01's file
    } cases[] = {
        {"unattended receive: masters of another year refused", "6", -1, {}, {msgReceiveAsk}, true, false},
        {"unattended send into folder 01", "7", 1, {msgSendAsk}, {msgSent}, false, true},
        {"cash-book send into folder 01", "9", 1, {msgSendAsk, msgSent}, {}, false, true},
        {"cash-book receive: masters of another year refused", "10", -1, {}, {msgReceiveAsk}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DemoOutcome out = run({QStringLiteral("yes")},
                                    {QStringLiteral("--run-mode"), QStringLiteral("3"), QStringLiteral("QmDataTusin"),
                                     QStringLiteral("SyoriType=") + QLatin1String(c.type)});
        const std::string shown = out.messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(out.driverFinished) << shown;
        EXPECT_EQ(out.result, c.result) << shown;
        EXPECT_EQ(out.messages.value(0), QStringLiteral("パスワードの設定\rパスワードを設定します。")) << shown;
        for (const QString& text : c.shown)
            EXPECT_TRUE(out.messages.contains(text)) << qPrintable(text) << " | " << shown;
        for (const QString& text : c.unshown)
            EXPECT_FALSE(out.messages.contains(text)) << qPrintable(text);
        const QStringList refusals = out.messages.filter(QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。"));
        EXPECT_EQ(refusals.size(), c.refused ? 1 : 0) << shown;
        if (c.refused) {
            EXPECT_TRUE(refusals.constFirst().contains(QStringLiteral("会計期間が違います。"))) << shown;
        }
        EXPECT_TRUE(QFileInfo::exists(relayFile(1)));
        EXPECT_EQ(QFileInfo::exists(relayFile(1) + QStringLiteral("bak")), c.sent);
        RunMode = 0;
        ResetSystemDef();
    }
}
