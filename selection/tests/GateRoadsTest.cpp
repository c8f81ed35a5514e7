// Every road that removes or replaces a data set, against the hazards it must refuse, on this
// computer: a program attached to the set or to one of its distributed sets, and a free row's
// folder that holds a set nobody listed. Each cell is refused with the true reason, and the
// sets, their files and the catalogue rows are as they were.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/TDM.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

class GateRoadsTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        SystemDef().DataDir.clear(); // no data set in use here
        child = source + QStringLiteral("/001");
        // A backup of data set 1, for the restores.
        backupFolder = useWorkFolders();
        {
            auto saving = openModule({QStringLiteral("SyoriType=0")});
            selectRow(*saving, 1);
            ASSERT_EQ(saving->DataHozon(backupFolder), 1);
        }
        freeName = value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=2"));
        messages.onDialog = [this](QObject* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                boxes << box->Message;
            return int(mrOk);
        };
    }
    void TearDown() override
    {
        module.reset();
        SelectionCatalogueTest::TearDown();
    }
    // Each cell starts from the fixture's two rows: data set 1 alone, row 2 free and empty.
    void reset()
    {
        module.reset();
        boxes.clear();
        messages.shown.clear();
        QDir(child).removeRecursively();
        QDir(target).removeRecursively();
        exec(QStringLiteral("DELETE FROM CHILD_DATALIST"));
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=0, DATA_STATUS=0, NETDRIVE=0, KYOYULOCK=0, PASNAME=:P WHERE REC=1"),
             {{"P", source}});
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:N WHERE REC=2"), {{"N", freeName}});
    }
    // Data set 1 as a consolidated set with one distributed set in its sub-folder.
    void consolidate()
    {
        copyDataSetFiles(source, child); // a database and its information file, as F3 makes one
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, 1, :P, 10)"), {{"P", child}});
    }
    // Every file of the two rows' folders: by its bytes, a database by its size and company (an
    // attached program's and the refused hold's attachments are noted in its header).
    QStringList files() const
    {
        QStringList out;
        for (const QString& line : TreeHashes({source, target})) {
            const QString path = line.section(u' ', 0, 0);
            out << (path.endsWith(QLatin1String("qxacc.fdb"))
                        ? path + u' ' + QString::number(QFileInfo(path).size()) + u' ' + shougou(QFileInfo(path).path())
                        : line);
        }
        return out;
    }
    QStringList rows()
    {
        return column(QStringLiteral("SELECT REC || '|' || COALESCE(ENTTEXT,'') || '|' || COALESCE(PASNAME,'') || '|' || NETDRIVE"
                                     " || '|' || DATALOCK || '|' || COALESCE(DATA_STATUS, 0) FROM DATALIST ORDER BY REC"))
               + column(QStringLiteral("SELECT REC || '|' || ROWNO || '|' || PASNAME FROM CHILD_DATALIST ORDER BY REC, ROWNO"));
    }

    // A backup of data set 1 in a save folder, and the row's set made another company's than
    // the backup's: a stand-alone F7 of it onto a consolidated set removes its distributed sets.
    QString anotherCompanysBackup()
    {
        const QString usb = useWorkFolders();
        {
            const std::unique_ptr<TDataSentakuBox> saving = openModule({QStringLiteral("SyoriType=0")});
            selectRow(*saving, 1);
            EXPECT_EQ(saving->DataHozon(usb), 1);
        }
        EXPECT_TRUE(d->fnAccDatConnected(QString(), source, false));
        {
            FbTransactionGuard tr(d->IBTransactionDAT);
            FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
            q.ExecQuery();
            tr.Commit();
        }
        d->AccDatDisconnect(source, false, false);
        TDataInfomation info;
        TDataInfomationRec rec;
        EXPECT_TRUE(info.ReadDataInfo(source, rec));
        rec.SHOUGOU = QStringLiteral("別会社");
        info.WriteIniFile(source, QString(), rec);
        exec(QStringLiteral("UPDATE DATALIST SET SHOUGOU='別会社' WHERE REC=1"));
        return usb;
    }
    QString runRecords() { return value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")); }

    std::unique_ptr<TDataSentakuBox> module;
    QString child;
    QString freeName; // row 2's text as the fixture has it
    QString backupFolder;
    QStringList boxes;
};

