// Cash-book receive end to end on the relay stand-ins: each cash-book folder goes to
// the import window with its wording and import kind, shown or silent; received
// masters take the place of the open data set and the relay folder goes; an import
// that fails or raises keeps the relay folder; the work database never outlives the
// receive; a data set in a folder another account may write takes nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <string>

#include <sys/stat.h>

#include "core/FolderUtils.h"
#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/datatusin/tests/CashBookFixture.h"
#include "platform/db/FbDatabase.h"
#include "platform/text/tests/FileModeOf.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/FolderSetUps.h"

namespace {

const QString msgReceiveAsk = QStringLiteral("　\r\nこれよりデータを受信します。\r\n ");
const QString msgNotFinished = QStringLiteral("　\r\n受信処理が正常に終了していません。\r\n ");
const QString msgOtherUser = QStringLiteral("現在、他のユーザーがデータを使用中です。"
                                            "他のユーザーがデータを使用している間は現金出納帳の取り込みは行えません。");

// What the import window held when it reached the operator.
struct SeenBox
{
    int textKind = -1;
    int importKind = -1;
    QString receivePath;
    bool ranBeforeShown = false; // a silent run: the window comes only after it failed
    qint32 result = 0;
    QString firstEntry;
};

class CashBookReceiveTest : public CashBookTest
{
protected:
    // The open data set's files as a receive that takes nothing leaves them: each file's bytes,
    // the database's by its identity (every transaction moves its header page; stamps() reads
    // its journal).
    static QStringList dataSetFiles(const QString& dataSet)
    {
        QStringList files;
        for (const QString& file : FolderHashes(dataSet))
            if (!file.startsWith(QStringLiteral("qxacc.fdb ")))
                files << file;
        struct stat database {};
        if (::stat(QFile::encodeName(JoinPath(dataSet, QStringLiteral("qxacc.fdb"))).constData(), &database) == 0)
            files << QStringLiteral("qxacc.fdb %1:%2").arg(database.st_dev).arg(database.st_ino);
        return files;
    }
    // What the receives left in the shared temporary folder: nothing, once they have ended.
    static QStringList tempEntries()
    {
        return QDir(SystemDef().TEMPDIR).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // The work database is handed to the import inside the receive's own work folder, never
    // at a shared name of the temporary folder.
    static bool inOwnWorkFolder(const QString& database)
    {
        const QFileInfo file(database);
        const QFileInfo work(file.path());
        return file.fileName() == QStringLiteral("qxacc.fdb") && work.fileName().startsWith(QStringLiteral("qxwork-"))
               && work.path() == fnExcludeBackslash(SystemDef().TEMPDIR);
    }

    // Hands every import window to the test: a shown one runs (at once) before it is
    // read; a silent one has run when it arrives.
    void watchImportWindow(SeenBox& seen)
    {
        messages.onDialog = [&seen](QObject* dialog) {
            auto* box = qobject_cast<TCashBookLoaderBox*>(dialog);
            if (!box)
                return int(mrOk);
            seen.ranBeforeShown = !box->SyoriLog().empty();
            if (!seen.ranBeforeShown) {
                box->SetAutoRunDelay(0);
                box->open();
                EXPECT_TRUE(QTest::qWaitFor([box] { return !box->SyoriLog().empty(); }, 20000));
            }
            seen.textKind = box->TextKind;
            seen.importKind = box->ImportKind;
            seen.receivePath = box->ReceivePath();
            seen.result = box->GetSyoriResult();
            seen.firstEntry = box->SyoriLog().empty() ? QString() : box->SyoriLog().front().Message;
            box->close();
            return int(mrOk);
        };
    }
};

TEST_F(CashBookReceiveTest, ReceivedMastersTakeThePlaceOfTheOpenDataSet)
{
    ASSERT_EQ(run(5), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(foldersWithFile(), QStringList{QStringLiteral("03")});
    execDat(QStringLiteral("UPDATE SIWAKE SET LINKKEY='changed here' WHERE SWKREC=5"));
    messages.shown.clear();
    requestsBefore = stub.Requests().size();

    EXPECT_EQ(run(10), 2);
    EXPECT_EQ(messages.texts(), QStringList{msgReceiveAsk}) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DeletedFolders(), QStringList{QStringLiteral("03")});
    EXPECT_EQ(stamps(), kFull) << describe(stamps()); // what went out, stamps and all
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(workFolders().isEmpty());
}

// The masters' receive carries the data set's dictionaries into the received masters: both
// of them, a reading holding a quotation mark and texts holding "''" and a tab included.
// Entries whose class the received masters lack are named to the operator before the data
// set's file is replaced; stopping there leaves every file of the data set as it was.
TEST_F(CashBookReceiveTest, TheMastersReceiveCarriesTheDictionariesOrNamesWhatItCannotFirst)
{
    const QString firstCustomerClass = QStringLiteral("(SELECT FIRST 1 CREC FROM TORDICTI ORDER BY SCODE, SORTCODE)");
    const QString facility = QStringLiteral("(SELECT FIRST 1 SCODE FROM TORDICTI ORDER BY SCODE, SORTCODE)");
    const QString question = QStringLiteral("摘要・取引先辞書の5件は、受信したデータに分類がないため移行できません。");
    const QString oneDescriptionClass
        = QStringLiteral("INSERT INTO TEKDICTI (CREC, SCODE, SORTCODE, TEXT) SELECT 901, MIN(SCODE), 1, '売上' FROM SISETUMST");
    const QStringList oneClassOnly = {QStringLiteral("DELETE FROM TEKDIC"), QStringLiteral("DELETE FROM TEKDICTI"),
                                      QStringLiteral("DELETE FROM TORDIC"), oneDescriptionClass};
    const QString localEntry = QStringLiteral("INSERT INTO TEKDIC (CREC, KANA, TEXT, SCODE) SELECT %1, '%2', '%3', MIN(SCODE) FROM SISETUMST");
    const struct
    {
        const char* name;
        QStringList beforeSend; // on the office's data set before it sends its masters
        QStringList local;      // on the data set after the send, before the receive
        int result;             // of the receive; -1: asked about entries without a class, answered No
        QStringList tekdic;     // KANA|TEXT after the receive
        QStringList tordic;     // KANA|TEXT|TEKTEXT after the receive
    } cases[] = {
        {"masters without the description classes: the operator is asked and stops",
         {QStringLiteral("DELETE FROM TEKDIC"), QStringLiteral("DELETE FROM TEKDICTI"), QStringLiteral("DELETE FROM TORDIC")},
         {oneDescriptionClass,
          QStringLiteral("INSERT INTO TEKDICTI (CREC, SCODE, SORTCODE, TEXT) SELECT 902, MIN(SCODE), 2, '仕入' FROM SISETUMST"),
          localEntry.arg(QStringLiteral("901"), QStringLiteral("ｱ"), QStringLiteral("売上1")),
          localEntry.arg(QStringLiteral("901"), QStringLiteral("ｲ"), QStringLiteral("売上2")),
          localEntry.arg(QStringLiteral("902"), QStringLiteral("ｳ"), QStringLiteral("仕入1")),
          localEntry.arg(QStringLiteral("902"), QStringLiteral("ｴ"), QStringLiteral("仕入2")),
          localEntry.arg(QStringLiteral("902"), QStringLiteral("ｵ"), QStringLiteral("仕入3"))},
         -1,
         {QStringLiteral("ｱ|売上1"), QStringLiteral("ｲ|売上2"), QStringLiteral("ｳ|仕入1"), QStringLiteral("ｴ|仕入2"),
          QStringLiteral("ｵ|仕入3")},
         {}},
        {"no description entries, customer entries",
         {QStringLiteral("DELETE FROM TEKDIC"), QStringLiteral("DELETE FROM TORDIC")},
         {QStringLiteral("INSERT INTO TORDIC (CREC, KANA, TEXT, TEKTEXT, SCODE) SELECT %1, 'ﾀ', '高橋商店', '代金', %2 FROM RDB$DATABASE")
              .arg(firstCustomerClass, facility),
          QStringLiteral("INSERT INTO TORDIC (CREC, KANA, TEXT, TEKTEXT, SCODE) SELECT %1, 'ﾔ', '山田商店', '', %2 FROM RDB$DATABASE")
              .arg(firstCustomerClass, facility)},
         2, {}, {QStringLiteral("ﾀ|高橋商店|代金"), QStringLiteral("ﾔ|山田商店|")}},
        {"a quotation mark in a reading", oneClassOnly,
         {localEntry.arg(QStringLiteral("901"), QStringLiteral("ｱ\"ｲ"), QStringLiteral("摘要"))},
         2, {QStringLiteral("ｱ\"ｲ|摘要")}, {}},
        {"'' and a tab in texts", oneClassOnly,
         {localEntry.arg(QStringLiteral("901"), QStringLiteral("ｱ"), QStringLiteral("it''''s' || ASCII_CHAR(9) || 'ok")),
          QStringLiteral("INSERT INTO TORDIC (CREC, KANA, TEXT, TEKTEXT, SCODE) SELECT %1, 'ﾀ', 'a''''b', 'c' || ASCII_CHAR(9) || '\"d\"', "
                         "%2 FROM RDB$DATABASE")
              .arg(firstCustomerClass, facility)},
         2, {QStringLiteral("ｱ|it''s\tok")}, {QStringLiteral("ﾀ|a''b|c\t\"d\"")}},
    };
    const auto rows = [this](const char* sql) {
        QStringList out;
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QLatin1String(sql));
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList fields;
            for (int i = 0; i < q.FieldCount(); ++i)
                fields << q.Field(i).AsString();
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useOffice();
        for (const QString& sql : c.beforeSend)
            execDat(sql);
        ASSERT_EQ(run(5), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        for (const QString& sql : c.local)
            execDat(sql);
        const QString dataSet = SystemDef().DataDir;
        const QStringList filesBefore = dataSetFiles(dataSet);
        messages.shown.clear();
        requestsBefore = stub.Requests().size();
        SeenBox seen;
        watchImportWindow(seen);
        messages.answer(mrYes); // to receive
        if (c.result < 0)
            messages.answer(mrNo); // to the question

        EXPECT_EQ(MakeForm(10)->Run(1), c.result);
        EXPECT_EQ(messages.contains(question), c.result < 0) << messages.texts().join(QLatin1Char('|')).toStdString();
        if (c.result < 0) {
            // the routed box: the silent run's window, with why it stopped
            EXPECT_TRUE(seen.ranBeforeShown);
            EXPECT_EQ(seen.result, -100);
            EXPECT_TRUE(seen.firstEntry.startsWith(question)) << seen.firstEntry.toStdString();
            EXPECT_EQ(dataSetFiles(dataSet), filesBefore);
            EXPECT_TRUE(foldersWithFile().contains(QStringLiteral("03")));
        } else {
            EXPECT_EQ(seen.textKind, -1); // a silent run that carried everything shows nothing
            EXPECT_EQ(DeletedFolders(), QStringList{QStringLiteral("03")});
        }
        EXPECT_EQ(rows("SELECT KANA, TEXT FROM TEKDIC ORDER BY KANA"), c.tekdic);
        EXPECT_EQ(rows("SELECT KANA, TEXT, TEKTEXT FROM TORDIC ORDER BY KANA"), c.tordic);
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
        messages.onDialog = nullptr;
    }
}

TEST_F(CashBookReceiveTest, ATakenCashBookDeletesItsFolder)
{
    const struct
    {
        const char* name;
        int sendType;
        int receiveType;
        const char* folderNo;
        bool shown;
    } cases[] = {
        {"a cash book returned by the client, in the shown window", 9, 4, "01", true},
        {"a cash book from the office, silently", 3, 10, "02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useOffice();
        ASSERT_EQ(run(c.sendType), 1);
        messages.shown.clear();
        requestsBefore = stub.Requests().size();
        SeenBox seen;
        watchImportWindow(seen);
        messages.answer(mrYes);

        EXPECT_EQ(MakeForm(c.receiveType)->Run(1), 1);
        EXPECT_EQ(seen.textKind >= 0, c.shown); // a silent run that succeeds shows nothing
        if (c.shown) {
            EXPECT_EQ(seen.result, 1);
        }
        EXPECT_EQ(messages.texts().constFirst(), msgReceiveAsk);
        EXPECT_EQ(DeletedFolders(), QStringList{QLatin1String(c.folderNo)});
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(workFolders().isEmpty());
        messages.onDialog = nullptr;
    }
}

// The work database holds a company's data: the import finds it owner-only whatever the umask, in
// the receive's own work folder, the only thing the receive made in the shared temporary folder,
// where what a receive killed during its restore left (its work folder with the restored
// database, the file its run held no longer held) is gone. Files put at the work names of the
// temporary folder while the import window is up are neither taken nor removed.
TEST_F(CashBookReceiveTest, TheImportFindsTheWorkDatabaseOwnerOnlyUnderAGroupUmask)
{
    useOffice();
    ASSERT_EQ(run(9), 1);
    plantKilledWorkFolder("qxacc.fdb", "left by the killed receive");
    messages.shown.clear();
    requestsBefore = stub.Requests().size();
    SeenBox seen;
    watchImportWindow(seen);
    const auto import = messages.onDialog;
    int mode = -1;
    QStringList temp, work, planted;
    messages.onDialog = [&](QObject* dialog) {
        if (auto* box = qobject_cast<TCashBookLoaderBox*>(dialog)) {
            mode = FileModeOf(box->ReceivePath());
            temp = tempEntries();
            work = QDir(QFileInfo(box->ReceivePath()).path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
            EXPECT_TRUE(inOwnWorkFolder(box->ReceivePath())) << box->ReceivePath().toStdString();
            for (const char* name : {"qxacc.fdb", "qxacc.fbk"}) {
                QFile f(JoinPath(SystemDef().TEMPDIR, QLatin1String(name)));
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("another window's file under the work name");
            }
            planted = FolderHashes(SystemDef().TEMPDIR);
        }
        return import(dialog);
    };
    messages.answer(mrYes);

    const ::mode_t oldMask = ::umask(002);
    const int result = MakeForm(4)->Run(1);
    ::umask(oldMask);
    EXPECT_EQ(result, 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(mode, 0600);
    ASSERT_EQ(temp.size(), 1) << temp.join(QLatin1Char(' ')).toStdString(); // the killed receive's folder went
    EXPECT_TRUE(temp.constFirst().startsWith(QStringLiteral("qxwork-")));
    EXPECT_TRUE(work.contains(QStringLiteral("qxacc.fdb")));
    EXPECT_EQ(planted.size(), 2);
    EXPECT_EQ(FolderHashes(SystemDef().TEMPDIR), planted);
    EXPECT_EQ(tempEntries(), (QStringList{QStringLiteral("qxacc.fbk"), QStringLiteral("qxacc.fdb")}));
    messages.onDialog = nullptr;
}

// The cash-book receive and the masters' receive into a data set whose folder, or the data place
// it lies in, is set up as offices set one up, under umask 002: this account's own folders let
// both through; where another account may write either, the receive is refused before its
// download, restore and import (the module's receive routine is never entered), with the reason,
// the folder and the way out as the only box, and the data set, its journal stamps and the relay
// folder as they were.
TEST_F(CashBookReceiveTest, AReceiveIntoAFolderAnotherAccountMayWriteIsRefusedBeforeItsDownload)
{
    if (const char* why = CannotArrangeFolders(folder.Root() + QStringLiteral("/acl-probe")))
        GTEST_SKIP() << why;
    const struct
    {
        const char* name;
        int sendType; // fills the folder
        int receiveType;
        const char* folderNo;
        int result; // of a receive that goes through
    } roads[] = {
        {"the cash-book receive", 9, 4, "01", 1},
        {"the masters' receive", 5, 10, "03", 2},
    };
    // Where the set-up is made: a refusing one in either folder alone, a passing one in both.
    const struct
    {
        const char* name;
        bool dataSet, dataPlace; // the data set's folder, the data place it lies in
    } places[] = {{"the data set's folder", true, false}, {"the data place", false, true}, {"both", true, true}};
    bool entered = false;
    const auto own = DataTusinTransfers().ReceiveCashBook;
    DataTusinTransfers().ReceiveCashBook = [&](TfmDataTusin& form, int entry) {
        entered = true;
        return own(form, entry);
    };
    const ::mode_t oldMask = ::umask(002);
    const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
    for (const auto& road : roads) {
        bool taken = true; // the relay folder is empty: a receive went through
        for (const auto& place : places) {
            for (const FolderSetUp& s : kFolderSetUps) {
                if (!s.reason != (place.dataSet && place.dataPlace))
                    continue;
                SCOPED_TRACE(std::string(road.name) + ", " + place.name + ", " + s.name);
                if (taken) {
                    useOffice();
                    ASSERT_EQ(run(road.sendType), 1) << messages.texts().join(u'|').toStdString();
                }
                taken = !s.reason;
                const QString dataSet = SystemDef().DataDir;
                QStringList arranged;
                if (place.dataSet)
                    arranged << dataSet;
                if (place.dataPlace)
                    arranged << QFileInfo(dataSet).absolutePath();
                for (const QString& f : arranged)
                    ASSERT_TRUE(ArrangeFolder(f, s));
                const QStringList before = dataSetFiles(dataSet);
                const Stamps stamped = stamps();
                messages.shown.clear();
                requestsBefore = stub.Requests().size();
                entered = false;
                SeenBox seen;
                watchImportWindow(seen);
                messages.answer(mrYes); // to receive

                const int result = MakeForm(road.receiveType)->Run(1);
                if (!s.reason) {
                    EXPECT_EQ(result, road.result) << messages.texts().join(u'|').toStdString();
                    EXPECT_TRUE(entered);
                    EXPECT_EQ(messages.texts().constFirst(), msgReceiveAsk);
                    EXPECT_EQ(DeletedFolders(), QStringList{QLatin1String(road.folderNo)});
                } else {
                    EXPECT_FALSE(entered);
                    EXPECT_EQ(seen.textKind, -1); // no import window
                    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(u'|').toStdString();
                    const QString told = messages.texts().constFirst();
                    // The data place is judged where it really is.
                    const QString refused = place.dataPlace ? QFileInfo(arranged.constFirst()).canonicalFilePath() : dataSet;
                    for (const QString& part : {QStringLiteral("このデータフォルダに対する処理は行えません。"),
                                                QString::fromUtf8(s.reason), QStringLiteral("\"") + refused + QStringLiteral("\""),
                                                QStringLiteral("クライアント・サーバー形式で運用して下さい")})
                        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
                    EXPECT_EQ(dataSetFiles(dataSet), before);
                    EXPECT_EQ(stamps(), stamped) << describe(stamps());
                    EXPECT_TRUE(DeletedFolders().isEmpty());
                    EXPECT_TRUE(foldersWithFile().contains(QLatin1String(road.folderNo)));
                }
                EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u' ').toStdString();
                EXPECT_TRUE(workFolders().isEmpty());
                messages.onDialog = nullptr;
                for (const QString& f : arranged)
                    ASSERT_TRUE(ArrangeFolder(f, kFolderAsMade));
            }
        }
    }
}

TEST_F(CashBookReceiveTest, EachFolderGoesToTheImportWithItsKindsAndAFailedImportKeepsTheFolder)
{
    const struct
    {
        const char* name;
        int sendType;    // fills the folder
        int receiveType;
        const char* folderNo;
        int textKind;
        int importKind;
        bool silent;
    } cases[] = {
        {"a cash book returned by the client: shown", 9, 4, "01", 0, 1, false},
        {"a cash book from the office: silent", 3, 10, "02", 1, 1, true},
        {"masters from the office: silent", 5, 10, "03", 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useOffice();
        ASSERT_EQ(run(c.sendType), 1);
        const Stamps sent = stamps();
        // Another attachment to the open data set: the import refuses to run.
        FbDatabase other;
        other.SetDatabaseName(folder.AccountingDatabase(2));
        other.SetParams(Fixture::Params());
        other.Open();
        messages.shown.clear();
        requestsBefore = stub.Requests().size();
        SeenBox seen;
        watchImportWindow(seen);
        messages.answer(mrYes); // to go on although the data set is in use
        messages.answer(mrYes); // to receive

        EXPECT_EQ(MakeForm(c.receiveType)->Run(1), -1);
        EXPECT_EQ(seen.textKind, c.textKind);
        EXPECT_EQ(seen.importKind, c.importKind);
        EXPECT_EQ(seen.ranBeforeShown, c.silent);
        EXPECT_TRUE(inOwnWorkFolder(seen.receivePath)) << seen.receivePath.toStdString();
        EXPECT_EQ(seen.result, -100);
        EXPECT_EQ(seen.firstEntry, msgOtherUser);
        // The window has reported: no second message, and the folder stays for another try.
        EXPECT_FALSE(messages.contains(msgNotFinished)) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(DeletedFolders().isEmpty());
        EXPECT_TRUE(foldersWithFile().contains(QLatin1String(c.folderNo)));
        EXPECT_EQ(stamps(), sent) << describe(stamps());
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(workFolders().isEmpty());
        messages.onDialog = nullptr;
        other.Close();
    }
}

// The operator's cancel in the step window at each step of a cash-book receive: the open
// data set takes nothing (no import window comes), the relay folder keeps its file, and the
// box says the receive was stopped, with no failure besides.
TEST_F(CashBookReceiveTest, ACancelAtEachStepTakesNothingAndKeepsTheFolder)
{
    ASSERT_EQ(run(3), 1);
    ASSERT_EQ(foldersWithFile(), QStringList{QStringLiteral("02")});
    const Stamps before = stamps();
    const char* const steps[] = {"中継サーバー情報確認", "中継サーバーからデータ受信", "受信データ暗号解読",
                                 "受信データ圧縮解凍", "受信データ復元・照合"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        messages.shown.clear();
        requestsBefore = stub.Requests().size();
        SeenBox seen;
        watchImportWindow(seen);
        messages.answer(mrYes);
        auto form = MakeForm(10);
        const CancelAtStep cancel(*form, QString::fromUtf8(step), true);
        form->Run(1);
        EXPECT_TRUE(cancel.Pressed());
        EXPECT_EQ(messages.texts().constLast(), msgReceiveCancelled) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(messages.texts().contains(msgNotFinished));
        EXPECT_EQ(seen.textKind, -1);
        EXPECT_EQ(DeletedFolders(), QStringList());
        EXPECT_EQ(foldersWithFile(), QStringList{QStringLiteral("02")});
        EXPECT_EQ(stamps(), before) << describe(stamps());
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(workFolders().isEmpty());
        messages.onDialog = nullptr;
    }
}

TEST_F(CashBookReceiveTest, AnErrorFromTheImportWindowIsReportedAndKeepsTheFolder)
{
    ASSERT_EQ(run(9), 1);
    const Stamps sent = stamps();
    messages.shown.clear();
    requestsBefore = stub.Requests().size();
    messages.onDialog = [](QObject*) -> int { throw std::runtime_error("the window broke"); };
    messages.answer(mrYes);

    EXPECT_EQ(MakeForm(4)->Run(1), -1);
    ASSERT_TRUE(d->IBDatabaseDAT.Connected()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.texts(), (QStringList{msgReceiveAsk, QStringLiteral("現金出納帳の取り込み"), // the window
                                             QStringLiteral("　\r\n出納帳データローダーエラー\r\n "), msgNotFinished}));
    EXPECT_TRUE(DeletedFolders().isEmpty());
    EXPECT_EQ(foldersWithFile(), QStringList{QStringLiteral("01")});
    EXPECT_EQ(stamps(), sent) << describe(stamps());
    EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(workFolders().isEmpty());
}

} // namespace
