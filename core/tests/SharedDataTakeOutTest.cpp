// Shared roots and their letters, and taking a shared data set out into its working copy
// and storing it back: a shared root in the test folder with areas holding a data set, a
// free area, a consolidated set with a damaged child and a set another operator holds.
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSharedRoots.h"
#include "core/tests/FileBytes.h"
#include "core/tests/ShareDataSetFiles.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

TEST(ParseNetworkMounts, NetworkFileSystemsOnlyWithTheirSources)
{
    const QString text = QStringLiteral(
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "31 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 31 0:35 / /mnt/nas rw,relatime shared:20 - cifs //nas/kaikei rw,vers=3.0\n"
        "41 31 0:36 / /mnt/with\\040space rw - nfs4 srv:/export rw\n"
        "42 31 0:37 / /home/u/remote rw - fuse.sshfs u@host:/data rw\n"
        "43 31 0:38 / /mnt/tmp rw - tmpfs tmpfs rw\n");
    const std::vector<TSharedRoot> mounts = ParseNetworkMounts(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].Folder, QStringLiteral("/mnt/nas"));
    EXPECT_EQ(mounts[0].Source, QStringLiteral("//nas/kaikei"));
    EXPECT_EQ(mounts[1].Folder, QStringLiteral("/mnt/with space"));
    EXPECT_EQ(mounts[2].Folder, QStringLiteral("/home/u/remote"));
}

// The information file is rewritten through a copy renamed over it: nothing is left
// beside it and it keeps its permissions.
TEST(InformationFileRewrite, WholeFileReplacedInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDataInfomation info;
    TDataInfomationRec rec;
    rec.DATALISTNAME = QStringLiteral("共有会社");
    info.WriteIniFile(dir.path(), QString(), rec);
    const QString file = TDataInfomation::IniFileName(dir.path());
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    info.WriteShareStatus(dir.path(), 2);
    TDataInfomationRec back;
    info.ReadDataInfo(dir.path(), back);
    EXPECT_EQ(back.SHARE_STATUS, 2);
    EXPECT_EQ(back.DATALISTNAME, QStringLiteral("共有会社"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

class SharedDataTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        SystemDef().INIFILE = folder.Root() + QStringLiteral("/settings.ini");
        root = makeRoot(QStringLiteral("srv1"));
        ctl.FStateBox = [this](const QString& caption, const QString& message, const QStringList& lines) {
            boxes << caption + QLatin1Char('|') + message + QLatin1Char('|') + lines.join(QLatin1Char('/'));
        };
    }
    // A folder holding ShareDir, added as a shared root; its ShareDir folder.
    QString makeRoot(const QString& name)
    {
        const QString base = folder.Root() + QLatin1Char('/') + name;
        QDir().mkpath(JoinPath(base, ShareDirName));
        QString letter;
        EXPECT_TRUE(AddSharedRoot(base, letter));
        return JoinPath(base, ShareDirName);
    }
    // A data set in a folder: its database stand-in and its information file.
    void dataSet(const QString& path, const QString& name, int status = 1, int gassan = 0)
    {
        writeDataSet(path, "data of " + name.toUtf8(), folder.AccountingDatabase(1));
        TDataInfomationRec rec;
        rec.STATUS = static_cast<quint8>(status);
        rec.DATALISTNAME = name;
        rec.SHOUGOU = name;
        rec.NENDO = 5;
        rec.KISHU = QStringLiteral("2024/04/01");
        rec.KIMATU = QStringLiteral("2025/03/31");
        rec.GASSANKBN = static_cast<quint8>(gassan);
        info.WriteIniFile(path, QString(), rec);
    }
    // The catalogue row of a shared area in the local list (the stand-alone catalogue's
    // rows exist in advance: row 50, whose folder is empty, receives it).
    TDataSentakuRec localRow(const QString& area, const QString& name)
    {
        TDataSentakuRec rec;
        ctl.InitDataListRecord(rec, area);
        rec.REC = 50;
        rec.NETDRIVE = 1;
        rec.ENTTEXT = rec.DISPNAME = name;
        MakeDataPath(rec);
        EXPECT_TRUE(ctl.UpdateDataListRecord(rec, 1, true));
        return rec;
    }
    int shareStatus(const QString& path)
    {
        TDataInfomationRec rec;
        info.ReadDataInfo(path, rec);
        return rec.SHARE_STATUS;
    }
    QString kyoyuLock(int rec)
    {
        return value(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=:R"), {{"R", rec}});
    }

    // Row 50 and its distributed sets' rows, and every setting record (the run locks' and the
    // holds' among them).
    QStringList rowsAndRecords()
    {
        return column(QStringLiteral("SELECT REC || '|' || COALESCE(ENTTEXT,'') || '|' || KYOYULOCK || '|' || DATALOCK"
                                     " FROM DATALIST WHERE REC=50"))
               + column(QStringLiteral("SELECT REC || '|' || ROWNO || '|' || PASNAME || '|' || KYOYULOCK FROM CHILD_DATALIST"
                                       " ORDER BY REC, ROWNO"))
               + column(QStringLiteral("SELECT OPCODE || '|' || SCODE || '|' || COALESCE(STEXT, '') FROM SYSREG ORDER BY OPCODE, SCODE"));
    }

    QString root;
    TDataInfomation info;
    TDataSentakuListCtl ctl;
    QStringList boxes;
};

TEST_F(SharedDataTest, TakeOutThenStoreBack)
{
    const QString area = JoinPath(root, QStringLiteral("sv0001"));
    dataSet(area, QStringLiteral("共有会社"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("共有会社"));

    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("data of 共有会社"));
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("1"));
    EXPECT_EQ(shareStatus(area), 2);
    EXPECT_TRUE(boxes.isEmpty());

    writeDataSet(rec.DATAPATH, "changed here", folder.AccountingDatabase(1));
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
    EXPECT_EQ(readDataSet(area), QByteArray("changed here"));
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("0"));
    EXPECT_EQ(shareStatus(area), 1);
    EXPECT_EQ(shareStatus(rec.DATAPATH), 1);
}

