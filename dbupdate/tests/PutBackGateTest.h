#pragma once
// For the tests of the version-up's put-back of a data set: data set 1 of the fixture, made a
// consolidated set with one distributed set on demand, a version-up of it whose second step
// fails (so that the run puts its backup back through the real restore), and what a test
// compares to see that a refused put-back changed nothing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

#include "core/TDataSentakuListCtl.h"
#include "dbupdate/TDbUpdateBackup.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/controls/TxCheckBox.h"

// The real backup and restore, with a look at the data set while the restore is about to run.
class WatchedPutBack : public TDbUpdateBackup
{
public:
    explicit WatchedPutBack(std::function<void()> beforeRestore) : m_beforeRestore(std::move(beforeRestore)) {}
    bool Restore(const TDbUpdateBackupJob& job) override
    {
        if (m_beforeRestore)
            m_beforeRestore();
        return TDbUpdateBackup::Restore(job);
    }

private:
    std::function<void()> m_beforeRestore;
};

class PutBackGateTest : public DbUpdateTest
{
protected:
    static constexpr int32_t kOperator = 7;

    void SetUp() override
    {
        DbUpdateTest::SetUp();
        set = folder.DataSetFolder(1);
        child = set + QStringLiteral("/001");
        SystemDef().LOGINCODE = kOperator; // a free row's lock reads 0
        SystemDef().DATAROOT = folder.Root(); // the data sets lie in the data root, as installed
        ASSERT_TRUE(d->fnAccDefConnected(SystemDef().HOSTNAME));
    }

    // Data set 1 as a consolidated set with one distributed set in its sub-folder.
    void consolidate()
    {
        ASSERT_TRUE(QDir().mkpath(child));
        ASSERT_TRUE(QFile::copy(set + QStringLiteral("/qxacc.fdb"), child + QStringLiteral("/qxacc.fdb")));
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, 1, :P, 10)"), {{"P", child}});
    }

    // The version-up of data set 1 from 9.0.3 whose second step fails once atFailure has run:
    // the run's backup is taken then, and the run puts it back through `backup`.
    void runFailingVersionUp(const std::function<void()>& atFailure, std::unique_ptr<TDbUpdateBackup> backup = nullptr)
    {
        TDbUpdateBox box(nullptr, backup ? std::move(backup) : std::make_unique<TDbUpdateBackup>());
        const size_t last = box.AccountingList.size() - 1;
        for (size_t i = last - 2; i <= last; ++i)
            box.AccountingList[i].Proc = [i, last, &atFailure] {
                if (i != last - 1)
                    return 1;
                if (atFailure)
                    atFailure();
                return 16;
            };
        d->IBDatabaseDAT.Close();
        ASSERT_TRUE(d->fnAccDatConnected(SystemDef().HOSTNAME, SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        box.MakeUpdateList(1, QStringLiteral("9.0.3"));
        box.show();
        box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        box.btnOkClick();
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        d->IBDatabaseDAT.Close();
    }

    // The parent's system as a kill test's child takes it (cutPutBackInChild).
    QProcessEnvironment killChildEnvironment() const
    {
        const TSystemDef& sd = SystemDef();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_KILL_SYSDIR"), sd.SYSDIR);
        env.insert(QStringLiteral("QX_KILL_ROOT"), sd.DATAROOT);
        env.insert(QStringLiteral("QX_KILL_TEMP"), sd.TEMPDIR);
        env.insert(QStringLiteral("QX_KILL_DATADIR"), sd.DataDir);
        return env;
    }

    // In a kill test's child: the failing version-up of the parent's data set, its system
    // database reached through host (empty: this computer), whose put-back is to be killed.
    void cutPutBackInChild(const QString& host)
    {
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = qEnvironmentVariable("QX_KILL_SYSDIR");
        sd.DATAROOT = qEnvironmentVariable("QX_KILL_ROOT");
        sd.TEMPDIR = qEnvironmentVariable("QX_KILL_TEMP");
        sd.DataDir = qEnvironmentVariable("QX_KILL_DATADIR");
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(host));
        runFailingVersionUp({});
        ADD_FAILURE() << "the put-back was not cut";
    }

    // The version-up's run folders in the temporary folder.
    static QStringList runFolders()
    {
        return QDir(SystemDef().TEMPDIR).entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    static void removeRunFolders()
    {
        for (const QString& run : runFolders())
            QDir(QDir(SystemDef().TEMPDIR).filePath(run)).removeRecursively();
    }

    // The version the data set's database holds, read through host (empty: this computer).
    QString setVersion(const QString& host)
    {
        QString version;
        EXPECT_TRUE(d->fnAccDatConnected(host, set, false));
        {
            FbTransactionGuard tr(d->IBTransactionDAT);
            FbQuery q(tr, QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"));
            q.Open();
            if (!q.Eof())
                version = q.Field(0).AsString();
        }
        d->AccDatDisconnect(set, false, false);
        d->IBDatabaseDAT.Close();
        return version;
    }

    // The run locks and hold records of the catalogue.
    QStringList runRecords()
    {
        return column(QStringLiteral("SELECT SCODE FROM SYSREG WHERE SCODE STARTING WITH 'RUN' ORDER BY SCODE"));
    }

    // The set's files (a database by its size: the attachments are noted in its header), its
    // catalogue rows and the operators' settings.
    QStringList state()
    {
        QStringList out;
        for (const QString& line : TreeHashes({set})) {
            const QString path = line.section(u' ', 0, 0);
            out << (path.endsWith(QLatin1String(".fdb")) ? path + u' ' + QString::number(QFileInfo(path).size()) : line);
        }
        out += column(QStringLiteral("SELECT REC || '|' || DATALOCK || '|' || GASSAN || '|' || COALESCE(DATA_STATUS, 0)"
                                     " FROM DATALIST ORDER BY REC"));
        out += column(QStringLiteral("SELECT REC || '|' || ROWNO || '|' || PASNAME FROM CHILD_DATALIST ORDER BY REC, ROWNO"));
        out += column(QStringLiteral("SELECT OPCODE || '|' || SCODE || '|' || COALESCE(STEXT, '') FROM SYSREG"
                                     " ORDER BY OPCODE, SCODE"));
        return out;
    }

    QString set;
    QString child;
};
