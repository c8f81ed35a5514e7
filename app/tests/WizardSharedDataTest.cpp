// The program's road with a data set whose home is a shared area: chosen with the automation
// ticked, it is taken out into the working copy, exported, and stored back at the end.

#include "app/tests/WizardTestSupport.h"

#include <QCheckBox>
#include <QDirIterator>

#include "core/TSharedRoots.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"

namespace {

class WizardSharedData : public WizardEndToEnd
{
protected:
    void SetUp() override
    {
        WizardEndToEnd::SetUp();
        area = QDir(m_runtime->path()).filePath(QStringLiteral("nas/riveruzuvaz/sv0001"));
        ASSERT_TRUE(QDir().mkpath(area));
        // The data set lives on the share only.
        const QString local = m_folder->DataSetFolder(1);
        for (const QString& name : QDir(local).entryList(QDir::Files))
            ASSERT_TRUE(QFile::rename(QDir(local).filePath(name), QDir(area).filePath(name)));
        sql(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P, KYOYULOCK=0 WHERE REC=1"), area);
        // The share is a shared root of this computer, as an operator adds one.
        SystemDef().INIFILE = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini");
        QDir().mkpath(QFileInfo(SystemDef().INIFILE).absolutePath());
        QString letter;
        ASSERT_TRUE(AddSharedRoot(QDir(m_runtime->path()).filePath(QStringLiteral("nas")), letter));
        ResetSystemDef();
    }
    // Runs a statement on the fixture's system database; answers the first column of its
    // first row for a query.
    int sql(const QString& text, const QString& path = QString())
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, m_folder->SystemDatabase());
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, text);
        if (!path.isEmpty())
            q.Bind({{"P", path}});
        int v = 0;
        if (text.startsWith(QLatin1String("SELECT"))) {
            q.Open();
            v = q.Field(0).AsInteger();
            q.Close();
        } else {
            q.ExecQuery();
        }
        tr.Commit();
        return v;
    }
    QString shareStatus() const
    {
        for (QDirIterator it(area, {QStringLiteral("*.ini")}, QDir::Files); it.hasNext();)
            return TIniFile(it.next()).ReadString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS"), QString());
        return QString();
    }

    QString area;
};

TEST_F(WizardSharedData, ASharedDataSetIsTakenOutUsedAndStoredBack)
{
    const QByteArray before = readFile(QDir(area).filePath(QStringLiteral("qxacc.fdb")));
    ASSERT_FALSE(before.isEmpty());
    UiDriver driver;
    ExportScriptOptions o;
    o.exportFile = outFile();
    o.beforeChoice = [] {
        auto* automate = UiDriver::Window(QStringLiteral("DataSentakuBox"))->findChild<QCheckBox*>(QStringLiteral("cboxKyoyuDataAuto"));
        if (automate && !automate->isChecked())
            UiDriver::Click(automate);
    };
    AddExportSteps(driver, o);
    run(driver, {});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(messages(), QStringList{kCreated}) << qPrintable(messages().join(QLatin1Char('\n')));
    EXPECT_TRUE(QFile::exists(o.exportFile));

    // The working copy was used, and the shared copy now holds it; the take-out is over.
    const QByteArray worked = readFile(QDir(m_folder->DataSetFolder(1)).filePath(QStringLiteral("qxacc.fdb")));
    ASSERT_FALSE(worked.isEmpty());
    EXPECT_EQ(readFile(QDir(area).filePath(QStringLiteral("qxacc.fdb"))), worked);
    EXPECT_EQ(sql(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=1")), 0);
    EXPECT_EQ(shareStatus(), QStringLiteral("1"));
}

} // namespace