// An office's shared area open to its group, with the setgid bit that keeps new files in
// the group: the store-back swaps in a new folder with the same mode.
// An area holding its database without its information file (a set put there by hand): the
// file is written from the database as the set is read, which the swap's hold would refuse. The
// take-out and the store-back go through without a word and leave both databases online.
TEST_F(SharedDataTest, AnAreaWithoutItsInformationFileIsTakenOutAndStoredBackQuietly)
{
    const QString area = JoinPath(root, QStringLiteral("sv0009"));
    writeDataSet(area, "data of 手置き会社", folder.AccountingDatabase(1));
    ASSERT_FALSE(QFileInfo::exists(TDataInfomation::IniFileName(area)));
    TDataSentakuRec rec = localRow(area, QStringLiteral("手置き会社"));
    messages.shown.clear();

    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("data of 手置き会社"));
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1) << messages.texts().join(u'|').toStdString();

    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    for (const QString& each : {area, rec.DATAPATH})
        EXPECT_TRUE(databaseOpens(each)) << each.toStdString();
    EXPECT_EQ(shareStatus(area), 1);
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("0"));
}

TEST_F(SharedDataTest, AGroupAreaKeepsItsModeAndSetgidBitAfterAStoreBack)
{
    const QString area = JoinPath(root, QStringLiteral("sv0002"));
    dataSet(area, QStringLiteral("共有会社"));
    ASSERT_EQ(::chmod(QFile::encodeName(area).constData(), 02775), 0);
    TDataSentakuRec rec = localRow(area, QStringLiteral("共有会社"));
    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    writeDataSet(rec.DATAPATH, "changed here", folder.AccountingDatabase(1));
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
    EXPECT_EQ(readDataSet(area), QByteArray("changed here"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(area).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02775u);
}

TEST_F(SharedDataTest, UnreachableAreaIsReportedUnlessQuiet)
{
    const QString area = JoinPath(root, QStringLiteral("gone"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("消えた会社"));
    for (int quiet : {0, 1}) {
        SCOPED_TRACE(quiet);
        boxes.clear();
        EXPECT_EQ(ctl.KyoyuDataGetCheck(rec, quiet), 0);
        EXPECT_EQ(boxes.size(), quiet == 1 ? 0 : 1);
    }
    EXPECT_TRUE(boxes.isEmpty());
    rec.ENTTEXT = kFreeAreaText; // a free area needs no information file
    boxes.clear();
    ctl.KyoyuDataGetCheck(rec, 0);
    EXPECT_FALSE(boxes.join(QString()).contains(QStringLiteral("【共有データパス】")));
}

TEST_F(SharedDataTest, DamagedChildStopsTheTakeOutAfterTheChildrenAreRebuilt)
{
    const QString area = JoinPath(root, QStringLiteral("sv0003"));
    dataSet(area, QStringLiteral("合算会社"), 1, 1);
    QDir().mkpath(JoinPath(area, QStringLiteral("001"))); // no database: uses up position 1
    dataSet(JoinPath(area, QStringLiteral("002")), QStringLiteral("支店"), 10);
    TDataSentakuRec rec = localRow(area, QStringLiteral("合算会社"));

    EXPECT_EQ(ctl.KyoyuDataGetCheck(rec, 1), -1); // quiet keeps the damage box
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("共有サーバー上のデータが破損しているため")));
    ASSERT_EQ(rec.CHILDREN.size(), 1u);
    EXPECT_EQ(rec.CHILDREN[0].ROWNO, 2);
    EXPECT_FALSE(QFileInfo::exists(JoinPath(rec.DATAPATH, DataDbFileName))); // nothing copied
}

