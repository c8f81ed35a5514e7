// The roads that replace, rebuild or remove a data set, stand-alone, with the program killed at
// each of their steps: at the next start the set is online and whole, the run's work files and
// its status are gone, the row is free, and the next F7 restores into the row.
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

#include "core/DataSetGate.h"
#include "core/MessageHook.h"
#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"
#include "core/TDataSentakuListCtl.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/fixture/CrashChild.h"

namespace {

class RowRunKillTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        backupFolder = useWorkFolders();
    }
    // Whether a program can open the set's database now (it is online).
    static bool opens(const QString& dataFolder) { return DataSetOpens(dataFolder); }
    // The status the information file holds, read as it is on the disk (a read through the
    // program would clear a gone run's status itself).
    static QString storedStatus(const QString& dataFolder)
    {
        QFile file(TDataInfomation::IniFileName(dataFolder));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("^STATUS=(\\d+)"), QRegularExpression::MultilineOption).match(QString::fromLatin1(file.readAll()));
        return m.hasMatch() ? m.captured(1) : QString();
    }
    QString backupFolder;
};

// In the child: the road QX_KILL_ROAD on the catalogue and data sets of the parent, killed at
// the point it was given.
TEST_F(RowRunKillTest, Child)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    messages.onDialog = [](QObject*) { return int(mrOk); };
    const QString road = qEnvironmentVariable("QX_KILL_ROAD");
    auto module = openModule({QStringLiteral("SyoriType=0")});
    if (road == QStringLiteral("f7")) {
        selectRow(*module, 1);
        module->DataFukugen(qEnvironmentVariable("QX_KILL_BACKUP"));
    } else if (road == QStringLiteral("rebuild")) {
        // 情報 opened on the row and its F7 confirmed, as an operator does.
        messages.onDialog = [this](QObject* dialog) {
            auto* details = qobject_cast<TDataSyosaiInfoBox*>(dialog);
            if (!details)
                return int(mrOk);
            details->open();
            messages.answer(mrOk);
            details->findChild<QPushButton*>(QStringLiteral("F7"))->click();
            return details->result();
        };
        selectRow(*module, 1);
        module->findChild<QPushButton*>(QStringLiteral("btnDataInfo"))->click();
    } else if (road == QStringLiteral("shared-rebuild")) {
        // 情報 of a shared area, its F7 confirmed: the area is data set 1's folder.
        TDataListRec area;
        area.REC = 1;
        area.SHOUGOU = shougou(source);
        area.PASNAME = source;
        TDataSyosaiInfoBox details;
        details.ServerMode = 1;
        details.SharedArea = source;
        details.ListRow = &area;
        details.DataFolder = source;
        details.ListName = area.SHOUGOU;
        details.Setup(1);
        details.open();
        messages.answer(mrOk);
        details.findChild<QPushButton*>(QStringLiteral("F7"))->click();
    } else if (road == QStringLiteral("paste")) {
        copyAndPaste(*module, 1, 2);
    } else {
        selectRow(*module, 2);
        module->DataDelete(true);
    }
    ADD_FAILURE() << "the run was not cut";
}

struct KillCase
{
    const char* name;
    const char* road;
    const char* point;
    int rec; // the row whose set the road replaces or removes
    // The record of a copy an earlier rebuild kept is left after the operator moved that copy away.
    bool keptRecordLeft = false;
};

void PrintTo(const KillCase& c, std::ostream* out)
{
    *out << c.name;
}

const KillCase kKills[] = {
    {"F7 killed with the row held", "f7", "restore-work-ready", 1},
    {"F7 killed with its half restore written", "f7", "restore-written", 1},
    {"F7 killed with the set shut down, its copy validated", "f7", "restore-shut-down", 1},
    {"paste over a set killed with its copy staged", "paste", "folder-swap-staged", 2},
    {"paste over a set killed with the folders exchanged", "paste", "folder-swap-exchanged", 2},
    {"F5 killed with the hold recorded", "f5", "gate-recorded", 2},
    {"F5 killed with the set shut down", "f5", "gate-shut-down", 2},
    {"rebuild killed with the hold recorded", "rebuild", "gate-recorded", 1},
    {"rebuild killed with the row held and its status written", "rebuild", "rebuild-held", 1},
    {"rebuild killed with its safety copy made", "rebuild", "rebuild-copied", 1},
    {"rebuild killed with its restore written beside the set", "rebuild", "restore-written", 1},
    {"rebuild killed with the set shut down, its restore validated", "rebuild", "restore-shut-down", 1},
    {"rebuild killed with the database replaced", "rebuild", "rebuild-replaced", 1},
    {"a shared area's rebuild killed with the area's hold recorded", "shared-rebuild", "area-gate-recorded", 1},
    {"a shared area's rebuild killed with the area shut down", "shared-rebuild", "area-gate-shut-down", 1},
    {"a shared area's rebuild killed with its copy made", "shared-rebuild", "rebuild-copied", 1},
    {"a shared area's rebuild killed with its copy restored", "shared-rebuild", "restore-shut-down", 1},
    {"a shared area's rebuild killed with the area's database replaced", "shared-rebuild", "rebuild-replaced", 1},
    {"rebuild killed with its safety copy made, an earlier kept copy's record left", "rebuild", "rebuild-copied", 1, true},
};

