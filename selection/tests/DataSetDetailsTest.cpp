// The details dialog of a data set, reached from the data-selection module's 情報, and the
// list refresh behind 更新, on the fixture catalogue.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DataSetGate.h"
#include "core/MessageHook.h"
#include "core/TAppInfoRec.h"
#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"
#include "platform/grid/TPerfectGrid.h"
#include "core/TBackupRestoreThread.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/TMessageBox2.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DaemonGroup.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

ino_t inode(const QString& file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DataSetDetailsTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        AppInfo().DataFile = QStringLiteral("qxacc.fdb");
        AppInfo().AppTitle = QStringLiteral("アンブレル");
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        sd.USER = Fixture::User();
        sd.OPNO = 100000010;
        sd.LOGINCODE = 10;
        sd.JOBLEVEL = 1;
        dataFolder = folder.DataSetFolder(1);
        row.REC = 1;
        row.SHOUGOU = QStringLiteral("株式会社髙橋商店");
        row.PASNAME = dataFolder;
    }
    // The information file written from the database with a status held by an operator.
    void writeInfo(int status, int holderOpNo)
    {
        TDataInfomation info;
        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadDataBaseInfo(dataFolder, rec));
        rec.STATUS = quint8(status);
        rec.OPCODE = holderOpNo;
        rec.OPERATOR = QStringLiteral("他の人");
        info.WriteIniFile(dataFolder, QString(), rec);
    }
    void setUp(TDataSyosaiInfoBox& box)
    {
        box.ListRow = &row;
        box.DataFolder = dataFolder;
        box.ListName = QStringLiteral("テスト法人データ");
        box.Setup(1);
    }
    // The box opened on the row, F7 pressed and its confirmation answered with OK.
    void clickRebuild(TDataSyosaiInfoBox& box)
    {
        setUp(box);
        box.open();
        messages.answer(mrOk);
        child<QPushButton>(box, "F7")->click();
    }
    // The same from the shared-server list: the row is an area of the shared root.
    void clickSharedRebuild(TDataSyosaiInfoBox& box)
    {
        box.ServerMode = 1;
        box.SharedArea = dataFolder;
        clickRebuild(box);
    }
    // Whether the area is free again: no hold recorded, its database online (it can be shut down).
    void expectAreaFree()
    {
        TDataSentakuListCtl list;
        list.FServerList = 1;
        SharedAreaGate again(list, dataFolder);
        EXPECT_EQ(again.Take(), DataSetGate::Refusal::None) << again.Reason().toStdString();
    }
    // The company name the data set's database holds now (it can be attached).
    void expectCompanyName(const QString& name)
    {
        TDataInfomationRec rec;
        ASSERT_TRUE(TDataInfomation().ReadDataBaseInfo(dataFolder, rec));
        EXPECT_EQ(rec.SHOUGOU, name);
    }
    // Every file of the data folder but the database, by name and contents.
    QStringList filesBesideTheDatabase() const
    {
        QStringList files = FolderHashes(dataFolder);
        files.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("qxacc.fdb ")); });
        return files;
    }
    template <typename T>
    static T* child(QWidget& w, const char* name) { return w.findChild<T*>(QLatin1String(name)); }
    static QString text(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }
    static bool shown(QWidget& w, const char* name) { return !child<QWidget>(w, name)->isHidden(); }

    QString dataFolder;
    TDataListRec row;
};