TEST_F(SharedDataTest, AConsolidatedSetComesDownAndGoesBackWithItsChildren)
{
    const QString area = JoinPath(root, QStringLiteral("sv0005"));
    dataSet(area, QStringLiteral("合算会社"), 1, 1);
    dataSet(JoinPath(area, QStringLiteral("002")), QStringLiteral("支店"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("合算会社"));

    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    ASSERT_EQ(rec.CHILDREN.size(), 1u);
    const QString localChild = JoinPath(rec.DATAPATH, QStringLiteral("002"));
    EXPECT_EQ(readDataSet(localChild), QByteArray("data of 支店"));
    EXPECT_EQ(value(QStringLiteral("SELECT KYOYULOCK FROM CHILD_DATALIST WHERE REC=50 AND ROWNO=1")), QStringLiteral("1"));

    writeDataSet(localChild, "child changed here", folder.AccountingDatabase(1));
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
    EXPECT_EQ(readDataSet(JoinPath(area, QStringLiteral("002"))), QByteArray("child changed here"));
    EXPECT_EQ(value(QStringLiteral("SELECT KYOYULOCK FROM CHILD_DATALIST WHERE REC=50 AND ROWNO=1")), QStringLiteral("0"));
}

// Work in a distributed set of the working copy that the shared copy does not have is work of
// the whole copy: the next take-out sets the copy aside with it, never removes it.
TEST_F(SharedDataTest, UnstoredWorkInADistributedSetOfTheWorkingCopyIsSetAsideWithIt)
{
    const QString area = JoinPath(root, QStringLiteral("sv0006"));
    dataSet(area, QStringLiteral("合算会社"), 1, 1);
    dataSet(JoinPath(area, QStringLiteral("002")), QStringLiteral("支店"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("合算会社"));
    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
    // The branch's work stayed here only: its hold was given back elsewhere before it was stored.
    const QString localChild = JoinPath(rec.DATAPATH, QStringLiteral("002"));
    writeDataSet(localChild, "branch work stored nowhere", folder.AccountingDatabase(1));
    ASSERT_TRUE(info.WriteShareStatus(localChild, 3));

    messages.shown.clear();
    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1) << messages.texts().join(u'|').toStdString();
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    const QString aside = messages.shown[0].first.section(QStringLiteral("【退避先】\r"), 1);
    ASSERT_FALSE(aside.isEmpty()) << messages.shown[0].first.toStdString();
    EXPECT_EQ(readDataSet(JoinPath(aside, QStringLiteral("002"))), QByteArray("branch work stored nowhere"));
    EXPECT_EQ(readDataSet(localChild), QByteArray("data of 支店"));
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("data of 合算会社"));
}

