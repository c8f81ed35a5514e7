// The shared-server list on a shared root in the test folder with three areas: a data set,
// a free area and a consolidated set with a damaged child; a second root beside it.
#include <QComboBox>
#include <QDir>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/TSharedRoots.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/TIniFile.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TServerSentakuBox.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/dialogs/TInputDlgBox.h"

namespace {

class ServerSentakuBoxTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        SystemDef().INIFILE = folder.Root() + QStringLiteral("/settings.ini");
        SystemDef().DataListUpdate = 0;
        root = makeRoot(QStringLiteral("srv1"));
        dataSet(area(QStringLiteral("sv0001")), QStringLiteral("共有会社"));
        QDir().mkpath(area(QStringLiteral("sv0002")));
        dataSet(area(QStringLiteral("sv0003")), QStringLiteral("合算会社"), 1, 1);
        dataSet(area(QStringLiteral("sv0003/002")), QStringLiteral("支店"), 10);
        messages.onDialog = [this](QObject* dialog) {
            auto* input = qobject_cast<TInputDlgBox*>(dialog);
            if (!input)
                return int(mrOk);
            if (names.isEmpty())
                return int(mrCancel);
            input->Value = names.takeFirst();
            return int(mrOk);
        };
        box = std::make_unique<TServerSentakuBox>();
    }
    void TearDown() override
    {
        box.reset();
        SystemDbTest::TearDown();
    }
    QString makeRoot(const QString& name)
    {
        const QString base = folder.Root() + QLatin1Char('/') + name;
        QDir().mkpath(JoinPath(base, ShareDirName));
        QString letter;
        EXPECT_TRUE(AddSharedRoot(base, letter));
        return JoinPath(base, ShareDirName);
    }
    QString area(const QString& name) const { return JoinPath(root, name); }
    void dataSet(const QString& path, const QString& name, int status = 1, int gassan = 0)
    {
        // A real database: F5 and paste hold it through the engine.
        QDir().mkpath(path);
        ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), JoinPath(path, DataDbFileName)));
        TDataInfomationRec rec;
        rec.STATUS = static_cast<quint8>(status);
        rec.DATALISTNAME = rec.SHOUGOU = name;
        rec.CODE = QStringLiteral("C%1").arg(name.size());
        rec.NENDO = 5;
        rec.KISHU = QStringLiteral("2024/04/01");
        rec.KIMATU = QStringLiteral("2025/03/31");
        rec.GASSANKBN = static_cast<quint8>(gassan);
        TDataInfomation info;
        info.WriteIniFile(path, QString(), rec);
    }
    TPerfectGrid* grid() { return box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")); }
    QString key(const char* name) { return box->findChild<QPushButton*>(QLatin1String(name))->text(); }
    // Focuses the grid row of the folder; false when the list has none.
    bool focus(const QString& name)
    {
        for (int r = 0; r < grid()->Rows(); ++r) {
            if (grid()->Cell(r, TServerSentakuBox::colFolder) == name) {
                grid()->SetCurrentCell(r, 0);
                box->RefreshKeyCaptions();
                return true;
            }
        }
        return false;
    }
    void open(const QString& letter = QStringLiteral("A"))
    {
        box->DriveLetter = letter;
        box->Setup(1);
    }

    QString root;
    QStringList names;
    std::unique_ptr<TServerSentakuBox> box;
};

TEST_F(ServerSentakuBoxTest, FirstOpeningRescansTheAreasIntoTheList)
{
    open();
    EXPECT_EQ(box->ShareRoot, root);
    ASSERT_EQ(box->Rows.size(), 3u);
    EXPECT_EQ(grid()->Rows(), 4); // the consolidated set's child below it
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='A'")), QStringLiteral("3"));
    ASSERT_TRUE(focus(area(QStringLiteral("sv0002"))));
    EXPECT_EQ(grid()->Cell(grid()->CurrentRow(), TServerSentakuBox::colName), kFreeAreaText);
    EXPECT_EQ(key("F2"), QStringLiteral("F2:")); // nothing to copy from a free area
    ASSERT_TRUE(focus(area(QStringLiteral("sv0003/002"))));
    EXPECT_EQ(key("F12"), QStringLiteral("F12:"));
    EXPECT_EQ(grid()->Cell(grid()->CurrentRow(), TServerSentakuBox::colStatus), QStringLiteral("1"));
}

