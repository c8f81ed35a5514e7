// A paste killed at each of its steps: the copy is swapped into the target folder and the
// catalogue row follows. Whichever step the cut came after, the next list read leaves both
// data sets usable, frees what the killed run held, and lists the target's row as what its
// folder holds.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/DataFolderReplace.h"
#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

const QString kSourceName = QStringLiteral("甲データ");
const QString kTargetName = QStringLiteral("乙データ");
const QString kPastedName = QStringLiteral("甲データ～コピー");

FixtureSystem twoDataSets()
{
    FixtureSystem sys;
    FixtureDataSet second;
    second.rec = 2;
    second.company.entText = kTargetName;
    sys.dataSets.push_back(second);
    sys.dataSets[0].company.entText = kSourceName;
    return sys;
}

class PasteCutTest : public SystemDbTest
{
protected:
    // The catalogue's name of a row.
    QString rowName(int rec)
    {
        return value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=:R"), {{"R", rec}});
    }
    static QStringList marks(const QString& parent)
    {
        return QDir(parent).entryList({QStringLiteral(".*-cat-*"), QStringLiteral(".*-new-*"), QStringLiteral(".*-old-*")},
                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static int status(const QString& folder)
    {
        return TIniFile(TDataInfomation::IniFileName(folder)).ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1);
    }
};

// In the child: the paste of QX_PASTE_SOURCE onto row QX_PASTE_REC (folder QX_PASTE_TARGET)
// of the system database in QX_PASTE_SYSDIR, step by step as the data selection takes them.
TEST_F(PasteCutTest, CrashChildPastes)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    const QString source = qEnvironmentVariable("QX_PASTE_SOURCE");
    const QString target = qEnvironmentVariable("QX_PASTE_TARGET");
    SystemDef().SYSDIR = qEnvironmentVariable("QX_PASTE_SYSDIR");
    AddSafeDirectoryRoot(SystemDef().SYSDIR);
    d->IBDatabaseDEF.Close();
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    TDataInfomation info;
    ASSERT_TRUE(info.WriteDataStatus(source, 6)); // F2: the source is being copied from
    FaultPoint("paste-copied-from");
    ASSERT_TRUE(info.WriteDataStatus(target, 7));
    {
        DataFolderReplace replace(target);
        ASSERT_TRUE(replace.IsValid());
        ASSERT_TRUE(fnCopyDirectory(JoinPath(source, QStringLiteral("*")), replace.StagingPath()));
        ASSERT_TRUE(info.WriteDataStatus(replace.StagingPath(), 7));
        ASSERT_TRUE(replace.MarkCatalogueToFollow());
        ASSERT_TRUE(replace.Commit());
    }
    FaultPoint("paste-swapped");
    // The pasted data set takes its new name, in its database and its information file, and
    // the row follows.
    TDataInfomationRec pasted;
    ASSERT_TRUE(info.ReadDataBaseInfo(target, pasted));
    pasted.DATALISTNAME = kPastedName;
    info.UpdateDataInfomation(SystemDef().HOSTNAME, target, pasted);
    ASSERT_TRUE(info.WriteIniFile(target, QStringLiteral("DATAINFO"), pasted));
    exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:E WHERE REC=:R"),
         {{"E", kPastedName}, {"R", qEnvironmentVariable("QX_PASTE_REC").toInt()}});
    FaultPoint("paste-row-written");
    DataFolderReplace::CatalogueWritten(target);
    info.WriteDataStatus(target, 1);
    info.WriteDataStatus(source, 1);
}

TEST_F(PasteCutTest, EveryCutLeavesBothDataSetsUsableAndTheCatalogueTrue)
{
    struct Case
    {
        const char* name;
        const char* point;
        int targetRec;     // 2 holds a data set of its own, 3 is free
        QString listed;    // the target row's name after the next read
    };
    const Case cases[] = {
        {"after F2's copy, free row", "paste-copied-from", 3, QString()},
        {"before the exchange, free row", "folder-swap-staged", 3, QString()},
        {"before the exchange, a data set's row", "folder-swap-staged", 2, kTargetName},
        {"right after the exchange, free row", "folder-swap-exchanged", 3, kSourceName},
        {"right after the exchange, a data set's row", "folder-swap-exchanged", 2, kSourceName},
        {"after the swap, before the row", "paste-swapped", 3, kSourceName},
        {"after the row, before its mark goes", "paste-row-written", 3, kPastedName},
        {"not cut", "none", 3, kPastedName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTestFolder system(twoDataSets());
        SystemDef().SYSDIR = system.SysDir();
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        AddSafeDirectoryRoot(system.SysDir());
        const QString source = system.DataSetFolder(1);
        const QString target = JoinPath(system.SysDir(), QStringLiteral("%1").arg(c.targetRec, 4, 10, QLatin1Char('0')));
        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=:R"), {{"P", target}, {"R", c.targetRec}});
        QDir().mkpath(target);
        TDataInfomation info;
        ASSERT_TRUE(info.WriteIniValue(source, QStringLiteral("DATAINFO"), false, kSourceName, QStringLiteral("DATALISTNAME")));
        if (c.targetRec == 2) {
            ASSERT_TRUE(info.WriteIniValue(target, QStringLiteral("DATAINFO"), false, kTargetName, QStringLiteral("DATALISTNAME")));
        }
        const QByteArray sourceBytes = [&] {
            QFile f(JoinPath(source, DataDbFileName));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ASSERT_FALSE(sourceBytes.isEmpty());

        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_PASTE_SOURCE"), source);
        env.insert(QStringLiteral("QX_PASTE_TARGET"), target);
        env.insert(QStringLiteral("QX_PASTE_SYSDIR"), system.SysDir());
        env.insert(QStringLiteral("QX_PASTE_REC"), QString::number(c.targetRec));
        QString output;
        EXPECT_EQ(RunCrashChild(QStringLiteral("PasteCutTest.CrashChildPastes"), c.point, env, &output),
                  QLatin1String(c.point) != QLatin1String("none"))
            << output.toStdString();

        // The next start's list read.
        TDataSentakuListCtl ctl;
        ctl.Execute(0, 1, false, QString());
        EXPECT_EQ(rowName(c.targetRec), c.listed);
        EXPECT_TRUE(marks(system.SysDir()).isEmpty()) << marks(system.SysDir()).join(QLatin1Char(' ')).toStdString();

        // The source is as it was; both data sets are free and open.
        {
            QFile f(JoinPath(source, DataDbFileName));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == sourceBytes);
        }
        TDataInfomationRec read;
        for (const QString& set : {source, target}) {
            SCOPED_TRACE(set.toStdString());
            if (QFile::exists(TDataInfomation::IniFileName(set))) { // a free row's folder may have none
                EXPECT_TRUE(info.ReadDataInfo(set, read));
                EXPECT_EQ(read.STATUS, 1);
            }
            EXPECT_EQ(status(set), 1);
            if (QFile::exists(JoinPath(set, DataDbFileName))) {
                TDataInfomationRec db;
                EXPECT_TRUE(info.ReadDataBaseInfo(set, db));
            }
        }
        EXPECT_TRUE(messages.shown.empty());
        d->IBDatabaseDEF.Close();
    }
}

} // namespace
