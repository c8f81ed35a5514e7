// Paste and F7 through a server of the test's own, under each name of this computer, against the
// hazards the gate refuses: a free row's folder that holds a set nobody listed, a consolidated
// set whose distributed set another program has open, and a set another program has open, before
// the act or from the middle of the paste. Each is refused with the
// true reason before anything changes: the sets, their files, the catalogue rows and the
// settings rows are as they were.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/GatedChild.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

class ServerGateRoadsTest : public OwnServerCatalogueTest
{
protected:
    // Every file of the two rows' folders by its bytes, a database by its size (an attached
    // program's and a refused hold's attachments are noted in its header).
    QStringList files() const
    {
        QStringList out;
        for (const QString& line : TreeHashes({source, target})) {
            const QString path = line.section(u' ', 0, 0);
            out << (path.endsWith(QLatin1String("qxacc.fdb")) ? path + u' ' + QString::number(QFileInfo(path).size())
                                                               : line);
        }
        return out;
    }
    QStringList rows()
    {
        return column(QStringLiteral("SELECT REC || '|' || COALESCE(ENTTEXT,'') || '|' || COALESCE(PASNAME,'') || '|' || NETDRIVE"
                                     " || '|' || DATALOCK || '|' || COALESCE(DATA_STATUS, 0) || '|' || GASSAN"
                                     " FROM DATALIST ORDER BY REC"))
               + column(QStringLiteral("SELECT REC || '|' || ROWNO || '|' || PASNAME FROM CHILD_DATALIST ORDER BY REC, ROWNO"))
               + column(QStringLiteral("SELECT SCODE FROM SYSREG WHERE SCODE STARTING WITH 'RUN' ORDER BY SCODE"));
    }
};

