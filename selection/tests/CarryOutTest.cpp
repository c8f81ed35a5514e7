// Carrying a data set out of the server catalogue and back: the choice dialog, the local
// side (this module in processing type 5) restoring or saving the carried backup, and the
// switch of the environment to the local catalogue and back around it.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "core/Hooks.h"
#include "platform/db/FbQuery.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "selection/TWhichDataSetBox.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

class CarryOutTest : public SelectionCatalogueTest
{
protected:
    // The office's catalogue is reached in client-server mode: in a folder the server's file
    // routines reach.
    static void SetUpTestSuite() { FixturesIntoFileOpsRoot(); }
    static void TearDownTestSuite() { FixturesBackFromFileOpsRoot(); }
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        sd.WINTEMPDIR = folder.Root() + QStringLiteral("/wintemp");
        QDir().mkpath(sd.TEMPDIR);
        QDir().mkpath(sd.WINTEMPDIR);
    }
    void TearDown() override
    {
        StartModuleHook = nullptr;
        ConnectMode = cmStandAlone;
        SelectionCatalogueTest::TearDown();
    }
    static void selectRec(TDataSentakuBox& module, int rec) { selectRow(module, rec); }
    // The local side as the carry-out starts it, choosing the row of rec with F12.
    int runLocalSide(const QString& syori, int rec)
    {
        auto local = openModule({QStringLiteral("SyoriType=5"), QStringLiteral("OnlySA_Syori=") + syori,
                                 QStringLiteral("OnlySA_BackupPath=") + SystemDef().WINTEMPDIR});
        selectRec(*local, rec);
        local->F12Click();
        return local->result();
    }
    QString backup() const { return SystemDef().WINTEMPDIR + QStringLiteral("/qxacc.fbk"); }
};