TEST_F(DataSetDetailsTest, StateDecidesOkClearBoxAndRebuild)
{
    struct Case { const char* name; int status; int holder; int jobLevel; bool ok, clear; QString state; };
    const Case cases[] = {
        {"free data set", 1, 0, 1, true, false, QStringLiteral("－")},
        {"in use, held by another ordinary operator", 2, 100000020, 1, true, false, QStringLiteral("使用中")},
        {"in use, held by this operator", 2, 100000010, 1, true, true, QStringLiteral("使用中")},
        {"in use, another's, cleared by an administrator", 2, 100000020, 9, true, true, QStringLiteral("使用中")},
        {"data lock of another: read-only, nothing to save", 3, 100000020, 1, false, false,
         QStringLiteral("データロック中")},
        {"damaged: no OK, no clear box", 10, 100000010, 9, false, false, QStringLiteral("破損")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDef().JOBLEVEL = c.jobLevel;
        writeInfo(c.status, c.holder);
        TDataSyosaiInfoBox box;
        setUp(box);
        EXPECT_EQ(text(box, "lblStatus"), c.state);
        EXPECT_EQ(shown(box, "btnOK"), c.ok);
        EXPECT_EQ(shown(box, "cboxStatusClear"), c.clear);
        EXPECT_EQ(child<QPushButton>(box, "F7")->text(), QStringLiteral("F7:再構築")); // a local row of its own
    }
}

TEST_F(DataSetDetailsTest, LabelsShowTheDataSetAndHideWhatALockKeepsBack)
{
    writeInfo(1, 0);
    TDataSyosaiInfoBox box;
    setUp(box);
    EXPECT_EQ(text(box, "lblCode"), QStringLiteral("D0001"));
    EXPECT_EQ(text(box, "lblDataKbn"), QStringLiteral("法人"));
    EXPECT_EQ(text(box, "lblName"), QStringLiteral("株式会社髙橋商店"));
    EXPECT_EQ(text(box, "lblNendo"), QStringLiteral("2019期"));
    EXPECT_EQ(text(box, "lblTanto"), QStringLiteral("設定なし"));
    EXPECT_EQ(text(box, "lblBumonKanri"), QStringLiteral("設定なし"));
    EXPECT_EQ(text(box, "lblSiwakeKensu"), QStringLiteral("0件"));
    EXPECT_FALSE(child<TxEdit>(box, "txtListName")->isReadOnly());

    writeInfo(3, 100000020); // a data lock: read-only, the kept-back items as "-"
    setUp(box);
    EXPECT_EQ(text(box, "lblKana"), QStringLiteral("-"));
    EXPECT_EQ(text(box, "lblBumonKanri"), QStringLiteral("-"));
    EXPECT_EQ(text(box, "lblSitenKanri"), QStringLiteral("-"));
    EXPECT_EQ(text(box, "lblSiwakeKensu"), QStringLiteral("-件"));
    EXPECT_TRUE(child<TxEdit>(box, "txtListName")->isReadOnly());

    QFile::remove(dataFolder + QStringLiteral("/qxacc.fdb")); // no database: nothing to save
    setUp(box);
    EXPECT_FALSE(shown(box, "btnOK"));
    EXPECT_EQ(text(box, "lblName"), QStringLiteral("設定なし"));
}

TEST_F(DataSetDetailsTest, DataKindTexts)
{
    struct Case { int dataType, codeType; const char* text; };
    const Case cases[] = {{1, 1, "法人"}, {2, 1, "個人(一般)"}, {2, 2, "個人(不動産)"}, {3, 1, "医療法人"},
                          {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"}, {1, 2, "設定なし"}, {0, 0, "設定なし"}};
    for (const Case& c : cases)
        EXPECT_EQ(TDataSyosaiInfoBox::DataKindText(c.dataType, c.codeType), QString::fromUtf8(c.text))
            << c.dataType << "," << c.codeType;
}

TEST_F(DataSetDetailsTest, EmptyNameAsksForTheCompanyNameAndStaysOpen)
{
    writeInfo(1, 0);
    TDataSyosaiInfoBox box;
    setUp(box);
    box.open();
    auto* name = child<TxEdit>(box, "txtListName");
    name->setText(QStringLiteral("　 "));
    messages.answer(mrOk); // take the company name
    child<TxPlButton>(box, "btnOK")->Click();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(messages.contains(QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？")));
    EXPECT_EQ(name->text(), QStringLiteral("株式会社髙橋商店"));
    child<TxPlButton>(box, "btnOK")->Click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), 1);
    EXPECT_EQ(box.ListName, QStringLiteral("株式会社髙橋商店"));
}

// The module offers the details on a catalogue row; OK writes the name and the update lock
// to the data set, its information file and the catalogue.
TEST_F(DataSetDetailsTest, DetailsFromTheModuleWriteNameAndUpdateLock)
{
    writeInfo(1, 0);
    TDataSentakuBox module;
    module.SetParams({QStringLiteral("SyoriType=0")});
    module.ListLoad();
    module.GridFill(-1);
    auto* grid = module.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    grid->SetCurrentCell(0, 0);
    ASSERT_EQ(grid->Cell(0, TDataSentakuBox::colNo), QStringLiteral("1"));
    messages.onDialog = [&](QObject* dialog) {
        auto* box = qobject_cast<TDataSyosaiInfoBox*>(dialog);
        if (!box)
            return int(mrOk);
        box->open();
        child<TxEdit>(*box, "txtListName")->setText(QStringLiteral("新しい表示名"));
        child<QCheckBox>(*box, "cboxDataUpdateLock")->setChecked(true);
        child<TxPlButton>(*box, "btnOK")->Click();
        return box->result();
    };
    module.findChild<QPushButton*>(QStringLiteral("btnDataInfo"))->click();

    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("新しい表示名"));
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATE_LOCK FROM DATALIST WHERE REC=1")), QStringLiteral("1"));
    EXPECT_EQ(grid->Cell(0, TDataSentakuBox::colName), QStringLiteral("新しい表示名"));
    TDataInfomationRec fromFile, fromDatabase;
    TDataInfomation info;
    info.ReadDataInfo(dataFolder, fromFile);
    EXPECT_EQ(fromFile.DATALISTNAME, QStringLiteral("新しい表示名"));
    EXPECT_EQ(fromFile.UPDATE_LOCK, 1);
    ASSERT_TRUE(info.ReadDataBaseInfo(dataFolder, fromDatabase));
    EXPECT_EQ(fromDatabase.DATALISTNAME, QStringLiteral("新しい表示名"));
}

TEST_F(DataSetDetailsTest, ClearingALockHeldByAnotherIsRefusedToAnOrdinaryOperator)
{
    writeInfo(2, 100000020);
    TDataSyosaiInfoBox box;
    setUp(box);
    EXPECT_FALSE(box.IsClearVisible());
    box.open();
    child<QCheckBox>(box, "cboxStatusClear")->setChecked(true); // hidden, but ticked all the same
    child<TxPlButton>(box, "btnOK")->Click();
    EXPECT_EQ(box.ClearStatus, 0);
}

// A database deleted outside the program: the refresh frees its row in the catalogue and
// the grid and removes the information file it left behind.
TEST_F(DataSetDetailsTest, RefreshFreesTheRowOfAVanishedDatabase)
{
    writeInfo(1, 0);
    const QString iniFile = dataFolder + QStringLiteral("/qxacc.ini");
    ASSERT_TRUE(QFile::exists(iniFile));
    TDataSentakuBox module;
    module.SetParams({QStringLiteral("SyoriType=0")});
    module.ListLoad();
    module.GridFill(-1);
    auto* grid = module.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    ASSERT_EQ(grid->Cell(0, TDataSentakuBox::colName), QStringLiteral("テスト法人データ"));
    ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("/qxacc.fdb")));

    messages.answer(mrYes);
    module.findChild<QPushButton*>(QStringLiteral("btnListUpdate"))->click();

    EXPECT_TRUE(messages.contains(QStringLiteral("データリストの更新をおこないます。\rよろしいですか？")));
    EXPECT_FALSE(QFile::exists(iniFile));
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=1")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=1")).trimmed(), dataFolder);
    EXPECT_EQ(grid->Cell(0, TDataSentakuBox::colName), QString());
}