// Each kill its own test, so a slow machine bounds one road's kill and next start. With keptCopy,
// the row's folder holds a safety copy a failed rebuild kept, recorded as kept: the only whole copy
// of the data set as it was before that rebuild, named to the operator. The next start then puts
// the row right as ever and leaves that copy as it was, byte for byte.
class RowRunKillAt : public RowRunKillTest, public ::testing::WithParamInterface<KillCase>
{
protected:
    void killAndStartAgain(bool keptCopy)
    {
        const KillCase& c = GetParam();
        SCOPED_TRACE(c.name);
        {
            auto module = openModule({QStringLiteral("SyoriType=0")});
            selectRow(*module, 1);
            ASSERT_EQ(module->DataHozon(backupFolder), 1);
            ASSERT_TRUE(copyAndPaste(*module, 1, 2)); // row 2 holds a set of its own
        }
        const QString company = shougou(source); // both sets' data
        const QString rowFolder = c.rec == 1 ? source : target;
        const QString kept = rowFolder + QStringLiteral("/qxacc.fd_");
        QByteArray keptBytes;
        if (keptCopy) {
            ASSERT_TRUE(QFile::copy(rowFolder + QStringLiteral("/qxacc.fdb"), kept));
            ASSERT_TRUE(TDataInfomation::RecordKeptRebuildCopy(rowFolder, true));
            keptBytes = fileBytes(kept);
            ASSERT_FALSE(keptBytes.isEmpty());
        }
        if (c.keptRecordLeft) {
            ASSERT_TRUE(TDataInfomation::RecordKeptRebuildCopy(rowFolder, true));
        }
        QProcessEnvironment env = childEnvironment(backupFolder);
        env.insert(QStringLiteral("QX_KILL_ROAD"), QString::fromLatin1(c.road));
        d->IBDatabaseDAT.Close(); // this program's own attachment is another program's to the child
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("RowRunKillTest.Child"), c.point, env, &output)) << output.toStdString();

        auto module = openModule({QStringLiteral("SyoriType=0")}); // the next start
        if (QLatin1String(c.road) == QLatin1String("shared-rebuild")) {
            // The shared list's read of the area: a gone run's hold given back, its status read.
            TDataSentakuListCtl sharedList;
            sharedList.FServerList = 1;
            UndoEndedAreaHolds(sharedList);
            TDataInfomationRec read;
            TDataInfomation().ReadDataInfo(rowFolder, read);
        }
        EXPECT_TRUE(opens(rowFolder));
        EXPECT_EQ(shougou(rowFolder), company);
        EXPECT_EQ(CutRestoreLeftovers(rowFolder), keptCopy ? QStringList {QStringLiteral("qxacc.fd_")} : QStringList());
        EXPECT_EQ(fileBytes(kept), keptBytes);
        EXPECT_EQ(storedStatus(rowFolder), QStringLiteral("1"));
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1").arg(c.rec)), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")), QStringLiteral("0"));

        messages.shown.clear();
        selectRow(*module, c.rec);
        EXPECT_EQ(module->DataFukugen(backupFolder), 1) << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(opens(rowFolder));
        EXPECT_EQ(fileBytes(kept), keptBytes);
    }
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_P(RowRunKillAt, IsPutRightAtTheNextStartAndTheNextF7Restores)
{
    killAndStartAgain(false);
}

INSTANTIATE_TEST_SUITE_P(Roads, RowRunKillAt, ::testing::ValuesIn(kKills),
                         [](const ::testing::TestParamInfo<KillCase>& row) {
                             std::string road = row.param.road;
                             std::replace(road.begin(), road.end(), '-', '_');
                             return road + "At" + std::to_string(row.index);
                         });

// A later run on a row whose folder holds a rebuild's kept safety copy, killed at its steps.
class KeptCopyKillAt : public RowRunKillAt
{
};

const KillCase kKeptCopyKills[] = {
    {"F7 killed with the row held", "f7", "restore-work-ready", 1},
    {"F7 killed with its half restore written", "f7", "restore-written", 1},
    {"F7 killed with the set shut down, its copy validated", "f7", "restore-shut-down", 1},
    {"F5 killed with the hold recorded", "f5", "gate-recorded", 2},
    {"F5 killed with the set shut down", "f5", "gate-shut-down", 2},
};

TEST_P(KeptCopyKillAt, LeavesTheKeptCopyAsItWasAndIsPutRightAtTheNextStart)
{
    killAndStartAgain(true);
}

INSTANTIATE_TEST_SUITE_P(Roads, KeptCopyKillAt, ::testing::ValuesIn(kKeptCopyKills),
                         [](const ::testing::TestParamInfo<KillCase>& row) {
                             return std::string(row.param.road) + "At" + std::to_string(row.index);
                         });

} // namespace