TEST_F(ServerSentakuBoxTest, ChoiceRefusesChildrenAndDamagedSetsAndTakesASoundOne)
{
    open();
    ASSERT_TRUE(focus(area(QStringLiteral("sv0003/002"))));
    box->F12Click();
    EXPECT_TRUE(box->SelectedPath.isEmpty());
    ASSERT_TRUE(focus(area(QStringLiteral("sv0003"))));
    box->F12Click();
    EXPECT_TRUE(messages.contains(QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。")));
    EXPECT_TRUE(messages.contains(QStringLiteral("　") + area(QStringLiteral("sv0003/002"))));
    EXPECT_EQ(box->result(), 0);
    ASSERT_TRUE(focus(area(QStringLiteral("sv0001"))));
    box->F12Click();
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(box->SelectedPath, area(QStringLiteral("sv0001")));
    EXPECT_EQ(box->SelectedName, QStringLiteral("共有会社"));
    EXPECT_EQ(box->DriveLetter, QStringLiteral("A"));
}

TEST_F(ServerSentakuBoxTest, WithoutASharedRootTheDriveListSaysSo)
{
    SystemDef().INIFILE = folder.Root() + QStringLiteral("/other.ini");
    open(QString());
    const auto* drives = box->findChild<QComboBox*>(QStringLiteral("cmbDrive"));
    ASSERT_EQ(drives->count(), 1);
    EXPECT_EQ(drives->itemText(0), QStringLiteral("[%1]が見つかりません").arg(ShareDirName));
    EXPECT_TRUE(box->ShareRoot.isEmpty());
    EXPECT_EQ(key("F4"), QStringLiteral("F4:"));
    EXPECT_EQ(grid()->Rows(), 0);
}

TEST_F(ServerSentakuBoxTest, F8PrintsOnlyAListThatIsShown)
{
    // Nothing shown: the key says so and prints nothing.
    SystemDef().INIFILE = folder.Root() + QStringLiteral("/other.ini");
    open(QString());
    ASSERT_EQ(grid()->Rows(), 0);
    QStringList dialogs;
    messages.onDialog = [&dialogs](QObject* dialog) {
        if (auto* print = qobject_cast<TDataSentakuPrintDlg*>(dialog))
            dialogs << print->Caption;
        return int(mrCancel);
    };
    QTest::keyClick(box.get(), Qt::Key_F8);
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データリストが表示されていません。")));
    EXPECT_TRUE(dialogs.isEmpty());

    // A list shown: its own print dialog opens (cancelled here).
    messages.shown.clear();
    box = std::make_unique<TServerSentakuBox>();
    SystemDef().INIFILE = folder.Root() + QStringLiteral("/settings.ini");
    open();
    ASSERT_GT(grid()->Rows(), 0);
    QTest::keyClick(box.get(), Qt::Key_F8);
    EXPECT_FALSE(messages.contains(QStringLiteral("共有データリストが表示されていません。")));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("共有データリストの印刷")});
}