TEST_F(ServerGateRoadsTest, PasteAndF7AreRefusedOverAnUnlistedSetOrADistributedSetInUseAndNothingChanges)
{
    if (!server)
        GTEST_SKIP();
    SystemDef().DataDir.clear(); // no data set in use here
    const QString child = source + QStringLiteral("/001");
    // Row 2's folder holds a copy of data set 1 that its free row does not list.
    copyDataSetFiles(source, target);
    const auto consolidate = [&] {
        copyDataSetFiles(source, child); // a database and its information file, as F3 makes one
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, GASSAN) "
                            "SELECT REC, 1, GROUPID, :P, 10 FROM DATALIST WHERE REC=1"),
             {{"P", child}});
    };
    QStringList boxes;
    messages.onDialog = [&boxes](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            boxes << box->Message;
        return int(mrOk);
    };
    struct Case
    {
        const char* name;
        std::function<void()> arrange; // once, before the case's runs under each name
        QString attachedTo; // the folder whose database another program has open (none when empty)
        std::function<void(TDataSentakuBox&)> road;
        QString told;
    };
    const auto f7 = [this](int rec) {
        return [this, rec](TDataSentakuBox& module) {
            selectRow(module, rec);
            EXPECT_EQ(module.DataFukugen(backupFolder), 0);
        };
    };
    const Case cases[] = {
        {"paste into a free row whose folder holds an unlisted set", {}, {},
         [](TDataSentakuBox& module) { copyAndPaste(module, 1, 2); },
         QStringLiteral("このフォルダには既に会計データがあるため、貼り付けは行えません。")},
        {"F7 into a free row whose folder holds an unlisted set", {}, {}, f7(2),
         QStringLiteral("このフォルダには既に会計データがあるため、復元は行えません。")},
        {"paste over a consolidated set, a program attached to its distributed set",
         [&] {
             consolidate();
             exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='貼り付け元' WHERE REC=2"));
         },
         child, [](TDataSentakuBox& module) { copyAndPaste(module, 2, 1); },
         QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため貼り付けは行えません。")},
        {"F7 over a consolidated set, a program attached to its distributed set", {}, child, f7(1),
         QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため復元は行えません。")},
        // Told as in use, and in no failed restore's box.
        {"paste over a set, a program attached to it", {}, source,
         [](TDataSentakuBox& module) { copyAndPaste(module, 2, 1); },
         QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange)
            c.arrange();
        std::unique_ptr<AttachmentHolder> other;
        if (!c.attachedTo.isEmpty()) {
            other = std::make_unique<AttachmentHolder>(server->Host() + u':' + c.attachedTo + QStringLiteral("/qxacc.fdb"),
                                                       QString(), QStringLiteral("AMBREL"), server->Password());
            ASSERT_TRUE(other->Holding()) << other->Output().toStdString();
        }
        for (const QString& host : serverHostsOfThisComputer()) {
            SCOPED_TRACE(host.toStdString());
            startAs(host);
            boxes.clear();
            messages.shown.clear();
            const QStringList filesBefore = files();
            const QStringList rowsBefore = rows();
            {
                auto module = openModule({QStringLiteral("SyoriType=0")});
                c.road(*module);
            }
            EXPECT_TRUE(messages.contains(c.told) || boxes.contains(c.told))
                << (messages.texts() + boxes).join(u'|').toStdString();
            EXPECT_EQ((messages.texts() + boxes).filter(QStringLiteral("データベースのリストアに失敗しました。")), QStringList());
            EXPECT_EQ(files().join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
            EXPECT_EQ(rows().join(u'\n').toStdString(), rowsBefore.join(u'\n').toStdString());
        }
    }
}

// In the child: the paste of row 1 over row 2's set through the parent's server, paused where
// QX_FAULT_PAUSE says while the parent attaches another program to row 2's set.
TEST_F(ServerGateRoadsTest, PasteChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    useParentsServer();
    QStringList boxes;
    messages.onDialog = [&boxes](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            boxes << box->Message;
        return int(mrOk);
    };
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        EXPECT_FALSE(copyAndPaste(*module, 1, 2));
    }
    const QStringList told = messages.texts() + boxes;
    EXPECT_EQ(told.filter(QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。")).size(), 1)
        << told.join(u'|').toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("データベースのリストアに失敗しました。")), QStringList()) << told.join(u'|').toStdString();
}

// A program that attaches to the target set through the server once the paste's copy is
// restored beside it, before the copy's own shutdown for the swap: the engine refuses that
// shutdown, the paste is told as in use and in no failed restore's box, and the set, its files,
// the catalogue rows and the runs' records are as they were.
TEST_F(ServerGateRoadsTest, AProgramAttachingBeforeThePastesShutdownIsToldAsInUseAndNothingChanges)
{
    if (!server)
        GTEST_SKIP();
    SystemDef().DataDir.clear(); // no data set in use here
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        ASSERT_TRUE(copyAndPaste(*module, 1, 2)); // row 2 holds a set of its own
    }
    const QStringList filesBefore = files();
    const QStringList rowsBefore = rows();
    const QString dataBefore = contents(target);
    d->IBDatabaseDAT.Close();
    GatedChild child(QStringLiteral("ServerGateRoadsTest.PasteChild"),
                     cutChildEnvironment({{QStringLiteral("QX_FAULT_PAUSE"), QStringLiteral("restore-written")}}));
    ASSERT_TRUE(child.PausedAt("restore-written")) << child.Output().constData();
    AttachmentHolder other(server->Host() + u':' + target + QStringLiteral("/qxacc.fdb"), QString(), QStringLiteral("AMBREL"),
                           server->Password());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    ASSERT_TRUE(child.Release());
    const ChildEnd end = child.Finished();
    EXPECT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
    other.Kill();

    EXPECT_EQ(files().join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
    EXPECT_EQ(rows().join(u'\n').toStdString(), rowsBefore.join(u'\n').toStdString());
    EXPECT_EQ(contents(target), dataBefore); // online, its data as it was
}

} // namespace