TEST_F(SharedDataTest, AreaHeldByAnotherOperatorIsInUse)
{
    const QString area = JoinPath(root, QStringLiteral("sv0004"));
    dataSet(area, QStringLiteral("使用中会社"));
    TDataInfomationRec held;
    info.ReadDataInfo(area, held);
    held.SHARE_STATUS = 2;
    held.SHARE_OPCODE = 10000 * 10000 + 20;
    held.SHARE_OPERATOR = QStringLiteral("佐藤");
    info.WriteIniFile(area, QStringLiteral("DATASTS"), held);
    TDataSentakuRec rec = localRow(area, QStringLiteral("使用中会社"));

    EXPECT_EQ(ctl.KyoyuDataGetCheck(rec, 1), -1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("選択データの状態|共有データは現在使用されています。|【データフォルダ】/　") + area
                            + QStringLiteral("//【オペレータ】/　20//【オペレータ名】/　佐藤"));
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("0"));
    EXPECT_EQ(shareStatus(area), 2); // still the other operator's
}

// A take-out or store-back while another program has the working copy, the shared area's set or
// one of their distributed sets open is refused before anything changes: the files of both, the
// rows and the setting records are as they were, and the operator is told which set is in use.
// Once that program has gone, the act goes through.
TEST_F(SharedDataTest, ASwapWithAnotherProgramAttachedToEitherSetIsRefusedAndNothingChanges)
{
    struct Case
    {
        const char* name;
        bool storeBack;
        bool toArea;      // attached to the shared area's set, else to the working copy
        bool toChild;     // to its distributed set
        QString told;
    };
    const QString localInUse = QStringLiteral("このデータは他のオペレータが使用中のため共有データの%1は行えません。");
    const QString areaInUse = QStringLiteral("共有データは他のオペレータまたはプログラムで使用中のため共有データの%1は行えません。");
    const QString get = QStringLiteral("取得"), put = QStringLiteral("保管");
    const Case cases[] = {
        {"take-out, the working copy", false, false, false, localInUse.arg(get)},
        {"take-out, the working copy's distributed set", false, false, true, localInUse.arg(get)},
        {"take-out, the area's set", false, true, false, areaInUse.arg(get)},
        {"take-out, the area's distributed set", false, true, true, areaInUse.arg(get)},
        {"store-back, the working copy", true, false, false, localInUse.arg(put)},
        {"store-back, the working copy's distributed set", true, false, true, localInUse.arg(put)},
        {"store-back, the area's set", true, true, false, areaInUse.arg(put)},
        {"store-back, the area's distributed set", true, true, true, areaInUse.arg(put)},
    };
    const QString area = JoinPath(root, QStringLiteral("sv0007"));
    dataSet(area, QStringLiteral("合算会社"), 1, 1);
    dataSet(JoinPath(area, QStringLiteral("002")), QStringLiteral("支店"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("合算会社"));
    // A working copy, stored back: the next take-out replaces it.
    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storeBack) {
            ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
        }
        const QString set = c.toArea ? area : rec.DATAPATH;
        const QString attached = c.toChild ? JoinPath(set, QStringLiteral("002")) : set;
        const QStringList filesBefore = setFiles({rec.DATAPATH, area});
        const QStringList rowsBefore = rowsAndRecords();
        {
            AttachmentHolder other(JoinPath(attached, DataDbFileName), QString());
            ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
            messages.shown.clear();
            boxes.clear();
            // A take-out refused for its area's set says in use; one whose working copy is open
            // is refused as not taken, as before it holds anything.
            EXPECT_EQ(c.storeBack ? ctl.KyoyuDataHokanCheck(rec, 0) : ctl.KyoyuDataGetCheck(rec, 0),
                      c.storeBack ? 0 : c.toArea ? -1 : 0);
            ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
            EXPECT_TRUE(messages.shown[0].first.startsWith(c.told)) << messages.shown[0].first.toStdString();
            if (c.toArea) {
                EXPECT_TRUE(messages.shown[0].first.contains(attached)) << messages.shown[0].first.toStdString();
            }
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
            EXPECT_EQ(setFiles({rec.DATAPATH, area}), filesBefore);
            EXPECT_EQ(rowsAndRecords(), rowsBefore);
        }
        // The other program gone, the act goes through (a take-out is stored back for the next
        // case) and leaves every database online.
        if (!c.storeBack) {
            ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
        }
        ASSERT_EQ(ctl.KyoyuDataHokanCheck(rec, 0), 1);
        for (const QString& each : {area, JoinPath(area, QStringLiteral("002")), rec.DATAPATH,
                                    JoinPath(rec.DATAPATH, QStringLiteral("002"))})
            EXPECT_TRUE(databaseOpens(each)) << each.toStdString();
        EXPECT_EQ(shareStatus(area), 1);
    }
}