TEST_F(CarryOutTest, ChoiceDialogOffersWhatTheRowAllows)
{
    struct Case { const char* name; int choice, noCarryOut; bool carryOutEnabled; bool carryOutChecked; int answer; };
    const Case cases[] = {
        {"a row at home offers both, carry-out first", 0, 0, true, true, 0},
        {"a row already out offers only bring-back", 0, 1, false, false, 1},
        {"the caller's bring-back choice stays", 1, 0, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWhichDataSetBox box;
        box.FChoice = c.choice;
        box.FNoCarryOut = c.noCarryOut;
        box.Setup(1);
        auto* carryOut = box.findChild<QRadioButton*>(QStringLiteral("btnMochidashi"));
        auto* bringBack = box.findChild<QRadioButton*>(QStringLiteral("btnMochikaeri"));
        EXPECT_EQ(carryOut->isEnabled(), c.carryOutEnabled);
        EXPECT_EQ(carryOut->isChecked(), c.carryOutChecked);
        EXPECT_EQ(bringBack->isChecked(), !c.carryOutChecked);
        box.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        EXPECT_EQ(box.result(), 1);
        EXPECT_EQ(box.FChoice, c.answer);
    }
    TWhichDataSetBox box;
    box.FChoice = 1;
    box.Setup(1);
    box.findChild<QRadioButton*>(QStringLiteral("btnMochidashi"))->setChecked(true);
    box.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    EXPECT_EQ(box.result(), 2);
    EXPECT_EQ(box.FChoice, 1); // cancel leaves the caller's value
}

// The local side of a carry-out restores the carried backup into a free row, and of a
// bring-back saves the chosen data set into the carry folder, for an operator without the
// facility rights too: the local catalogue counts every operator as an administrator.
TEST_F(CarryOutTest, LocalSideRestoresAndSavesTheCarriedDataSet)
{
    {
        auto office = openModule({QStringLiteral("SyoriType=0")});
        selectRec(*office, 1);
        ASSERT_EQ(office->DataHozon(SystemDef().WINTEMPDIR), 1);
    }
    TSystemDef& sd = SystemDef();
    sd.OPNO = 100000099; // no facility granted
    sd.LOGINCODE = 99;
    sd.JOBLEVEL = 1;
    sd.AdminForAll = 1;
    EXPECT_EQ(runLocalSide(QStringLiteral("Restore"), 2), 1);
    EXPECT_EQ(shougou(target), shougou(source));
    EXPECT_EQ(sd.DataDir, target);

    ASSERT_TRUE(QFile::remove(backup()));
    EXPECT_EQ(runLocalSide(QStringLiteral("Backup"), 2), 1);
    EXPECT_TRUE(QFile::exists(backup()));

    // Without the local catalogue's rule the same operator may not take the data set.
    ASSERT_TRUE(QFile::remove(backup()));
    sd.AdminForAll = 0;
    EXPECT_EQ(runLocalSide(QStringLiteral("Backup"), 1), 0);
    EXPECT_FALSE(QFile::exists(backup()));
}

TEST_F(CarryOutTest, BringingBackFromAnEmptyRowIsRefused)
{
    EXPECT_EQ(runLocalSide(QStringLiteral("Backup"), 3), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。")));
}

// Bringing back from the server catalogue: while the local side runs, the environment is
// the local catalogue's; afterwards it is the server's again, also when the local side
// fails or breaks off, and the row's carry-out mark stays until the work is restored.
TEST_F(CarryOutTest, EnvironmentReturnsToTheServerWhateverTheLocalSideDoes)
{
    struct Case { const char* name; int localResult; bool throws; int lockAfter; };
    const Case cases[] = {
        {"local side cancelled", 2, false, 10},
        {"local side breaks off", 0, true, 10},
        {"local side saved, but its backup cannot be restored", 1, false, 10},
    };
    const QString serverSysDir = folder.SysDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectMode = cmClientServer;
        TSystemDef& sd = SystemDef();
        sd.HOSTNAME = QStringLiteral("127.0.0.1");
        sd.SYSDIR = serverSysDir;
        sd.DataDir = source;
        sd.AdminForAll = 0;
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=10 WHERE REC=1")); // carried out by operator 10
        exec(QStringLiteral("UPDATE OR INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10,'CARRYOUT:0-1','CARRY','c')"));
        auto office = openModule({QStringLiteral("SyoriType=0")});
        selectRec(*office, 1);

        bool offeredCarryOut = true;
        messages.onDialog = [&](QObject* dialog) {
            auto* box = qobject_cast<TWhichDataSetBox*>(dialog);
            if (!box)
                return int(mrCancel);
            offeredCarryOut = box->findChild<QRadioButton*>(QStringLiteral("btnMochidashi"))->isEnabled();
            box->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return box->result();
        };
        QStringList during;
        QString params;
        StartModuleHook = [&](const QString& id, int mode, const QString& p) {
            during << id << QString::number(mode) << QString::number(int(ConnectMode)) << SystemDef().HOSTNAME
                   << SystemDef().SYSDIR << QString::number(SystemDef().AdminForAll)
                   << QString::number(int(dm().IBDatabaseDEF.Connected()));
            params = p;
            if (c.throws)
                throw std::runtime_error("local side failed");
            return c.localResult;
        };
        office->CarryOutBringBack();

        EXPECT_FALSE(offeredCarryOut);
        EXPECT_EQ(during, (QStringList{QStringLiteral("QmDataSenkaku"), QStringLiteral("1"), QStringLiteral("0"), QString(),
                                       folder.SysDir(), QStringLiteral("1"), QStringLiteral("1")}));
        EXPECT_EQ(params, QStringLiteral("SyoriType=5\rOnlySA_Syori=Backup\rOnlySA_BackupPath=") + sd.WINTEMPDIR);
        EXPECT_EQ(ConnectMode, cmClientServer);
        EXPECT_EQ(sd.HOSTNAME, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(sd.SYSDIR, serverSysDir);
        EXPECT_EQ(sd.DataDir, source);
        EXPECT_EQ(sd.AdminForAll, 0);
        EXPECT_TRUE(dm().IBDatabaseDEF.Connected());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")).toInt(), c.lockAfter);
        EXPECT_EQ(messages.contains(QStringLiteral("持ち帰りが完了していないため、このデータは持ち出し中のままです。")),
                  c.localResult == 1);
        messages.shown.clear();
        ConnectMode = cmStandAlone;
    }
}

// The 鍵 cell of a carried-out row shows the carry-out mark, not a hand lock, and a click on it
// takes the mark off only after a confirmation naming who carried the data set out and what
// is lost; a hand lock goes with one click as before. Another operator's mark is refused as
// another operator's hand lock is.
TEST_F(CarryOutTest, TheCarryOutMarkGoesOnlyAfterItsConfirmation)
{
    struct Case
    {
        const char* name;
        bool carriedOut;
        int answer;       // to the confirmation
        bool asked;
        QString lockAfter;
        int carrier = 10;   // who carried it out (or locked it); this operator is 10
        bool admin = false; // this operator is the administrator
    };
    const Case cases[] = {
        {"carried out, キャンセル", true, mrCancel, true, QStringLiteral("10")},
        {"carried out, agreed", true, mrOk, true, QStringLiteral("0")},
        {"a hand lock", false, mrOk, false, QStringLiteral("0")},
        {"carried out by another operator", true, mrOk, false, QStringLiteral("20"), 20},
        {"carried out by another operator, released by the administrator", true, mrOk, true, QStringLiteral("0"), 20, true},
    };
    const QString carrier = value(QStringLiteral("SELECT OPNAME FROM OPERATOR WHERE OPCODE=10")).trimmed();
    QPixmap pictures[2]; // the cell as a hand lock and as a carry-out mark shows it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectMode = cmClientServer;
        SystemDef().HOSTNAME = QStringLiteral("127.0.0.1");
        TSystemDef& sd = SystemDef();
        sd.AdminForAll = 0;
        sd.JIMUSHO = false;
        sd.JOBLEVEL = c.admin ? 9 : 1;
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=:L WHERE REC=1"), {{"L", c.carrier}});
        if (c.carriedOut)
            exec(QStringLiteral("UPDATE OR INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:L,'CARRYOUT:0-1','CARRY','c')"),
                 {{"L", c.carrier}});
        messages.shown.clear();
        auto office = openModule({QStringLiteral("SyoriType=0")});
        selectRec(*office, 1);
        const int row = gridOf(*office)->CurrentRow();
        pictures[c.carriedOut ? 1 : 0] = gridOf(*office)->CellPicture(row, TDataSentakuBox::colLockPicture);
        bool asked = false;
        QStringList lines;
        messages.onDialog = [&](QObject* dialog) {
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box || box->CaptionText != QStringLiteral("持ち出しの解除"))
                return int(mrOk);
            asked = true;
            lines = box->MemoLines;
            return c.answer;
        };
        office->ToggleRowLock(row);
        messages.onDialog = nullptr;
        EXPECT_EQ(asked, c.asked);
        if (c.asked) {
            EXPECT_EQ(lines.value(0), QStringLiteral("【持ち出したオペレータ】"));
            if (c.carrier == 10) {
                EXPECT_EQ(lines.value(1), QStringLiteral("　") + carrier);
            }
            EXPECT_TRUE(lines.contains(QStringLiteral("持ち出し先のコンピュータで行った作業は、このデータへ持ち帰れなくなります。")));
        }
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), c.lockAfter);
        const bool refused = c.carrier != 10 && !c.admin;
        const bool kept = c.carriedOut && (c.answer == mrCancel || refused);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE='CARRYOUT:0-1'")),
                  kept ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(messages.contains(QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。")),
                  refused)
            << messages.texts().join(u'|').toStdString();
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=0 WHERE REC=1"));
        exec(QStringLiteral("DELETE FROM SYSREG WHERE SCODE='CARRYOUT:0-1'"));
        ConnectMode = cmStandAlone;
    }
    EXPECT_NE(pictures[0].toImage(), pictures[1].toImage());
}