// A free row whose folder is a link leading out of the data root to a folder that holds a
// data set: the refresh says so, writes no information file there and leaves the row free;
// the other rows are refreshed as ever.
TEST_F(DataSetDetailsTest, RefreshWritesNothingThroughALinkOutOfTheDataRoot)
{
    QTemporaryDir outside; // beside the data root, not in it
    ASSERT_TRUE(QFile::copy(dataFolder + QStringLiteral("/qxacc.fdb"), outside.filePath(QStringLiteral("qxacc.fdb"))));
    const QString rowFolder = folder.SysDir() + QStringLiteral("/0002");
    QDir(rowFolder).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), rowFolder));
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=2"), {{"P", rowFolder}});
    TDataSentakuBox module;
    module.SetParams({QStringLiteral("SyoriType=0")});
    module.ListLoad();
    module.GridFill(-1);

    messages.answer(mrYes);
    module.findChild<QPushButton*>(QStringLiteral("btnListUpdate"))->click();

    EXPECT_TRUE(messages.contains(
        QStringLiteral("データフォルダ「%1」はデータの保存場所の外にあるため、更新しません。").arg(rowFolder)));
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("qxacc.ini"))));
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=2")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("テスト法人データ"));
    EXPECT_TRUE(QFile::exists(dataFolder + QStringLiteral("/qxacc.ini")));
}

TEST_F(DataSetDetailsTest, RefreshDeclinedChangesNothing)
{
    TDataSentakuBox module;
    module.SetParams({QStringLiteral("SyoriType=0")});
    module.ListLoad();
    module.GridFill(-1);
    ASSERT_TRUE(QFile::remove(dataFolder + QStringLiteral("/qxacc.fdb")));
    messages.answer(mrNo);
    module.findChild<QPushButton*>(QStringLiteral("btnListUpdate"))->click();
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")), QStringLiteral("テスト法人データ"));
}

