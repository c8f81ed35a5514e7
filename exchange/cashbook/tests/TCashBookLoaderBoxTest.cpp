// The cash-book import dialog and its run: the log and its result, the silent and shown
// starts, the refusals, and a data import end to end over the open data set (data set 1)
// and a received accounting database (built as data set 2).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/TACCINF.h"
#include "core/TDataSentakuListCtl.h"
#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/journal/TSiwakeWrite.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DatabaseOpens.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/FileIfMissing.h"
#include "tools/testsupport/MessageRecorder.h"
#include "exchange/common/tests/TwoDataSetTest.h"
#include "ui/controls/TxPlButton.h"

namespace {

const QString kLoaderSuccess = QStringLiteral("取り込み処理が成功しました。");
const QString kStopped = QStringLiteral("取り込み処理を中止しました。");

class TCashBookLoaderBoxTest : public TwoDataSetTest
{
protected:
    void SetUp() override
    {
        FixtureDataSet received;
        received.company.shougou = QStringLiteral("受信側商店");
        SetUpWith(received);
        receivedPath = secondPath;
        TCashBookLoaderBox::MinimumDataVersion = {};
        SystemDef().DATAROOT = FixtureLayout::DataRoot(folder.Root());
        SystemDef().TEMPDIR = SystemDef().DATAROOT + QStringLiteral("/temp");
        QDir().mkpath(SystemDef().TEMPDIR);

        execLocal(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='ローカル名', DATALOCK=1, PASWORD='localpw', WEB_HOLDER='QXL' WHERE REC=1"));
        execReceived(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='受信名', DATALOCK=0, PASWORD='secret', WEB_HOLDER='QXR' WHERE REC=1"));
        execReceived(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (1, 'x')"));
        execReceived(QStringLiteral("INSERT INTO OPHIST (OPCODE, JOBNAME) VALUES (1, 'x')"));
        for (const char* code : {"合算データ区分", "合算データ数", "残す設定"})
            execReceived(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', :C, '整数', '1') MATCHING (AGROUP, ACODE)"),
                         {{"C", QString::fromUtf8(code)}});
        // both sides have one description class; the received one has an entry of its own
        for (FbDatabase* db : {&d->IBDatabaseDAT, &receivedDb()})
            execOn(*db, QStringLiteral("INSERT INTO TEKDICTI (CREC, SCODE, SORTCODE, TEXT) VALUES (1, '01', 1, 'c')"));
        execReceived(QStringLiteral("INSERT INTO TEKDIC (CREC, TEXT, SCODE) VALUES (1, '受信の摘要', '01')"));
    }

    void TearDown() override
    {
        m_received.reset();
        TwoDataSetTest::TearDown();
    }

    FbDatabase& receivedDb()
    {
        if (!m_received) {
            m_received = std::make_unique<FbDatabase>();
            m_received->SetDatabaseName(receivedPath);
            m_received->SetParams(Fixture::Params());
        }
        if (!m_received->Connected())
            m_received->Open();
        return *m_received;
    }

    void execLocal(const QString& sql, SqlParams params = {}) { execOn(d->IBDatabaseDAT, sql, params); }
    void execReceived(const QString& sql, SqlParams params = {})
    {
        execOn(receivedDb(), sql, params);
        m_received->Close(); // the dialog wants it to itself
    }

    // What the open data set's database file holds now (connected by the data module).
    QStringList local(const QString& sql)
    {
        if (!d->IBDatabaseDAT.Connected()) {
            EXPECT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        }
        return rowsOn(d->IBDatabaseDAT, sql);
    }
    QStringList received(const QString& sql)
    {
        const QStringList rows = rowsOn(receivedDb(), sql);
        m_received->Close();
        return rows;
    }

    // "kind|number|message" of each log entry.
    static QStringList logOf(const TCashBookLoaderBox& box)
    {
        QStringList entries;
        for (const TTalvineSyoriInfo& e : box.SyoriLog())
            entries << QStringLiteral("%1|%2|%3").arg(e.Kind).arg(e.Number).arg(e.Message);
        return entries;
    }

    QStringList dataFolderFiles() const
    {
        return QDir(SystemDef().DataDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A silent data import (TextKind 1, ImportKind 0) of the received file.
    std::unique_ptr<TCashBookLoaderBox> runDataImport()
    {
        auto box = std::make_unique<TCashBookLoaderBox>();
        box->TextKind = 1;
        box->ImportKind = 0;
        box->SetReceiveDatabase(receivedPath);
        box->RunSilent();
        return box;
    }

    // Data set 1 made a consolidated set with one distributed set (a copy of the received
    // database) in its sub-folder 01; the distributed set's folder.
    QString addDistributedSet()
    {
        const QString child = SystemDef().DataDir + QStringLiteral("/01");
        EXPECT_TRUE(QDir().mkpath(child));
        EXPECT_TRUE(QFile::copy(receivedPath, child + QStringLiteral("/qxacc.fdb")));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,ENTTEXT,PASNAME) VALUES (1,1,10000,'分散1',:P)"),
             {{"P", child}});
        return child;
    }

    // What the catalogue and the run records say of data set 1's row: its lock and the runs'
    // records (their locks and their holds).
    QString rowState()
    {
        return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")) + u'|'
            + value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'"));
    }

    // What shows that a folder's data set is the same: its database file (not replaced: the
    // same inode; the engine writes into it at every attachment), the company it holds, and
    // the bytes of every other file.
    QStringList setState(const QString& dataFolder)
    {
        const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
        QStringList state = FolderHashes(dataFolder).filter(QRegularExpression(QStringLiteral("^(?!qxacc\\.fdb )")));
        state << QString::number(inodeOf(database));
        FbDatabase db;
        db.SetDatabaseName(database);
        db.SetParams(Fixture::Params());
        db.Open();
        state << rowsOn(db, QStringLiteral("SELECT SHOUGOU, ENTTEXT FROM ACCDEF1"));
        db.Close();
        return state;
    }

    static quint64 inodeOf(const QString& file)
    {
        struct stat st{};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    QString receivedPath;
    std::unique_ptr<FbDatabase> m_received;
};

TEST_F(TCashBookLoaderBoxTest, DataImportPreparesTheReceivedDataAndPutsItInPlace)
{
    execLocal(QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (1, 'ﾛ', 'ローカルの摘要', '01')"));
    const QStringList before = dataFolderFiles();
    auto box = runDataImport();

    EXPECT_EQ(box->GetSyoriResult(), 1);
    EXPECT_EQ(logOf(*box), QStringList{QStringLiteral("1|1|") + kLoaderSuccess});
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(), QStringLiteral("データの取り込みを行いました。"));
    // the data set's file is now the received one, prepared
    EXPECT_EQ(local(QStringLiteral("SELECT SHOUGOU, ENTTEXT, DATALOCK, PASWORD, WEB_HOLDER FROM ACCDEF1")),
              QStringList{QStringLiteral("受信側商店|ローカル名|1||")});
    EXPECT_EQ(local(QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{QStringLiteral("ローカルの摘要")});
    for (const char* table : {"OPINF", "OPHIST", "OPLICENSE", "OPDEFSISETU"})
        EXPECT_EQ(local(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), QStringList{"0"}) << table;
    // (reading the company record again puts the two settings back with their defaults)
    EXPECT_EQ(local(QStringLiteral("SELECT ACODE FROM ACCREG WHERE AGROUP='基本設定' AND ATEXT='1' AND ACODE IN "
                                   "('合算データ区分', '合算データ数', '残す設定')")),
              QStringList{QStringLiteral("残す設定")});
    EXPECT_EQ(AccInf().SHOUGOU, QStringLiteral("受信側商店")); // the company record was read again
    // no backup, staging copy or transfer file is left beside it; the caller removes the received file
    EXPECT_EQ(dataFolderFiles(), before);
    EXPECT_TRUE(QFileInfo::exists(receivedPath));
    EXPECT_TRUE(QDir(SystemDef().TEMPDIR).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The data set's dictionary moves into the received data by class: an entry whose class the
// received data lacks cannot move. Before the data set's file is replaced the operator is
// asked, with the entries named; going on says how many did not move, in the log and in the
// closing entry; stopping leaves the data set as it was.
TEST_F(TCashBookLoaderBoxTest, DictionaryEntriesWithoutTheirClassInTheReceivedDataAreNamedBeforeTheReplacement)
{
    const QString question = QStringLiteral("　\r\n摘要・取引先辞書の1件は、受信したデータに分類がないため移行できません。\r\n"
                                            "摘要辞書、分類「d」、読み「ﾊ」\r\n取り込むと、これらの辞書は失われます。"
                                            "取り込みを続けますか？\r\n ");
    const QString skipped = QStringLiteral("摘要・取引先辞書の1件は、受信したデータに分類がないため移行しませんでした。");
    const struct
    {
        const char* name;
        int answer;
        qint32 result;
        QStringList log;
        QStringList texts;
    } cases[] = {
        // first, as it leaves the data set as it was
        {"stopping", mrNo, -100,
         {QStringLiteral("3|-100|摘要・取引先辞書の1件は、受信したデータに分類がないため移行できません。"
                         "送信元で分類を登録して、もう一度送信して下さい。"),
          QStringLiteral("3|-100|") + kStopped},
         {QStringLiteral("ローカルの摘要"), QStringLiteral("分類のない摘要")}},
        {"going on", mrYes, 1,
         {QStringLiteral("2|102|") + skipped, QStringLiteral("1|1|") + kLoaderSuccess + QStringLiteral(" （") + skipped + QStringLiteral("）")},
         {QStringLiteral("ローカルの摘要")}},
    };
    execLocal(QStringLiteral("INSERT INTO TEKDICTI (CREC, SCODE, SORTCODE, TEXT) VALUES (2, '01', 2, 'd')"));
    execLocal(QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (1, 'ﾛ', 'ローカルの摘要', '01')"));
    execLocal(QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (2, 'ﾊ', '分類のない摘要', '01')"));
    messages.onDialog = [&](QObject*) { return int(mrOk); }; // the failed run's window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        messages.answer(c.answer);
        auto box = runDataImport();
        EXPECT_EQ(box->GetSyoriResult(), c.result);
        EXPECT_EQ(logOf(*box), c.log);
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.front().first, question);
        EXPECT_EQ(local(QStringLiteral("SELECT TEXT FROM TEKDIC ORDER BY TEKCODE")), c.texts);
    }
}

TEST_F(TCashBookLoaderBoxTest, ALocalSetWithoutDictionariesKeepsTheReceivedOnes)
{
    auto box = runDataImport();
    EXPECT_EQ(box->GetSyoriResult(), 1);
    EXPECT_EQ(local(QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{QStringLiteral("受信の摘要")});
    EXPECT_EQ(local(QStringLiteral("SELECT TEXT FROM TEKDICTI")), QStringList{QStringLiteral("c")});
}

TEST_F(TCashBookLoaderBoxTest, AFailingCopyKeepsTheOldFileAndMakesTheImportAFailure)
{
    // the staging copy beside the data set's file cannot be made
    const QString staging = SystemDef().DataDir + QStringLiteral("/qxacc.fdb.tmp");
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral("/blocked")));
    TMessage shown;
    messages.onDialog = [&](QObject*) { return int(mrOk); };
    messages.onShown = [&](const TMessage& m) { shown = m; };
    auto box = runDataImport();

    EXPECT_EQ(box->GetSyoriResult(), -100);
    EXPECT_EQ(logOf(*box), (QStringList{QStringLiteral("3|-100|受信データの移行処理後のコピーに失敗しました。"),
                                        QStringLiteral("3|-100|") + kStopped}));
    EXPECT_EQ(local(QStringLiteral("SELECT SHOUGOU, ENTTEXT FROM ACCDEF1")), QStringList{QStringLiteral("株式会社髙橋商店|ローカル名")});
    EXPECT_FALSE(QFileInfo::exists(SystemDef().DataDir + QStringLiteral("/qxacc.f00")));
    // the failed silent run showed the dialog with the reasons
    EXPECT_EQ(shown.dialog, box.get());
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(), QStringLiteral("データの取り込みが中止されました。"));
}

TEST_F(TCashBookLoaderBoxTest, AStepErrorLeavesBothDatabasesUnchanged)
{
    execLocal(QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (1, 'ﾛ', 'ローカルの摘要', '01')"));
    execReceived(QStringLiteral("DROP TABLE OPHIST")); // the clean-up fails after the other steps wrote
    const QStringList receivedBefore = received(QStringLiteral("SELECT ENTTEXT, PASWORD, WEB_HOLDER FROM ACCDEF1"));
    messages.onDialog = [&](QObject*) { return int(mrOk); };
    auto box = runDataImport();

    EXPECT_EQ(box->GetSyoriResult(), -100);
    ASSERT_EQ(box->SyoriLog().size(), 1u); // the failing step's entry, no final entry
    EXPECT_TRUE(box->SyoriLog()[0].Message.startsWith(QStringLiteral("取り込み後処理に失敗しました。 原因: ")));
    EXPECT_EQ(received(QStringLiteral("SELECT ENTTEXT, PASWORD, WEB_HOLDER FROM ACCDEF1")), receivedBefore);
    EXPECT_EQ(received(QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{QStringLiteral("受信の摘要")});
    EXPECT_EQ(received(QStringLiteral("SELECT COUNT(*) FROM OPINF")), QStringList{"1"});
    EXPECT_EQ(local(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{QStringLiteral("株式会社髙橋商店")});
    EXPECT_EQ(local(QStringLiteral("SELECT TEXT FROM TEKDIC")), QStringList{QStringLiteral("ローカルの摘要")});
}

TEST_F(TCashBookLoaderBoxTest, RefusalsAreLogEntries)
{
    messages.onDialog = [&](QObject*) { return int(mrOk); };
    {
        SCOPED_TRACE("missing received file");
        auto box = std::make_unique<TCashBookLoaderBox>();
        box->TextKind = 1;
        box->SetReceiveDatabase(receivedPath + QStringLiteral(".missing"));
        box->RunSilent();
        EXPECT_EQ(logOf(*box), QStringList{QStringLiteral("3|-100|会計データの接続に失敗しました。")});
    }
    {
        SCOPED_TRACE("another user on the data set");
        FbDatabase otherUser;
        otherUser.SetDatabaseName(folder.AccountingDatabase(1));
        otherUser.SetParams(Fixture::Params());
        otherUser.Open();
        auto box = runDataImport();
        EXPECT_EQ(logOf(*box), QStringList{QStringLiteral(
                                   "3|-100|現在、他のユーザーがデータを使用中です。"
                                   "他のユーザーがデータを使用している間は現金出納帳の取り込みは行えません。")});
    }
    EXPECT_EQ(received(QStringLiteral("SELECT PASWORD FROM ACCDEF1")), QStringList{"secret"});
}

TEST_F(TCashBookLoaderBoxTest, SilentRunOnlyForTheSendingOfficeWording)
{
    auto box = std::make_unique<TCashBookLoaderBox>();
    box->TextKind = 0;
    box->ImportKind = 0;
    box->SetReceiveDatabase(receivedPath);
    box->RunSilent();
    EXPECT_EQ(box->GetSyoriResult(), 0);
    EXPECT_TRUE(box->SyoriLog().empty());
    EXPECT_EQ(received(QStringLiteral("SELECT PASWORD FROM ACCDEF1")), QStringList{"secret"});
}

TEST_F(TCashBookLoaderBoxTest, ReceivedVersionBelowTheMinimumStopsTheCashBookImport)
{
    struct Case
    {
        const char* name;
        int textKind;
        QString hint;
    };
    const Case cases[] = {
        {"cash-book side", 0, QStringLiteral("顧問先へ「アンブレル現金出納帳」のプログラム更新を行うように連絡して下さい。")},
        {"sending office", 1, QStringLiteral("送信元へ「アンブレル財務」のプログラム更新を行うように連絡して下さい。")},
    };
    TCashBookLoaderBox::MinimumDataVersion = {10, 0, 1};
    messages.onDialog = [&](QObject*) { return int(mrOk); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCashBookLoaderBox box;
        box.TextKind = c.textKind;
        box.SetReceiveDatabase(receivedPath);
        // the run alone, on the connections the dialog opens
        ASSERT_TRUE(d->IBDatabaseDAT.Connected() || d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        box.ReceiveDatabase().Open();
        box.RunImport();
        EXPECT_EQ(logOf(box), (QStringList{QStringLiteral("3|-100|受信したデータバージョンがVer10.0.1に達していません。") + c.hint,
                                           QStringLiteral("3|-100|") + kStopped}));
    }
}

TEST_F(TCashBookLoaderBoxTest, ShownDialogRunsByItselfAndClosesOnlyAfterTheRun)
{
    auto box = std::make_unique<TCashBookLoaderBox>();
    box->TextKind = 0;
    box->ImportKind = 0; // the cash-book wording with a data import does nothing: a quick run
    box->SetReceiveDatabase(receivedPath);
    box->SetAutoRunDelay(3600000); // held until the checks before the run are done
    auto* cancel = box->findChild<TxPlButton*>(QStringLiteral("btnCancel"));
    auto* output = box->findChild<TxPlButton*>(QStringLiteral("btnOutput"));
    box->open();
    EXPECT_FALSE(cancel->isEnabled());
    QTest::keyClick(box.get(), Qt::Key_Escape); // before the run: ignored
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(),
              QStringLiteral("現金出納帳データの取り込みを行います。"));
    auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("ステータス"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("情報"));
    box->SetAutoRunDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isEnabled(), 60000);
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text(),
              QStringLiteral("現金出納帳データの取り込みが中止されました。"));
    EXPECT_FALSE(output->isEnabled()); // nothing to write
    cancel->Click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
}

TEST_F(TCashBookLoaderBoxTest, LocalStatementsAndTheWriterJoinTheReceiveTransaction)
{
    TCashBookLoaderBox box;
    EXPECT_EQ(box.SiwakeWrite().Transaction(), &box.LocalTransaction());
    box.SetReceiveDatabase(receivedPath);
    box.ReceiveDatabase().Open();
    box.SetTransaction(box.ReceiveTransaction());
    ASSERT_EQ(box.SiwakeWrite().Transaction(), &box.LocalTransaction());
    EXPECT_EQ(&box.LocalTransaction().Database(), &d->IBDatabaseDAT);
    // a local write through it stays pending until the one transaction commits
    box.ReceiveTransaction().StartTransaction();
    FbQuery q(box.LocalTransaction(), QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='途中' WHERE REC=1"));
    q.ExecQuery();
    EXPECT_EQ(rowsOn(d->IBDatabaseDAT, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1")), QStringList{QStringLiteral("ローカル名")});
    box.ReceiveTransaction().Commit();
    EXPECT_EQ(rowsOn(d->IBDatabaseDAT, QStringLiteral("SELECT ENTTEXT FROM ACCDEF1")), QStringList{QStringLiteral("途中")});
}

TEST_F(TCashBookLoaderBoxTest, ListShowsEachEntryAndExportWritesTheChosenFormat)
{
    TCashBookLoaderBox box;
    const std::pair<int, QString> entries[] = {{1, QStringLiteral("a, b")}, {3, QStringLiteral("it's")}};
    for (const auto& [kind, message] : entries) {
        box.CurrentInfo.Kind = static_cast<quint8>(kind);
        box.CurrentInfo.Number = kind == 1 ? 1 : -100;
        box.CurrentInfo.Message = message;
        box.AddSyoriLog();
    }
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("エラー"));
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(box.findChild<QTextEdit*>(QStringLiteral("RichEdit1"))->toPlainText(), QStringLiteral("it's"));
    EXPECT_EQ(box.GetSyoriResult(), 1);

    QTemporaryDir dir;
    for (const auto& [filter, expected] : {std::pair{1, QStringLiteral("'情報','1','a, b',\r\n\r\n'エラー','-100','it's',\r\n\r\n")},
                                           std::pair{2, QStringLiteral("情報\t1\ta, b\t\r\n\r\nエラー\t-100\tit's\t\r\n\r\n")}}) {
        SCOPED_TRACE(filter);
        const QString path = dir.filePath(QStringLiteral("log%1").arg(filter));
        box.ChooseLogFile = [&](QWidget*) { return TCashBookLoaderBox::SaveChoice{path, filter}; };
        box.findChild<TxPlButton*>(QStringLiteral("btnOutput"))->Click();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), Cp932::FromUnicode(expected));
    }
    box.ChooseLogFile = [&](QWidget*) { return TCashBookLoaderBox::SaveChoice{}; }; // Cancel writes nothing
    box.findChild<TxPlButton*>(QStringLiteral("btnOutput"))->Click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// The log goes under any name but a data set's own file: the open set's database or information
// file named as the log is refused with the reason, and the file stays the very one it was.
TEST_F(TCashBookLoaderBoxTest, TheLogIsNeverWrittenOverADataSetsFile)
{
    TCashBookLoaderBox box;
    box.CurrentInfo.Kind = 1;
    box.CurrentInfo.Number = 1;
    box.CurrentInfo.Message = QStringLiteral("ログ");
    box.AddSyoriLog();
    for (const QString& name : {DataDbFileName, DataIniFileName}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = JoinPath(SystemDef().DataDir, name);
        ASSERT_TRUE(MakeFileIfMissing(path));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        MessageRecorder recorder;
        box.ChooseLogFile = [&](QWidget*) { return TCashBookLoaderBox::SaveChoice{path, 1}; };
        box.findChild<TxPlButton*>(QStringLiteral("btnOutput"))->Click();
        EXPECT_TRUE(recorder.contains(path));
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

} // namespace

// An entry's message longer than the detail box is wide is read without scrolling sideways.
TEST_F(TCashBookLoaderBoxTest, ALongMessageWrapsInTheDetailBox)
{
    TCashBookLoaderBox box;
    box.CurrentInfo.Kind = 2;
    box.CurrentInfo.Number = -1;
    box.CurrentInfo.Message = QStringLiteral("取り込み先の科目マスタに該当する科目が見つからないため、")
                                  .repeated(4);
    box.AddSyoriLog();
    box.show();
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    list->setCurrentItem(list->topLevelItem(0));
    auto* detail = box.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(detail->toPlainText(), box.CurrentInfo.Message);
    EXPECT_EQ(detail->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(detail->document()->size().height(), 2 * detail->fontMetrics().height());
}

// Another program attached to the open set or to one of its distributed sets when the swap comes
// (here: attaching while the operator is asked about the dictionaries) refuses the swap with the
// engine's words and the folder, and says how to go on; the set, its distributed set, its row
// and the received file stay as they were, and once the program has gone the import works.
TEST_F(TCashBookLoaderBoxTest, AnotherProgramOnTheSetRefusesTheSwapBeforeAnythingChanges)
{
    const QString child = addDistributedSet();
    execLocal(QStringLiteral("INSERT INTO TEKDICTI (CREC, SCODE, SORTCODE, TEXT) VALUES (2, '01', 2, 'd')"));
    execLocal(QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) VALUES (2, 'ﾊ', '分類のない摘要', '01')"));
    const QString refused = QStringLiteral("3|-100|このデータは他のプログラムで使用中のため取り込みは行えません。データは元のままです。\r"
                                           "使用中のプログラムを終了してから、もう一度取り込みを行って下さい。\r");
    const struct
    {
        const char* name;
        QString folder; // where the other program attaches
    } cases[] = {
        {"the set itself", SystemDef().DataDir},
        {"its distributed set", child},
    };
    messages.onDialog = [&](QObject*) { return int(mrOk); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->IBDatabaseDAT.Close();
        const QStringList before = setState(SystemDef().DataDir) + setState(child);
        const QString rowBefore = rowState();
        FbDatabase other;
        other.SetDatabaseName(c.folder + QStringLiteral("/qxacc.fdb"));
        other.SetParams(Fixture::Params());
        messages.onShown = [&](const TMessage&) {
            if (!other.Connected())
                other.Open();
        };
        messages.answer(mrYes);
        auto box = runDataImport();
        messages.onShown = nullptr;
        other.Close();

        EXPECT_EQ(box->GetSyoriResult(), -100);
        const QStringList log = logOf(*box);
        ASSERT_GE(log.size(), 2);
        EXPECT_TRUE(log[1].startsWith(refused + c.folder + u'\r')) << log[1].toStdString();
        EXPECT_EQ(log.constLast(), QStringLiteral("3|-100|") + kStopped);
        d->IBDatabaseDAT.Close();
        EXPECT_EQ(setState(SystemDef().DataDir) + setState(child), before);
        EXPECT_EQ(rowState(), rowBefore);
        EXPECT_TRUE(QFileInfo::exists(receivedPath));
        EXPECT_TRUE(DatabaseOpens(folder.AccountingDatabase(1)));
        EXPECT_TRUE(DatabaseOpens(child + QStringLiteral("/qxacc.fdb")));
    }
    messages.answer(mrYes);
    auto box = runDataImport();
    EXPECT_EQ(box->GetSyoriResult(), 1) << logOf(*box).join(u'|').toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{QStringLiteral("受信側商店")});
}

// In the child: the data import on the catalogue, data set and received file of the parent,
// killed at the point it was given.
TEST_F(TCashBookLoaderBoxTest, KilledImportChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    TSystemDef& sd = SystemDef();
    d->AccDatDisconnect(sd.DataDir, false, false);
    sd.SYSDIR = qEnvironmentVariable("QX_KILL_SYSDIR");
    sd.DATAROOT = qEnvironmentVariable("QX_KILL_ROOT");
    sd.TEMPDIR = qEnvironmentVariable("QX_KILL_TEMP");
    sd.DataDir = qEnvironmentVariable("QX_KILL_DATADIR");
    receivedPath = qEnvironmentVariable("QX_KILL_RECEIVED");
    d->IBDatabaseDEF.Close();
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), sd.DataDir, false));
    messages.onDialog = [](QObject*) { return int(mrOk); };
    runDataImport();
    ADD_FAILURE() << "the run was not cut";
}

// The import killed at each step of its swap: at the next list read the set is online and
// whole (the old file or the new one), the staging copy and the copy's fragments are gone, the
// row and its records are free, and the next import puts the received data in place.
TEST_F(TCashBookLoaderBoxTest, AnImportKilledAtEachStepOfItsSwapIsPutRightAtTheNextListRead)
{
    const struct
    {
        const char* name;
        const char* point;
    } cases[] = {
        {"the hold recorded", "gate-recorded"},
        {"the set shut down", "gate-shut-down"},
        {"the received file staged beside it", "masters-swap-staged"},
    };
    const QString rowBefore = rowState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_KILL_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_KILL_ROOT"), SystemDef().DATAROOT);
        env.insert(QStringLiteral("QX_KILL_TEMP"), SystemDef().TEMPDIR);
        env.insert(QStringLiteral("QX_KILL_DATADIR"), SystemDef().DataDir);
        env.insert(QStringLiteral("QX_KILL_RECEIVED"), receivedPath);
        d->IBDatabaseDAT.Close(); // this program's own attachment is another program's to the child
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("TCashBookLoaderBoxTest.KilledImportChild"), c.point, env, &output))
            << output.toStdString();

        TDataSentakuListCtl list; // the next list read
        list.FConnectMode = ConnectMode;
        ClearEndedRowRuns(list);
        EXPECT_TRUE(DatabaseOpens(folder.AccountingDatabase(1)));
        EXPECT_EQ(QDir(SystemDef().DataDir).entryList({QStringLiteral("qxacc.fdb.tmp"), QStringLiteral(".qxtmp-*")},
                                                      QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(rowState(), rowBefore);
        const QStringList company = local(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1"));
        EXPECT_TRUE(company == QStringList{QStringLiteral("株式会社髙橋商店")} || company == QStringList{QStringLiteral("受信側商店")})
            << company.join(u'|').toStdString();
    }
    auto box = runDataImport();
    EXPECT_EQ(box->GetSyoriResult(), 1) << logOf(*box).join(u'|').toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")), QStringList{QStringLiteral("受信側商店")});
}