TEST_F(GateRoadsTest, EveryRoadRefusesEveryHazardAndNothingChanges)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* attachedTo; // "set", "child" or "" for nobody
        std::function<void()> road;
        QString told;
    };
    const auto f5 = [this] {
        selectRow(*module, 1);
        module->DataDelete(true);
    };
    const auto unlisted = [this] { copyDataSetFiles(source, target); };
    QString usb;
    const auto f7 = [this](int rec) {
        return [this, rec] {
            selectRow(*module, rec);
            module->DataFukugen(backupFolder);
        };
    };
    const Case cases[] = {
        {"F5, a program attached", {}, "set", f5, QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。")},
        {"F5 of a damaged row, a program attached",
         [this] { exec(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1")); }, "set", f5,
         QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。")},
        {"F5 of a consolidated set, a program attached to its distributed set",
         [this] { consolidate(); }, "child", f5,
         QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため削除は行えません。")},
        {"F5 of a consolidated set whose distributed set's folder others may write",
         [this] {
             consolidate();
             QFile::setPermissions(child, QFile::Permissions(0x7777));
         },
         "", f5, QStringLiteral("このデータフォルダに対する処理は行えません。")},
        {"paste over a consolidated set, a program attached to its distributed set",
         [this] {
             consolidate();
             copyDataSetFiles(source, target);
             exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='貼り付け元' WHERE REC=2"));
         },
         "child", [this] { copyAndPaste(*module, 2, 1); },
         QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため貼り付けは行えません。")},
        {"F4 割当解除 of a taken shared set, a program attached to the working copy",
         [this] {
             const QString area = folder.Root() + QStringLiteral("/share/QXSHARE/sv0001");
             QDir().mkpath(area);
             TDataInfomation().WriteShareStatus(area, 2);
             exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=1, PASNAME=:P WHERE REC=1"), {{"P", area}});
         },
         "set",
         [this] {
             selectRow(*module, 1);
             module->KyoyuDataKaijo();
         },
         QStringLiteral("このデータは他のオペレータが使用中のため割当解除は行えません。")},
        {"paste into a free row whose folder holds an unlisted set", unlisted, "",
         [this] { copyAndPaste(*module, 1, 2); },
         QStringLiteral("このフォルダには既に会計データがあるため、貼り付けは行えません。")},
        {"F7 into a free row whose folder holds an unlisted set", unlisted, "", f7(2),
         QStringLiteral("このフォルダには既に会計データがあるため、復元は行えません。")},
        {"F7 over a consolidated set, a program attached to its distributed set", [this] { consolidate(); }, "child",
         f7(1), QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため復元は行えません。")},
        // Last: it makes the row's set another company's.
        {"F7 of another company's backup onto a consolidated set, a program attached to its distributed set",
         [&] {
             consolidate();
             usb = anotherCompanysBackup();
         },
         "child",
         [&] {
             selectRow(*module, 1);
             module->DataFukugen(usb);
         },
         QStringLiteral("分散データが他のオペレータまたはプログラムで使用中のため復元は行えません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.arrange)
            c.arrange();
        std::unique_ptr<AttachmentHolder> other;
        if (*c.attachedTo) {
            const QString to = QLatin1String(c.attachedTo) == QLatin1String("set") ? source : child;
            other = std::make_unique<AttachmentHolder>(to + QStringLiteral("/qxacc.fdb"), QString());
            ASSERT_TRUE(other->Holding()) << other->Output().toStdString();
        }
        module = openModule({QStringLiteral("SyoriType=0")});
        const QStringList filesBefore = files();
        const QStringList rowsBefore = rows();
        c.road();
        EXPECT_TRUE(messages.contains(c.told) || boxes.contains(c.told))
            << (messages.texts() + boxes).join(u'|').toStdString();
        EXPECT_EQ(files().join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
        EXPECT_EQ(rows().join(u'\n').toStdString(), rowsBefore.join(u'\n').toStdString());
        EXPECT_EQ(runRecords(), QStringLiteral("0"));
    }
}

// A stand-alone F7 of another company's backup onto a consolidated set, nobody attached: its
// distributed sets, held by the restore's gate, go once the restore is done, with their rows.
TEST_F(GateRoadsTest, AnotherCompanysRestoreOntoAConsolidatedSetRemovesItsDistributedSets)
{
    reset();
    consolidate();
    const QString usb = anotherCompanysBackup();
    module = openModule({QStringLiteral("SyoriType=0")});
    messages.shown.clear();
    selectRow(*module, 1);
    EXPECT_EQ(module->DataFukugen(usb), 1) << (messages.texts() + boxes).join(u'|').toStdString();
    EXPECT_NE(shougou(source), QStringLiteral("別会社"));
    EXPECT_FALSE(QFileInfo::exists(child));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringLiteral("0"));
    EXPECT_EQ(runRecords(), QStringLiteral("0"));
}

} // namespace