// F7 rebuilds the database by a backup and a restore in place; the safety copy goes once
// the rebuild has succeeded.
TEST_F(DataSetDetailsTest, RebuildBacksUpAndRestoresInPlace)
{
    writeInfo(1, 0);
    TDataSyosaiInfoBox box;
    clickRebuild(box);
    EXPECT_TRUE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
    EXPECT_TRUE(messages.contains(QStringLiteral("データの再構築は適正に行われました。")));
    EXPECT_EQ(box.Rebuilt, 1);
    EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("/qxacc.fd_")));
    TDataInfomationRec rec;
    EXPECT_TRUE(TDataInfomation().ReadDataBaseInfo(dataFolder, rec));
    EXPECT_EQ(rec.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
}

// A shared area's rebuild restores into a copy in its work folder and writes it over the live
// database, which the area's hold keeps shut down for the whole rebuild and gives back online.
TEST_F(DataSetDetailsTest, ASharedAreasRebuildReplacesTheLiveDatabaseUnderTheAreasHold)
{
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    const ino_t before = inode(database);
    TDataSyosaiInfoBox box;
    clickSharedRebuild(box);
    EXPECT_TRUE(messages.contains(QStringLiteral("データの再構築は適正に行われました。")));
    EXPECT_EQ(box.Rebuilt, 1);
    EXPECT_NE(inode(database), before);
    expectCompanyName(QStringLiteral("株式会社髙橋商店"));
    expectAreaFree();
}

