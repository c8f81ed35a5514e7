// Framework writes on a full disk (the write seam fails them with ENOSPC): the old file
// stays as it was, nothing half-written is left, and the operator gets one box that names
// the file and the system's reason.
#include <QDir>
#include <QFile>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "tools/testsupport/DmTest.h"

namespace {

// Looked for inside a box's text with contains, so other words, such as the file name, may stand
// around it.
const QString kDiskFull = QStringLiteral("ディスクの空き容量が不足しています。");

// Makes every checked write whose path contains `part` fail as a full disk does.
class DiskFull
{
public:
    // The variable holds the path fragment and belongs to the whole process. Keep the object in a
    // block of its own: the destructor unsets the variable, so the checks and writes after the
    // block run without the fault.
    explicit DiskFull(const char* part) { qputenv("QX_FAULT_ENOSPC", part); }
    ~DiskFull() { qunsetenv("QX_FAULT_ENOSPC"); }
    // A copy's destructor would unset the variable while the first object still lives, ending the
    // fault early.
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
};

// Each test starts with a data set whose information file was written before any fault is set; the
// file's bytes are kept in before.
class FullDiskTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        SystemDef().OPNO = 100000010;
        set = folder.Root() + QStringLiteral("/set");
        QDir().mkpath(set);
        ASSERT_TRUE(info.WriteDataStatus(set, 1));
        before = read(TDataInfomation::IniFileName(set));
        ASSERT_GT(before.size(), 0);
    }
    // The marker keeps a missing file apart from an empty one when bytes are compared.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    // Returns void because a failing ASSERT_TRUE leaves the function with a bare return. The
    // destructor of f closes the file, so the bytes are written out by the time this returns.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The one box shown names the file and says the disk is full.
    void expectOneBoxNaming(const QString& file)
    {
        // An ASSERT, since the lines below index shown[0].
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].first.contains(file)) << messages.shown[0].first.toStdString();
        EXPECT_TRUE(messages.shown[0].first.contains(kDiskFull)) << messages.shown[0].first.toStdString();
        // Emptied so that the next case of a loop counts its own box from zero.
        messages.shown.clear();
    }

    TDataInfomation info;
    QString set;
    QByteArray before;
};

TEST_F(FullDiskTest, InformationFileWritersKeepTheOldFile)
{
    // Each writer takes the data set's folder and reports failure as false, so one loop can check
    // them alike.
    struct Case { const char* name; std::function<bool(TDataInfomation&, const QString&)> write; };
    const Case cases[] = {
        {"data status", [](TDataInfomation& i, const QString& f) { return i.WriteDataStatus(f, 2); }},
        {"share status", [](TDataInfomation& i, const QString& f) { return i.WriteShareStatus(f, 2); }},
        {"whole file", [](TDataInfomation& i, const QString& f) { return i.WriteIniFile(f, QString(), TDataInfomationRec()); }},
        {"one value", [](TDataInfomation& i, const QString& f) {
             return i.WriteIniValue(f, QStringLiteral("DATASTS"), false, QStringLiteral("5"), QStringLiteral("STATUS"));
         }},
    };
    const QString ini = TDataInfomation::IniFileName(set);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DiskFull full("qxacc.ini");
            EXPECT_FALSE(c.write(info, set));
        }
        // One snapshot serves all the cases, because a failed write must leave the very bytes the
        // fixture wrote.
        EXPECT_EQ(read(ini), before);
        expectOneBoxNaming(ini);
        // Hidden entries are listed too, so a work file with a leading dot would also show up as a
        // leftover.
        EXPECT_EQ(QDir(set).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qxacc.ini")});
    }
    // With room again the same write goes through.
    EXPECT_TRUE(info.WriteDataStatus(set, 2));
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadDataInfo(set, rec));
    EXPECT_EQ(rec.STATUS, 2);
}

TEST_F(FullDiskTest, StoreBackKeepsTheSharedCopyAndSaysWhy)
{
    const QString shareRoot = folder.Root() + QStringLiteral("/share/QXSHARE");
    const QString area = shareRoot + QStringLiteral("/sv0001");
    const QString local = folder.Root() + QStringLiteral("/local/0001");
    AddSafeDirectoryRoot(shareRoot);
    // The two contents differ, so the check after the failed store tells which copy the share
    // holds.
    write(area + QStringLiteral("/qxacc.fdb"), "shared copy");
    write(local + QStringLiteral("/qxacc.fdb"), "worked on here");
    ASSERT_TRUE(info.WriteShareStatus(area, 2, local));
    // Taken after WriteShareStatus, which writes this file itself; an earlier snapshot would not
    // match.
    const QByteArray areaInfo = read(TDataInfomation::IniFileName(area));
    {
        // The fragment matches paths below the share root and not those of local, so the fault
        // hits writes to the share.
        DiskFull full("/QXSHARE/");
        EXPECT_EQ(info.PutShareData(area, local, 1), 0);
    }
    EXPECT_EQ(read(area + QStringLiteral("/qxacc.fdb")), QByteArray("shared copy"));
    EXPECT_EQ(read(TDataInfomation::IniFileName(area)), areaInfo);
    // The box may name any path below the share; unlike expectOneBoxNaming, these checks do not
    // tie it to one file.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.contains(kDiskFull)) << messages.shown[0].first.toStdString();
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("/QXSHARE/"))) << messages.shown[0].first.toStdString();
    // Looks beside the area, at folders only: a work or backup folder left next to sv0001 would
    // make the list longer.
    EXPECT_EQ(QDir(shareRoot).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("sv0001")});
}

TEST_F(FullDiskTest, FolderCopyKeepsTheOldTargetWhole)
{
    const QString from = folder.Root() + QStringLiteral("/from");
    const QString to = folder.Root() + QStringLiteral("/to");
    AddSafeDirectoryRoot(folder.Root());
    write(from + QStringLiteral("/qxacc.fdb"), "new content");
    write(to + QStringLiteral("/qxacc.fdb"), "old content");
    {
        // Matches the files of the target but not those under /from, so it is the writing into the
        // target that fails.
        DiskFull full("/to/");
        EXPECT_FALSE(fnCopyDirectory(from + QStringLiteral("/*"), to));
    }
    EXPECT_EQ(read(to + QStringLiteral("/qxacc.fdb")), QByteArray("old content"));
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qxacc.fdb")});
    expectOneBoxNaming(to + QStringLiteral("/qxacc.fdb"));
}

} // namespace
