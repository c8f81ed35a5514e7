#pragma once
// Set-up shared by the backup, restore and file-operation tests of the data module: the
// built system lies in the folder the server file routines may act in, the data root is
// the fixture's folder, and a few readers of the files and databases involved.

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>

#include "tools/testsupport/DmTest.h"
#include "platform/db/FbQuery.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/ServerEnv.h"

// Before any fixture is made: QTemporaryDir then creates inside the routines' roots.
inline const bool kFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);

class BackupTest : public DmTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        DmTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        sd.WINTEMPDIR = folder.Root() + QStringLiteral("/wintemp");
        QDir().mkpath(sd.WINTEMPDIR);
        database = folder.AccountingDatabase(1);
        dataFolder = folder.DataSetFolder(1);
    }

    // Client-server mode on the loopback server, reached by name, with params for
    // connections of the test's own; false when the run started no server.
    bool useLoopbackServer()
    {
        if (!server.Load())
            return false;
        ConnectMode = cmClientServer;
        TSystemDef& sd = SystemDef();
        sd.HOSTNAME = server.NamedHost();
        sd.USER = server.user;
        sd.PASSWORD = server.password;
        params = {QStringLiteral("user_name=") + server.user, QStringLiteral("password=") + server.password,
                  QStringLiteral("lc_ctype=SJIS_0208")};
        return true;
    }

    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeBytes(const QString& file, const QByteArray& data)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Runs `run` in a committed transaction on a connection of its own (the name may carry a host).
    static void onDatabase(const QString& name, const QStringList& params,
                           const std::function<void(FbTransaction&)>& run)
    {
        FbDatabase db;
        db.SetDatabaseName(name);
        db.SetParams(params);
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        run(tr);
        tr.Commit();
    }

    static void exec(const QString& name, const QStringList& params, const QString& sql)
    {
        onDatabase(name, params, [&](FbTransaction& tr) {
            FbQuery q(tr, sql);
            q.ExecQuery();
        });
    }

    // The first column of the first row of a query, trimmed.
    static QString value(const QString& name, const QStringList& params, const QString& sql)
    {
        QString result;
        onDatabase(name, params, [&](FbTransaction& tr) {
            FbQuery q(tr, sql);
            q.Open();
            if (!q.Eof())
                result = q.Field(0).AsString().trimmed();
            q.Close();
        });
        return result;
    }

    static void addProcessHistory(const QString& name, const QStringList& params = Fixture::Params())
    {
        exec(name, params,
             QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME, PCNAME, STATE) VALUES (10, 'restore test', 'PC01', 'OPEN')"));
    }

    static int processHistoryRows(const QString& name, const QStringList& params = Fixture::Params())
    {
        return value(name, params, QStringLiteral("SELECT COUNT(*) FROM OPINF")).toInt();
    }

    // Names in the data folder that are work files of a backup or a restore.
    QStringList workFiles() const
    {
        return QDir(dataFolder).entryList({QStringLiteral("*.fb_"), QStringLiteral("*.fr_"), QStringLiteral("*.fv_"),
                                           QStringLiteral("*.fdb.*")},
                                          QDir::Files);
    }

    QString database, dataFolder;
    ServerEnv server;
    QStringList params; // of the loopback server
};