// The whole road: a data set of the server catalogue is carried out into a free row of this
// computer's catalogue, changed there, and brought back into the server's data set. The
// "server" is the loopback host, served embedded: its catalogue lies in a folder of its own,
// inside the folder the server's file routines may act in.
TEST_F(CarryOutTest, CarriedOutDataSetComesBackWithItsChanges)
{
    QDir().mkpath(FileOpsTestRoot());
    QTemporaryDir serverRoot(FileOpsTestRoot() + QStringLiteral("/carry-XXXXXX"));
    ASSERT_TRUE(serverRoot.isValid());
    const QString serverSysDir = serverRoot.path() + QStringLiteral("/data");
    const QString serverSet = serverSysDir + QStringLiteral("/0001");
    d->IBDatabaseDEF.Close();
    ASSERT_TRUE(QDir().mkpath(serverSet));
    ASSERT_TRUE(QFile::copy(folder.SystemDatabase(), serverSysDir + QStringLiteral("/qxaccdef.fdb")));
    for (const QString& name : QDir(source).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + name, serverSet + QLatin1Char('/') + name));
    TSystemDef& sd = SystemDef();
    ConnectMode = cmClientServer;
    sd.HOSTNAME = QStringLiteral("127.0.0.1");
    sd.SYSDIR = serverSysDir;
    sd.DataDir = QString();
    ASSERT_TRUE(d->fnAccDefConnected(sd.HOSTNAME));
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=1"), {{"P", serverSet}});
    sd.JOBLEVEL = 1; // an operator, not an administrator

    auto office = openModule({QStringLiteral("SyoriType=0")});
    selectRec(*office, 1);
    QStringList captions;
    messages.onDialog = [&captions](QObject* dialog) {
        if (auto* box = qobject_cast<TWhichDataSetBox*>(dialog)) {
            box->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return box->result();
        }
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            captions << box->CaptionText;
        return int(mrOk); // the comparison of the bring-back: agreed
    };
    StartModuleHook = [this](const QString&, int, const QString& params) {
        auto local = openModule(params.split(QLatin1Char('\r')));
        selectRec(*local, 2);
        local->F12Click();
        return local->result();
    };

    ASSERT_TRUE(office->CarryOutBringBack()) << qPrintable(messages.texts().join(QLatin1Char('|')));
    EXPECT_EQ(shougou(target), shougou(serverSet));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE='CARRYOUT:0-1' AND OPCODE=10")), QStringLiteral("1"));
    // The carried copy holds the carry's identity, which the mark names.
    const QString carry = value(QStringLiteral("SELECT STEXT FROM SYSREG WHERE SCODE='CARRYOUT:0-1'"));
    EXPECT_FALSE(carry.section(u';', 0, 0).isEmpty());
    EXPECT_EQ(TIniFile(target + QStringLiteral("/qxacc.ini")).ReadString(QStringLiteral("CARRY"), QStringLiteral("ID"), QString()),
              carry.section(u';', 0, 0));
    EXPECT_EQ(sd.SYSDIR, serverSysDir);
    EXPECT_EQ(ConnectMode, cmClientServer);

    ASSERT_TRUE(d->fnAccDatConnected(QString(), target, false));
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=:S WHERE REC=1"));
        q.Bind({{"S", QStringLiteral("持ち出し先で変更")}});
        q.ExecQuery();
        tr.Commit();
    }
    d->AccDatDisconnect(target, false, false);

    selectRec(*office, 1);
    ASSERT_TRUE(office->CarryOutBringBack());
    EXPECT_EQ(shougou(serverSet), QStringLiteral("持ち出し先で変更")) << qPrintable(messages.texts().join(QLatin1Char('|')));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'CARRYOUT:'")), QStringLiteral("0"));
    EXPECT_FALSE(captions.contains(QStringLiteral("持ち帰りの確認"))); // the carried copy, the server as it was
    EXPECT_EQ(sd.AdminForAll, 0);
    // The carry is spent: the copy names it as brought back, no longer as out.
    const TIniFile copy(target + QStringLiteral("/qxacc.ini"));
    EXPECT_EQ(copy.ReadString(QStringLiteral("CARRY"), QStringLiteral("ID"), QString()), QString());
    EXPECT_EQ(copy.ReadString(QStringLiteral("CARRY"), QStringLiteral("BROUGHT_BACK"), QString()), carry.section(u';', 0, 0));

    // The same copy brought back once more onto the row, no longer marked: asked about first.
    captions.clear();
    messages.onDialog = [&captions](QObject* dialog) {
        if (auto* box = qobject_cast<TWhichDataSetBox*>(dialog)) {
            box->findChild<QRadioButton*>(QStringLiteral("btnMochikaeri"))->setChecked(true);
            box->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            return box->result();
        }
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            captions << box->CaptionText;
        return int(mrOk);
    };
    selectRec(*office, 1);
    ASSERT_TRUE(office->CarryOutBringBack());
    EXPECT_TRUE(captions.contains(QStringLiteral("持ち帰りの確認"))) << qPrintable(captions.join(QLatin1Char('|')));
}

} // namespace