// A take-out whose working copy cannot be marked taken out (the write of its information file
// refused, as on a full disk) leaves no data set in a row shown free: the copy goes, the shared
// copy stays free to take out, and the operator is told the file and the system's reason. The
// next take-out works.
TEST_F(SharedDataTest, ATakeOutWhoseWorkingCopyCannotBeMarkedIsUndone)
{
    const QString area = JoinPath(root, QStringLiteral("sv0008"));
    dataSet(area, QStringLiteral("共有会社"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("共有会社"));
    const QString localInfo = TDataInfomation::IniFileName(rec.DATAPATH);
    {
        qputenv("QX_FAULT_ENOSPC", QFile::encodeName(localInfo));
        qputenv("QX_FAULT_ENOSPC_FROM", "take-out-claimed"); // only the write that marks the copy
        const auto unset = qScopeGuard([] {
            qunsetenv("QX_FAULT_ENOSPC");
            qunsetenv("QX_FAULT_ENOSPC_FROM");
        });
        messages.shown.clear();
        EXPECT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 0);
    }
    const QString told = messages.texts().join(u'|');
    EXPECT_TRUE(told.contains(QStringLiteral("データ情報ファイルの書き込みに失敗しました。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(localInfo)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("空き容量"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("共有データの取得を取り消しました。"))) << told.toStdString();
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("<absent>"));
    EXPECT_TRUE(QDir(rec.DATAPATH).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(rec.DATAPATH).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    TDataInfomationRec shared;
    info.ReadDataInfo(area, shared);
    EXPECT_EQ(shared.STATUS, 1);
    EXPECT_EQ(shared.SHARE_STATUS, 1);
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=50")), QStringLiteral("0"));
    EXPECT_TRUE(databaseOpens(area));

    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("data of 共有会社"));
    EXPECT_EQ(shareStatus(area), 2);
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("1"));
    EXPECT_TRUE(databaseOpens(rec.DATAPATH));
}

// A consolidated set is taken out whole or not at all. When its second distributed set cannot be
// marked taken out in the working copy (the write refused, as on a full disk), the take-out is
// undone under its holds: the working copy keeps no file of it, the shared copies are as they
// were and free, the rows say not taken out, and the operator is told once which distributed set
// failed, the file and the system's reason. With the fault gone the next take-out brings it all.
TEST_F(SharedDataTest, AConsolidatedTakeOutThatCannotCarryADistributedSetIsUndoneWhole)
{
    const QString area = JoinPath(root, QStringLiteral("sv0020"));
    const QStringList children = {JoinPath(area, QStringLiteral("001")), JoinPath(area, QStringLiteral("002"))};
    dataSet(area, QStringLiteral("合算会社"), 1, 1);
    dataSet(children[0], QStringLiteral("本店"));
    dataSet(children[1], QStringLiteral("支店"));
    TDataSentakuRec rec = localRow(area, QStringLiteral("合算会社"));
    const QString failingInfo = TDataInfomation::IniFileName(JoinPath(rec.DATAPATH, QStringLiteral("002")));
    const QStringList areaBefore = setFiles({area});
    {
        qputenv("QX_FAULT_ENOSPC", QFile::encodeName(failingInfo));
        qputenv("QX_FAULT_ENOSPC_FROM", "take-out-claimed");
        const auto unset = qScopeGuard([] {
            qunsetenv("QX_FAULT_ENOSPC");
            qunsetenv("QX_FAULT_ENOSPC_FROM");
        });
        messages.shown.clear();
        EXPECT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 0);
    }
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
    const QString told = messages.shown[0].first;
    for (const QString& part : {QStringLiteral("分散データを取得できないため、共有データの取得を取り消しました。"),
                                QStringLiteral("【分散データ】\r") + children[1], failingInfo, QStringLiteral("空き容量")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    EXPECT_EQ(TreeHashes({rec.DATAPATH}), QStringList());
    EXPECT_EQ(setFiles({area}), areaBefore);
    for (const QString& each : QStringList{area} + children) {
        EXPECT_EQ(shareStatus(each), 1) << each.toStdString();
        EXPECT_TRUE(databaseOpens(each)) << each.toStdString();
    }
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("0"));
    EXPECT_EQ(rec.KYOYULOCK, 0);
    EXPECT_EQ(column(QStringLiteral("SELECT ROWNO || '|' || KYOYULOCK FROM CHILD_DATALIST WHERE REC=50 ORDER BY ROWNO")),
              (QStringList{"1|0", "2|0"}));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:'")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=50")), QStringLiteral("0"));

    messages.shown.clear();
    ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(readDataSet(rec.DATAPATH), QByteArray("data of 合算会社"));
    EXPECT_EQ(readDataSet(JoinPath(rec.DATAPATH, QStringLiteral("001"))), QByteArray("data of 本店"));
    EXPECT_EQ(readDataSet(JoinPath(rec.DATAPATH, QStringLiteral("002"))), QByteArray("data of 支店"));
    for (const QString& each : QStringList{area} + children)
        EXPECT_EQ(shareStatus(each), 2) << each.toStdString();
    EXPECT_EQ(kyoyuLock(rec.REC), QStringLiteral("1"));
    EXPECT_EQ(column(QStringLiteral("SELECT ROWNO || '|' || KYOYULOCK FROM CHILD_DATALIST WHERE REC=50 ORDER BY ROWNO")),
              (QStringList{"1|1", "2|1"}));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

// A working copy another account may write into, or whose database is a link, is neither
// filled by a take-out nor copied up by a store-back: the operator is told why and both
// copies stay as they were.
TEST_F(SharedDataTest, AWorkingCopyNotThisAccountsOwnIsRefusedOnBothRoads)
{
    struct Case
    {
        const char* name;
        bool takenOut; // the road: store-back of a taken-out set, else take-out
        std::function<void(const QString& local)> spoil;
        QString reason;
    };
    const QString openFolder = QStringLiteral("他の利用者が書き込めるフォルダです");
    const Case cases[] = {
        {"take-out into a folder open to all", false,
         [](const QString& local) { QFile::setPermissions(local, QFileDevice::Permissions(0x7777)); }, openFolder},
        {"store-back from a folder open to all", true,
         [](const QString& local) { QFile::setPermissions(local, QFileDevice::Permissions(0x7777)); }, openFolder},
        {"store-back of a database that is a link", true,
         [this](const QString& local) {
             const QString other = folder.Root() + QStringLiteral("/other.fdb");
             writeFile(other, "another data set");
             QFile::remove(JoinPath(local, DataDbFileName));
             QFile::link(other, JoinPath(local, DataDbFileName));
         },
         QStringLiteral("データベースファイルがデータフォルダ内の通常のファイルではありません。")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString area = JoinPath(root, QStringLiteral("sv01%1").arg(n++, 2, 10, QLatin1Char('0')));
        dataSet(area, QStringLiteral("共有会社"));
        TDataSentakuRec rec = localRow(area, QStringLiteral("共有会社"));
        QDir().mkpath(rec.DATAPATH);
        if (c.takenOut) {
            ASSERT_EQ(ctl.KyoyuDataGetCheck(rec, 0), 1);
            writeDataSet(rec.DATAPATH, "changed here", folder.AccountingDatabase(1));
        }
        c.spoil(rec.DATAPATH);
        messages.shown.clear();
        const QByteArray localBefore = readDataSet(rec.DATAPATH);
        EXPECT_EQ(c.takenOut ? ctl.KyoyuDataHokanCheck(rec, 0) : ctl.KyoyuDataGetCheck(rec, 0), 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("このデータフォルダに対する処理は行えません。")));
        EXPECT_TRUE(messages.shown[0].first.contains(c.reason)) << messages.shown[0].first.toStdString();
        EXPECT_EQ(readDataSet(area), QByteArray("data of 共有会社"));
        EXPECT_EQ(readDataSet(rec.DATAPATH), localBefore);
        EXPECT_EQ(shareStatus(area), c.takenOut ? 2 : 1);
        EXPECT_EQ(kyoyuLock(rec.REC), c.takenOut ? QStringLiteral("1") : QStringLiteral("0"));
        QFile::setPermissions(rec.DATAPATH, QFileDevice::Permissions(0x7700));
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC=50"));
        ASSERT_TRUE(QDir(rec.DATAPATH).removeRecursively());
    }
}

TEST_F(SharedDataTest, TwoRootsKeepApartInTheCatalogue)
{
    const QString root2 = makeRoot(QStringLiteral("srv2"));
    EXPECT_EQ(SharedRootLetter(root), QStringLiteral("A"));
    EXPECT_EQ(SharedRootLetter(root2), QStringLiteral("B"));
    ctl.FServerList = 1;
    for (const QString& r : {root, root2}) {
        for (const char* name : {"sv0001", "sv0002"}) {
            TDataListRec row;
            ctl.InitDataListRecord(row, JoinPath(r, QLatin1String(name)));
            QDir().mkpath(row.PASNAME);
            row.NETDRIVE = 1;
            row.ENTTEXT = kFreeAreaText;
            ASSERT_TRUE(ctl.UpdateServerDataListRecord(row, 1, true));
        }
    }
    TDataListRec third;
    ctl.InitDataListRecord(third, JoinPath(root2, QStringLiteral("sv0003")));
    QDir().mkpath(third.PASNAME);
    third.NETDRIVE = 1;
    third.ENTTEXT = kFreeAreaText;
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(third, 1, true));
    EXPECT_EQ(third.REC, 3); // numbered within its own root

    EXPECT_EQ(column(QStringLiteral("SELECT DRIVELETTER || REC FROM SERVERDATALIST ORDER BY DRIVELETTER, REC")),
              (QStringList{"A1", "A2", "B1", "B2", "B3"}));
    QString name;
    ctl.GetNewServerAreaName(root, 1, name);
    EXPECT_EQ(name, QStringLiteral("sv0003"));
    ctl.GetNewServerAreaName(root2, 1, name);
    EXPECT_EQ(name, QStringLiteral("sv0004"));
    ctl.ServerExecute(false, root, 5, false);
    EXPECT_EQ(ctl.FListCount, 2);

    // The letters stay with their folders from one scan to the next.
    const std::vector<TSharedRoot> roots = ScanSharedRoots();
    std::vector<TSharedRoot> added;
    for (const TSharedRoot& r : roots)
        if (r.Added)
            added.push_back(r);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].Letter + added[0].ShareRoot(), QStringLiteral("A") + root);
    EXPECT_EQ(added[1].Letter + added[1].ShareRoot(), QStringLiteral("B") + root2);
}

} // namespace