// A program that attaches to a shared area's live database after the rebuild's first look (here
// while its question is on the screen) makes the area's hold refuse it, with the reason and the
// way out, before anything changes: the other program's work stays in the same file.
TEST_F(DataSetDetailsTest, ASharedAreasRebuildIsRefusedWhenAProgramAttachesBeforeTheHold)
{
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    const ino_t before = inode(database);
    const QStringList beside = filesBesideTheDatabase();
    std::optional<AttachmentHolder> other;
    messages.onShown = [&](const TMessage& m) {
        if (!other && m.text.contains(QStringLiteral("データの再構築を行いますか？")))
            other.emplace(database, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='OTHER PROGRAM' WHERE REC=1;"));
    };
    TDataSyosaiInfoBox box;
    clickSharedRebuild(box);
    messages.onShown = nullptr;
    ASSERT_TRUE(other && other->Holding()) << (other ? other->Output().toStdString() : std::string());
    EXPECT_TRUE(messages.contains(QStringLiteral("現在、他のユーザーがデータに接続中です。")));
    EXPECT_TRUE(messages.contains(QStringLiteral("接続しているプログラムを終了してから、もう一度実行してください。")));
    EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築は適正に行われました。")));
    EXPECT_EQ(box.Rebuilt, 0);
    EXPECT_EQ(inode(database), before);
    EXPECT_EQ(filesBesideTheDatabase(), beside);
    other->Kill();
    expectCompanyName(QStringLiteral("OTHER PROGRAM"));
    expectAreaFree();
}

// A shared area is written by the office's accounts of several computers: its rebuild follows
// the shared list's folder rule, so an area of the office's group (setgid 2775), another office
// account's included, is rebuilt, while one everyone may write, or a link in the area's place, is
// refused before the question with why and the way out. An area another computer took out while
// the question was on the screen is refused under the area's hold. Each refusal leaves the
// database as it was and the area free.
TEST_F(DataSetDetailsTest, ASharedAreasRebuildFollowsTheSharedListsRule)
{
    writeInfo(1, 0);
    TSystemDef& sd = SystemDef();
    const QString tempBefore = sd.TEMPDIR;
    sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
    const QByteArray path = QFile::encodeName(dataFolder);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    const QString link = folder.Root() + QStringLiteral("/area-link");
    ASSERT_TRUE(QFile::link(dataFolder, link));
    const passwd* daemon = ::getpwnam("daemon");
    const bool mayGive = DaemonGroup() && daemon; // only root may give a folder to another account
    const uid_t otherAccount = daemon ? daemon->pw_uid : ::geteuid();
    struct Case { const char* name; mode_t mode; bool otherAccounts, throughLink, takenOutMeanwhile; const char* told; };
    const Case cases[] = {
        {"the office's group may write it", 02775, false, false, false, "データの再構築は適正に行われました。"},
        {"another office account's, of this account's group", 02775, true, false, false,
         "データの再構築は適正に行われました。"},
        {"everyone may write it", 0777, false, false, false, "他の利用者が書き込めます"},
        {"a link in the area's place", 02775, false, true, false, "リンクまたはファイルです"},
        {"taken out by another computer meanwhile", 02775, false, false, true,
         "共有データは他のコンピュータで取得されているため、再構築は行えません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherAccounts && !mayGive)
            continue;
        messages.shown.clear();
        ASSERT_EQ(::chown(path.constData(), c.otherAccounts ? otherAccount : ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        const ino_t before = inode(database);
        const QStringList files = TreeHashes({dataFolder});
        messages.onShown = [&](const TMessage& m) {
            if (c.takenOutMeanwhile && m.text.contains(QStringLiteral("データの再構築を行いますか？")))
                TDataInfomation().WriteShareStatus(dataFolder, 2);
        };
        TDataSyosaiInfoBox box;
        box.ServerMode = 1;
        box.SharedArea = c.throughLink ? link : dataFolder;
        box.ListRow = &row;
        box.DataFolder = box.SharedArea;
        box.ListName = QStringLiteral("テスト法人データ");
        box.Setup(1);
        box.open();
        messages.answer(mrOk);
        child<QPushButton>(box, "F7")->click();
        messages.onShown = nullptr;
        const QString told = messages.texts().join(u'|');
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        const bool rebuilt = c.mode == 02775 && !c.throughLink && !c.takenOutMeanwhile;
        EXPECT_EQ(box.Rebuilt, rebuilt ? 1 : 0);
        if (rebuilt) {
            EXPECT_EQ(messages.texts().size(), 2) << told.toStdString(); // the question and the outcome, no error
        } else {
            EXPECT_EQ(inode(database), before);
        }
        if (!rebuilt && !c.takenOutMeanwhile) {
            EXPECT_EQ(TreeHashes({dataFolder}), files);
        }
        TDataInfomation().WriteShareStatus(dataFolder, 1);
        expectAreaFree();
        expectCompanyName(QStringLiteral("株式会社髙橋商店"));
    }
    ASSERT_EQ(::chown(path.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(path.constData(), 0700), 0);
    sd.TEMPDIR = tempBefore;
}

// The engine that holds a shared area's database may refuse the area's hold although it told who
// was attached (an account it does not let shut the database down, a server on the area's host
// that went away): the rebuild stops there with the engine's words, the database the same file
// and every file beside it as it was, the database online and the hold's record gone.
TEST_F(DataSetDetailsTest, ASharedAreasRebuildStopsBeforeAnyChangeWhenTheEngineRefusesTheHold)
{
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    const ino_t before = inode(database);
    const QStringList beside = filesBesideTheDatabase();
    messages.onShown = [](const TMessage& m) {
        if (m.text.contains(QStringLiteral("データの再構築を行いますか？")))
            SystemDef().USER = QStringLiteral("KEIRI"); // neither the database's owner nor its administrator
    };
    TDataSyosaiInfoBox box;
    clickSharedRebuild(box);
    messages.onShown = nullptr;
    SystemDef().USER = Fixture::User();
    const QString told = messages.texts().join(u'|');
    EXPECT_TRUE(told.contains(QStringLiteral("データの再構築を中止しました。データは元のままです。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(dataFolder)) << told.toStdString();
    EXPECT_EQ(box.Rebuilt, 0);
    EXPECT_EQ(inode(database), before);
    EXPECT_EQ(filesBesideTheDatabase(), beside);
    expectAreaFree();
    expectCompanyName(QStringLiteral("株式会社髙橋商店"));
}

// A rebuild that fails after its restore replaced the database (the restored set refuses to clear
// its process history) puts its safety copy back only under a hold of its own: with nobody attached
// the database is the safety copy again and no copy is recorded as kept; a program that attached to
// the restored database meanwhile refuses the hold, keeps its file and work, and the safety copy
// stays, is named, and is recorded as kept, so that the clean-up after a later cut run on the row
// spares it. When that record cannot be written (a full disk) the operator is told to move the
// copy away now.
TEST_F(DataSetDetailsTest, AFailedRebuildPutsItsSafetyCopyBackOnlyUnderAHold)
{
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    const QString safetyCopy = dataFolder + QStringLiteral("/qxacc.fd_");
    {
        AttachmentHolder spoiler(database, QStringLiteral("CREATE EXCEPTION HISTORY_KEPT 'kept';\n"
                                                          "INSERT INTO OPINF(OPCODE) VALUES(1);\n"
                                                          "SET TERM ^ ;\n"
                                                          "CREATE TRIGGER OPINF_KEPT FOR OPINF BEFORE DELETE AS\n"
                                                          "BEGIN EXCEPTION HISTORY_KEPT; END^\n"
                                                          "SET TERM ; ^\n"));
        ASSERT_TRUE(spoiler.Holding()) << spoiler.Output().toStdString();
    }
    const QString unrecorded = QStringLiteral("このファイルを残したことを記録できなかったため");
    struct Case { const char* name; bool attachAtFailure; bool recordFails; };
    // The last leaves the data set's status unwritable too: it goes last.
    const Case cases[] = {{"nobody attached", false, false},
                          {"a program attached to the restored database", true, false},
                          {"a program attached, the information file's disk full", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        QFile::remove(safetyCopy);
        if (c.recordFails) { // every write of the information file from the restore's shutdown on
            qputenv("QX_FAULT_ENOSPC", QFile::encodeName(TDataInfomation::IniFileName(dataFolder)));
            qputenv("QX_FAULT_ENOSPC_FROM", "restore-shut-down");
        }
        std::optional<AttachmentHolder> other;
        QByteArray copied;
        messages.onShown = [&](const TMessage& m) {
            if (!m.text.contains(QStringLiteral("データベースのリストアに失敗しました。")))
                return;
            copied = contents(safetyCopy);
            if (c.attachAtFailure)
                other.emplace(database, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='OTHER PROGRAM' WHERE REC=1;"));
        };
        TDataSyosaiInfoBox box;
        clickRebuild(box);
        messages.onShown = nullptr;
        qunsetenv("QX_FAULT_ENOSPC");
        qunsetenv("QX_FAULT_ENOSPC_FROM");
        EXPECT_EQ(box.Rebuilt, 0);
        ASSERT_FALSE(copied.isEmpty()) << "the restore did not fail after its replace";
        if (!c.attachAtFailure) {
            EXPECT_EQ(contents(database), copied);
            EXPECT_FALSE(QFile::exists(safetyCopy));
            EXPECT_EQ(TDataInfomation::KeptRebuildCopy(dataFolder), TDataInfomation::KeptCopy::No);
            expectCompanyName(QStringLiteral("株式会社髙橋商店"));
            continue;
        }
        ASSERT_TRUE(other && other->Holding()) << (other ? other->Output().toStdString() : std::string());
        const QString told = messages.texts().join(u'|');
        EXPECT_TRUE(told.contains(QStringLiteral("再構築前のデータに戻せませんでした。"))) << told.toStdString();
        EXPECT_EQ(told.contains(unrecorded), c.recordFails) << told.toStdString();
        EXPECT_EQ(contents(safetyCopy), copied);
        EXPECT_EQ(TDataInfomation::KeptRebuildCopy(dataFolder),
                  c.recordFails ? TDataInfomation::KeptCopy::No : TDataInfomation::KeptCopy::Yes);
        other->Kill();
        expectCompanyName(QStringLiteral("OTHER PROGRAM"));
        if (!c.recordFails) { // the clean-up of a gone run on the row leaves the kept copy as it is
            d->RemoveCutRestoreWork(database);
            EXPECT_EQ(contents(safetyCopy), copied);
        }
    }
}

// A safety copy that a failed rebuild kept is the data set as it was before that rebuild, named
// to the operator: a later rebuild of the row (a damaged set's, say, whose restore may lose
// records) would write over it. It is refused before its question, naming the copy and the way out.
// Once the operator has moved the copy away the rebuild goes ahead, the moved copy as it was, and
// the kept copy's record goes with the rebuild's start.
TEST_F(DataSetDetailsTest, ARebuildNeverWritesOverTheSafetyCopyAFailedOneKept)
{
    writeInfo(1, 0);
    const QString kept = dataFolder + QStringLiteral("/qxacc.fd_");
    ASSERT_TRUE(QFile::copy(dataFolder + QStringLiteral("/qxacc.fdb"), kept));
    ASSERT_TRUE(TDataInfomation::RecordKeptRebuildCopy(dataFolder, true));
    const QByteArray before = contents(kept);
    {
        TDataSyosaiInfoBox box;
        clickRebuild(box);
        const QString told = messages.texts().join(u'|');
        EXPECT_TRUE(told.contains(QStringLiteral("再構築前のデータが次のファイルに残っているため、データの再構築は行えません。"))) << told.toStdString();
        EXPECT_TRUE(told.contains(kept)) << told.toStdString();
        EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
        EXPECT_EQ(box.Rebuilt, 0);
        EXPECT_EQ(contents(kept), before);
        EXPECT_EQ(TDataInfomation::KeptRebuildCopy(dataFolder), TDataInfomation::KeptCopy::Yes);
    }
    const QString moved = folder.Root() + QStringLiteral("/before-the-rebuild.fdb");
    ASSERT_TRUE(QFile::rename(kept, moved));
    messages.shown.clear();
    TDataSyosaiInfoBox box;
    clickRebuild(box);
    EXPECT_TRUE(messages.contains(QStringLiteral("データの再構築は適正に行われました。"))) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(box.Rebuilt, 1);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(contents(moved), before);
    EXPECT_EQ(TDataInfomation::KeptRebuildCopy(dataFolder), TDataInfomation::KeptCopy::No);
}

// The rebuild writes the whole database into its safety copy: a file another account planted
// open to all under the copy's name is never filled (the copy takes its own, owner-only file and
// goes once the rebuild has ended); in a folder another account's group may write the rebuild is
// refused before it asks, every file as it was.
TEST_F(DataSetDetailsTest, TheRebuildsCopyNeverFillsAPlantedFileAndAFolderOthersMayWriteIsRefused)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the daemon account to plant another account's file";
    writeInfo(1, 0);
    const QString copy = dataFolder + QStringLiteral("/qxacc.fd_");
    {
        QFile planted(copy);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
    }
    ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), 1, *daemon), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0666), 0);
    QFile planted(copy); // what the other account keeps open of it
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    {
        TDataSyosaiInfoBox box;
        clickRebuild(box);
        EXPECT_TRUE(messages.contains(QStringLiteral("データの再構築は適正に行われました。")));
    }
    EXPECT_EQ(planted.readAll(), QByteArray("planted"));
    EXPECT_FALSE(QFile::exists(copy));

    const QByteArray path = QFile::encodeName(dataFolder);
    ASSERT_EQ(::chown(path.constData(), ::geteuid(), *daemon), 0);
    ASSERT_EQ(::chmod(path.constData(), 02775), 0);
    const QStringList before = TreeHashes({dataFolder});
    messages.shown.clear();
    {
        TDataSyosaiInfoBox box;
        clickRebuild(box);
    }
    EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
    EXPECT_TRUE(messages.texts().join(u'|').contains(QStringLiteral("グループ「daemon」の書き込み権限")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(TreeHashes({dataFolder}), before);
    ASSERT_EQ(::chmod(path.constData(), 0700), 0);
}

// The details of a row whose folder is real but whose database's name stands for another
// data set's database: F7 is refused before its question, and the other data set keeps its
// bytes and stays open (a rebuild would have restored over it and shut it down).
TEST_F(DataSetDetailsTest, RebuildIsRefusedWhenTheDatabaseIsAnotherDataSets)
{
    writeInfo(1, 0);
    const QString other = dataFolder + QStringLiteral("/qxacc.fdb");
    const QString rowFolder = folder.SysDir() + QStringLiteral("/0002");
    struct Case { const char* name; bool hard; };
    const Case cases[] = {{"a symbolic link", false}, {"a second name (hard link)", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(rowFolder).removeRecursively();
        QDir().mkpath(rowFolder);
        const QString planted = rowFolder + QStringLiteral("/qxacc.fdb");
        ASSERT_TRUE(c.hard ? ::link(QFile::encodeName(other).constData(), QFile::encodeName(planted).constData()) == 0
                           : QFile::link(other, planted));
        QFile::copy(TDataInfomation::IniFileName(dataFolder), TDataInfomation::IniFileName(rowFolder));
        messages.shown.clear();
        TDataSyosaiInfoBox box;
        box.ListRow = &row;
        box.DataFolder = rowFolder;
        box.ListName = QStringLiteral("テスト法人データ");
        box.Setup(1);
        box.open();
        const QByteArray before = contents(other);
        const ino_t inodeBefore = inode(other);
        messages.answer(mrOk); // would agree to the rebuild, were it asked
        child<QPushButton>(box, "F7")->click();
        EXPECT_TRUE(messages.contains(QStringLiteral("データベースファイルがデータフォルダ内の通常のファイルではありません。")));
        EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
        EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築は適正に行われました。")));
        EXPECT_EQ(box.Rebuilt, 0);
        box.close();
        EXPECT_EQ(contents(other), before);
        EXPECT_EQ(inode(other), inodeBefore);
        TDataInfomationRec rec;
        EXPECT_TRUE(TDataInfomation().ReadDataBaseInfo(dataFolder, rec)); // still opens
        EXPECT_EQ(rec.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    }
}

// Another program attached to the data set, with a change it has committed: F7 is refused
// in the stand-alone mode as well, before its question; the database stays the very file
// that program works on, its change kept, and no safety copy is made or put back.
TEST_F(DataSetDetailsTest, RebuildIsRefusedWhileAnotherProgramHoldsTheDataSet)
{
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    AttachmentHolder other(database, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='OTHER PROGRAM' WHERE REC=1;"));
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    const ino_t before = inode(database);
    TDataSyosaiInfoBox box;
    setUp(box);
    box.open();
    messages.answer(mrOk); // would agree to the rebuild, were it asked
    child<QPushButton>(box, "F7")->click();
    EXPECT_TRUE(messages.contains(QStringLiteral("現在、他のユーザーがデータに接続中です。")));
    EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
    EXPECT_EQ(box.Rebuilt, 0);
    EXPECT_EQ(inode(database), before);
    EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("/qxacc.fd_")));
    other.Kill();
    TDataInfomationRec rec;
    ASSERT_TRUE(TDataInfomation().ReadDataBaseInfo(dataFolder, rec));
    EXPECT_EQ(rec.SHOUGOU, QStringLiteral("OTHER PROGRAM"));
}

// When the database cannot tell who is attached, F7 is refused as well, before its question
// and with the reason; the database file stays in place with its data (the probe's own
// attachment touches only the header's counters) and no safety copy is made.
TEST_F(DataSetDetailsTest, RebuildIsRefusedWhenTheAttachmentsCannotBeTold)
{
    struct Case { const char* name; QString user; bool spoil; };
    const Case cases[] = {
        {"an account neither owner nor administrator", QStringLiteral("KEIRI"), false},
        {"a database file that cannot be attached", Fixture::User(), true},
    };
    writeInfo(1, 0);
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        TDataSyosaiInfoBox box;
        setUp(box);
        box.open();
        if (c.spoil) {
            QFile file(database);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(QByteArray(32768, 'x')), 32768);
        }
        const QByteArray spoilt = c.spoil ? contents(database) : QByteArray();
        const ino_t node = inode(database);
        SystemDef().USER = c.user;
        messages.answer(mrOk); // would agree to the rebuild, were it asked
        child<QPushButton>(box, "F7")->click();
        SystemDef().USER = Fixture::User();
        EXPECT_TRUE(messages.contains(QStringLiteral("データベースの使用情報の取得に失敗しました。")));
        EXPECT_TRUE(messages.contains(QStringLiteral("データの使用状況を確認できないため、データの再構築は行えません。")));
        EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
        EXPECT_EQ(box.Rebuilt, 0);
        EXPECT_EQ(inode(database), node);
        EXPECT_FALSE(QFile::exists(dataFolder + QStringLiteral("/qxacc.fd_")));
        if (c.spoil) {
            EXPECT_EQ(contents(database), spoilt);
        } else {
            TDataInfomationRec rec;
            ASSERT_TRUE(TDataInfomation().ReadDataBaseInfo(dataFolder, rec));
            EXPECT_EQ(rec.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
        }
    }
}

TEST_F(DataSetDetailsTest, RebuildIsRefusedWhileTheDataSetIsMarkedInUse)
{
    struct Case { int status; const char* refusal; };
    const Case cases[] = {{2, "このデータは使用中のため再構築は行えません。"},
                          {7, "このデータは貼り付け中のため再構築は行えません。"}};
    const QString database = dataFolder + QStringLiteral("/qxacc.fdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        writeInfo(c.status, 100000020);
        const ino_t before = inode(database);
        messages.shown.clear();
        TDataSyosaiInfoBox box;
        setUp(box);
        box.open();
        messages.answer(mrOk);
        child<QPushButton>(box, "F7")->click();
        EXPECT_TRUE(messages.contains(QString::fromUtf8(c.refusal)));
        EXPECT_FALSE(messages.contains(QStringLiteral("データの再構築を行いますか？")));
        EXPECT_EQ(box.Rebuilt, 0);
        EXPECT_EQ(inode(database), before);
    }
}

} // namespace