TEST_F(ServerSentakuBoxTest, AddingAnArea)
{
    open();
    struct Case { const char* name; QString typed; QString message; bool made; };
    const Case cases[] = {
        {"a new folder", QStringLiteral("sv0004"), QString(), true},
        {"an existing folder", QStringLiteral("sv0001"),
         QStringLiteral("\"%1\"は既に作成されています。").arg(area(QStringLiteral("sv0001"))), false},
        {"a way out of the root", QStringLiteral(".."), QStringLiteral("の作成に失敗しました。"), false},
        {"a separator", QStringLiteral("a/b"), QStringLiteral("の作成に失敗しました。"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        names = {c.typed};
        EXPECT_EQ(box->AddArea(), c.made);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(messages.contains(c.message));
        }
    }
    EXPECT_TRUE(QFileInfo(area(QStringLiteral("sv0004"))).isDir());
    EXPECT_FALSE(QFileInfo(JoinPath(folder.Root(), QStringLiteral("srv1/a"))).exists());
    ASSERT_TRUE(focus(area(QStringLiteral("sv0004"))));
    EXPECT_EQ(grid()->Cell(grid()->CurrentRow(), TServerSentakuBox::colName), kNewAreaText);
    // The next proposal counts on from the highest "sv" area.
    QString proposed;
    messages.onDialog = [&proposed](QObject* dialog) {
        if (auto* input = qobject_cast<TInputDlgBox*>(dialog))
            proposed = input->Value;
        return int(mrCancel);
    };
    box->AddArea();
    EXPECT_EQ(proposed, QStringLiteral("sv0005"));
}

TEST_F(ServerSentakuBoxTest, TheTwoThousandthAreaIsTheLast)
{
    open();
    box->Rows.resize(TServerSentakuBox::kMaxAreas);
    EXPECT_FALSE(box->AddArea());
    EXPECT_TRUE(messages.contains(QStringLiteral("これ以上の領域追加は行えません。(最大2000件)")));
}

TEST_F(ServerSentakuBoxTest, CopyIntoAFreeAreaAndNeverOntoItself)
{
    open();
    ASSERT_TRUE(focus(area(QStringLiteral("sv0001"))));
    ASSERT_TRUE(box->CopyPaste());
    box->RefreshKeyCaptions();
    EXPECT_EQ(key("F2"), QStringLiteral("F2:貼り付け"));
    EXPECT_FALSE(box->CopyPaste()); // onto itself: nothing but the source freed again
    TDataInfomation info;
    TDataInfomationRec rec;
    info.ReadDataInfo(area(QStringLiteral("sv0001")), rec);
    EXPECT_EQ(rec.STATUS, 1);

    ASSERT_TRUE(box->CopyPaste());
    ASSERT_TRUE(focus(area(QStringLiteral("sv0002"))));
    ASSERT_TRUE(box->CopyPaste());
    QFile copied(JoinPath(area(QStringLiteral("sv0002")), DataDbFileName));
    QFile original(JoinPath(area(QStringLiteral("sv0001")), DataDbFileName));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
    info.ReadDataInfo(area(QStringLiteral("sv0002")), rec);
    EXPECT_EQ(rec.DATALISTNAME, QStringLiteral("共有会社～コピー"));
    EXPECT_EQ(rec.SHARE_STATUS, 1);
    ASSERT_TRUE(focus(area(QStringLiteral("sv0002"))));
    EXPECT_EQ(grid()->Cell(grid()->CurrentRow(), TServerSentakuBox::colName), QStringLiteral("共有会社～コピー"));
}

TEST_F(ServerSentakuBoxTest, DeletingAnAreaRemovesItsFolder)
{
    open();
    ASSERT_TRUE(focus(area(QStringLiteral("sv0001"))));
    ASSERT_TRUE(box->DeleteArea());
    EXPECT_FALSE(QFileInfo::exists(area(QStringLiteral("sv0001"))));
    EXPECT_TRUE(messages.contains(QStringLiteral("選択中のデータを削除します。")));
    EXPECT_EQ(box->Rows.size(), 2u);
}

// Every file below a folder with its bytes (the system database, attached by the test
// itself, by its presence only).
QStringList filesOf(const QString& top)
{
    QStringList out;
    QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out << file + QLatin1Char(' ')
                + (file.endsWith(QStringLiteral("/qxaccdef.fdb"))
                       ? QByteArray("present")
                       : QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    out.sort();
    return out;
}

// The folder above the program's own data root, offered by 共有割当: its ShareDir folder is
// the data root, whose folders (the data folder with the system database and every data
// set among them) would be listed as free areas for F5. It is refused with a message, one
// that an older settings file already lists is left out of the drive list, and the data
// root is as it was.
TEST_F(ServerSentakuBoxTest, TheDataRootsParentIsNeverASharedRoot)
{
    const QString dataRoot = FixtureLayout::DataRoot(folder.Root());
    ASSERT_EQ(QFileInfo(dataRoot).fileName(), ShareDirName);
    const QString parent = QFileInfo(dataRoot).path();
    SystemDef().DATAROOT = dataRoot;
    const QStringList before = filesOf(dataRoot);
    open();
    for (const QString& offered : {parent, dataRoot}) {
        SCOPED_TRACE(offered.toStdString());
        messages.shown.clear();
        EXPECT_FALSE(box->MountFolder(offered));
        EXPECT_TRUE(messages.contains(QStringLiteral("共有フォルダとして割り当てることは出来ません。")));
        EXPECT_FALSE(messages.contains(QStringLiteral("ネットワークドライブの割り当てAPI")));
    }
    EXPECT_EQ(box->DriveLetters, QStringList{QStringLiteral("A")});

    TIniFile settings(SystemDef().INIFILE);
    settings.WriteString(QStringLiteral("SHAREDROOT"), QStringLiteral("Z"), parent);
    settings.WriteString(QStringLiteral("SHAREDROOTADD"), QStringLiteral("Z"), parent);
    box->BuildDriveList();
    EXPECT_EQ(box->DriveLetters, QStringList{QStringLiteral("A")});
    EXPECT_EQ(filesOf(dataRoot), before);
}

// F5 removes only a folder that the shared catalogue lists directly in the shared root:
// a row climbing into another area, a link to a folder outside and a second row on
// another area's folder are refused before the agreement box, and nothing is removed.
TEST_F(ServerSentakuBoxTest, AreaDeleteRemovesOnlyAListedAreaOfItsRoot)
{
    const QString outside = folder.Root() + QStringLiteral("/outside");
    dataSet(outside, QStringLiteral("外の会社"));
    ASSERT_TRUE(QFile::link(outside, area(QStringLiteral("sv0009"))));
    open();
    const QStringList before = filesOf(folder.Root());
    struct Case { const char* name; QString row; QString pasname; };
    const Case cases[] = {
        {"a link to a folder outside", area(QStringLiteral("sv0009")), area(QStringLiteral("sv0009"))},
        {"climbing into another area", area(QStringLiteral("sv0002")), area(QStringLiteral("sv0002/../sv0001"))},
        {"another area's folder", area(QStringLiteral("sv0002")), area(QStringLiteral("sv0001"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE SERVERDATALIST SET PASNAME=:P WHERE PASNAME=:R OR PASNAME=:P"),
             {{"P", c.pasname}, {"R", c.row}});
        box->LoadList(false);
        box->GridFill();
        messages.shown.clear();
        int agreementBoxes = 0;
        messages.onDialog = [&](QObject*) { ++agreementBoxes; return int(mrOk); };
        bool found = false;
        for (int r = 0; r < grid()->Rows() && !found; ++r) {
            const TDataListRec* rec = box->GetRowRecord(r);
            if (rec && rec->PASNAME == c.pasname && rec->GASSAN == 0) {
                grid()->SetCurrentCell(r, 0);
                found = true;
            }
        }
        ASSERT_TRUE(found);
        EXPECT_FALSE(box->DeleteArea());
        EXPECT_TRUE(messages.contains(QStringLiteral("このデータフォルダに対する処理は行えません。")));
        EXPECT_EQ(agreementBoxes, 0);
        EXPECT_EQ(filesOf(folder.Root()), before);
        exec(QStringLiteral("UPDATE SERVERDATALIST SET PASNAME=:R WHERE PASNAME=:P AND REC=(SELECT MAX(REC) FROM SERVERDATALIST WHERE PASNAME=:P)"),
             {{"P", c.pasname}, {"R", c.row}});
    }
}

// Every file below the shared root and the folder outside it (the databases by their size: the
// engine notes each attachment in a database's header, the refused hold's own among them) and
// every entry of the shared root, hidden ones and links too.
QStringList areaFiles(const QString& root, const QString& outside)
{
    QStringList out;
    for (const QString& line : filesOf(root) + filesOf(outside)) {
        const QString path = line.section(u' ', 0, 0);
        out << (path.endsWith(DataDbFileName) ? path + u' ' + QString::number(QFileInfo(path).size()) : line);
    }
    return out + QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The shared list's F5 and paste against what must refuse them: a program attached to the
// area's set or to one of its distributed sets, an area another computer took out after the
// list was read, and a paste target that is a link out of the shared root. Each is refused
// with the true reason, and the files, the shared rows and the hold records are as they were.
TEST_F(ServerSentakuBoxTest, EveryAreaRoadRefusesEveryHazardAndNothingChanges)
{
    const QString outside = folder.Root() + QStringLiteral("/outside");
    dataSet(outside, QStringLiteral("外の会社"));
    ASSERT_TRUE(QFile::link(outside, area(QStringLiteral("sv0009"))));
    const auto f5 = [this](const char* name) {
        return [this, name] {
            ASSERT_TRUE(focus(area(QLatin1String(name))));
            EXPECT_FALSE(box->DeleteArea());
        };
    };
    const auto paste = [this](const char* from, const char* to) {
        return [this, from, to] {
            ASSERT_TRUE(focus(area(QLatin1String(from))));
            ASSERT_TRUE(box->CopyPaste());
            ASSERT_TRUE(focus(area(QLatin1String(to))));
            EXPECT_FALSE(box->CopyPaste());
        };
    };
    const QString inUse = QStringLiteral("このデータは他のオペレータが使用中のため%1は行えません。");
    const QString taken = QStringLiteral("共有データは他のコンピュータで取得されているため、%1は行えません。");
    struct Case
    {
        const char* name;
        const char* takenOut;   // an area another computer takes out after the list is read, or ""
        const char* attachedTo; // an area's folder, or "" for nobody
        std::function<void()> road;
        QString told;
    };
    const Case cases[] = {
        {"F5, a program attached", "", "sv0001", f5("sv0001"), inUse.arg(QStringLiteral("削除"))},
        {"F5 of a consolidated set, a program attached to its distributed set", "", "sv0003/002", f5("sv0003"),
         inUse.arg(QStringLiteral("削除"))},
        {"F5 of an area taken out after the list read", "sv0001", "", f5("sv0001"),
         taken.arg(QStringLiteral("削除"))},
        {"paste over a set, a program attached", "", "sv0001", paste("sv0003", "sv0001"),
         inUse.arg(QStringLiteral("貼り付け"))},
        {"paste over a consolidated set, a program attached to its distributed set", "", "sv0003/002",
         paste("sv0001", "sv0003"), inUse.arg(QStringLiteral("貼り付け"))},
        {"paste into a free area taken out after the list read", "sv0002", "", paste("sv0001", "sv0002"),
         taken.arg(QStringLiteral("貼り付け"))},
        {"paste into an area that is a link", "", "", paste("sv0001", "sv0009"),
         QStringLiteral("このデータフォルダに対する処理は行えません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box = std::make_unique<TServerSentakuBox>();
        open();
        if (*c.takenOut)
            TDataInfomation().WriteShareStatus(area(QLatin1String(c.takenOut)), 2);
        std::unique_ptr<AttachmentHolder> other;
        if (*c.attachedTo) {
            other = std::make_unique<AttachmentHolder>(JoinPath(area(QLatin1String(c.attachedTo)), DataDbFileName), QString());
            ASSERT_TRUE(other->Holding()) << other->Output().toStdString();
        }
        const QStringList filesBefore = areaFiles(root, outside);
        const QString rowsQuery = QStringLiteral("SELECT REC || '|' || COALESCE(ENTTEXT,'') || '|' || PASNAME || '|' || DATALOCK"
                                                 " || '|' || DATA_STATUS FROM %1 ORDER BY REC, PASNAME");
        const QStringList rowsBefore = column(rowsQuery.arg(QStringLiteral("SERVERDATALIST")))
                                       + column(rowsQuery.arg(QStringLiteral("CHILD_SERVERDATALIST")));
        messages.shown.clear();
        c.road();
        EXPECT_TRUE(messages.contains(c.told)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(areaFiles(root, outside).join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
        EXPECT_EQ((column(rowsQuery.arg(QStringLiteral("SERVERDATALIST")))
                   + column(rowsQuery.arg(QStringLiteral("CHILD_SERVERDATALIST"))))
                      .join(u'\n')
                      .toStdString(),
                  rowsBefore.join(u'\n').toStdString());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:'")),
                  QStringLiteral("0"));
        if (*c.takenOut) // it comes home again for the next case
            TDataInfomation().WriteShareStatus(area(QLatin1String(c.takenOut)), 1);
    }
}

// A paste of an earlier build onto an area that was a link left the link under a hidden work
// name: the list's reading removes the link (never what it points to), lists no hidden folder
// as an area, and F5 goes ahead.
TEST_F(ServerSentakuBoxTest, AWorkLinkLeftBesideTheAreasIsRemovedAndNeverListed)
{
    const QString outside = folder.Root() + QStringLiteral("/outside");
    dataSet(outside, QStringLiteral("外の会社"));
    const QStringList outsideBefore = filesOf(outside);
    const QString leftover = area(QStringLiteral(".sv0009-new-Ab12Cd"));
    ASSERT_TRUE(QFile::link(outside, leftover));
    open();
    EXPECT_FALSE(QFileInfo(leftover).isSymLink());
    EXPECT_EQ(filesOf(outside), outsideBefore);
    EXPECT_FALSE(messages.contains(QStringLiteral("ルート・システムディレクトリは、削除できません。")));
    for (const TDataSentakuRec& row : box->Rows)
        EXPECT_FALSE(QFileInfo(row.PASNAME).fileName().startsWith(u'.')) << row.PASNAME.toStdString();
    EXPECT_EQ(box->Rows.size(), 3u);

    ASSERT_TRUE(QFile::link(outside, leftover)); // left again after the list was read
    ASSERT_TRUE(focus(area(QStringLiteral("sv0001"))));
    EXPECT_TRUE(box->DeleteArea());
    EXPECT_FALSE(QFileInfo::exists(area(QStringLiteral("sv0001"))));
    EXPECT_FALSE(QFileInfo(leftover).isSymLink());
    EXPECT_EQ(filesOf(outside), outsideBefore);
    EXPECT_FALSE(messages.contains(QStringLiteral("ルート・システムディレクトリは、削除できません。")));
}

// A shared root is written by the office's accounts by design: its folders may be writable by
// this account's own group (2775), never by another account's group or by everyone. Each road
// of the shared list is refused on such a folder, with why and the way out, before it changes
// anything; the own group's area goes ahead.
TEST_F(ServerSentakuBoxTest, EveryAreaRoadAsksTheSharedFoldersRule)
{
    const gid_t own = ::getegid();
    const gid_t foreign = own == 1 ? 2 : 1; // a group this account is not in
    const auto setUpFolder = [](const QString& path, gid_t group, mode_t mode) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const auto f5 = [this] {
        EXPECT_TRUE(focus(area(QStringLiteral("sv0001"))));
        return box->DeleteArea();
    };
    const auto paste = [this] {
        EXPECT_TRUE(focus(area(QStringLiteral("sv0003"))));
        EXPECT_TRUE(box->CopyPaste());
        EXPECT_TRUE(focus(area(QStringLiteral("sv0001"))));
        return box->CopyPaste();
    };
    const auto add = [this] {
        names << QStringLiteral("sv0100");
        return box->AddArea();
    };
    const auto takeOut = [this] {
        EXPECT_TRUE(focus(area(QStringLiteral("sv0001"))));
        box->F12Click(); // chosen, it closes the list with the area
        return !messages.contains(QStringLiteral("共有フォルダに対する処理は行えません。"));
    };
    struct Case
    {
        const char* name;
        const char* folder; // "" for the shared root
        bool foreignGroup;
        mode_t mode;
        std::function<bool()> road;
    };
    const Case cases[] = {
        {"F5, an area of another account's group", "sv0001", true, 02775, f5},
        {"F5, an area everyone may write", "sv0001", false, 0777, f5},
        {"paste, an area of another account's group", "sv0001", true, 02775, paste},
        {"add, a shared root of another account's group", "", true, 02775, add},
        {"take-out, a shared root of another account's group", "", true, 02775, takeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box = std::make_unique<TServerSentakuBox>();
        open();
        const QString path = *c.folder ? area(QLatin1String(c.folder)) : root;
        setUpFolder(path, c.foreignGroup ? foreign : own, c.mode);
        const QStringList before = filesOf(root) + QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        messages.shown.clear();
        EXPECT_FALSE(c.road());
        EXPECT_TRUE(messages.contains(QStringLiteral("共有フォルダに対する処理は行えません。")))
            << messages.texts().join(u'|').toStdString();
        EXPECT_EQ((filesOf(root) + QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)).join(u'\n').toStdString(),
                  before.join(u'\n').toStdString());
        setUpFolder(path, own, 0755);
    }

    // The office's own group: the area goes.
    box = std::make_unique<TServerSentakuBox>();
    open();
    setUpFolder(root, own, 02775);
    setUpFolder(area(QStringLiteral("sv0001")), own, 02775);
    messages.shown.clear();
    EXPECT_TRUE(f5()) << messages.texts().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(area(QStringLiteral("sv0001"))));
}

TEST_F(ServerSentakuBoxTest, SortByHeadingsIsRememberedAtClose)
{
    open();
    EXPECT_EQ(box->SortCol, 5); // nothing saved yet: the folder column ascending
    box->SortByColumn(2);
    EXPECT_EQ(box->SortDesc, 0);
    box->SortByColumn(2);
    EXPECT_EQ(box->SortDesc, 1);
    EXPECT_TRUE(grid()->Heading(2).endsWith(QStringLiteral("▼")));
    box->SortByColumn(0); // the number column does not sort
    EXPECT_EQ(box->SortCol, 2);
    box->ESCClick();

    TServerSentakuBox next;
    next.DriveLetter = QStringLiteral("A");
    next.Setup(1);
    EXPECT_EQ(next.SortCol, 2);
    EXPECT_EQ(next.SortDesc, 1);
}

TEST_F(ServerSentakuBoxTest, EachRootListsOnlyItsOwnAreas)
{
    const QString root2 = makeRoot(QStringLiteral("srv2"));
    QDir().mkpath(JoinPath(root2, QStringLiteral("sv0001")));
    open(QStringLiteral("B"));
    const auto* drives = box->findChild<QComboBox*>(QStringLiteral("cmbDrive"));
    EXPECT_EQ(drives->count(), 2);
    EXPECT_EQ(box->ShareRoot, root2);
    ASSERT_EQ(box->Rows.size(), 1u);
    EXPECT_EQ(box->Rows[0].PASNAME, JoinPath(root2, QStringLiteral("sv0001")));

    box->findChild<QComboBox*>(QStringLiteral("cmbDrive"))->setCurrentIndex(0);
    EXPECT_EQ(box->DriveLetter, QStringLiteral("A"));
    EXPECT_EQ(box->Rows.size(), 3u);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='B'")), QStringLiteral("1"));
}

} // namespace
