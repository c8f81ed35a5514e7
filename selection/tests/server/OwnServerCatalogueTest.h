#pragma once
// For the selection tests on a Firebird server of the test's own, in client-server mode: the
// fixture catalogue's data set 1 saved on this computer first, then the catalogue and the data
// sets reached through that server only, which a test may kill or stop without touching
// another test.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <unistd.h>

#include "core/FbErrorLog.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "selection/tests/server/ServerFixtureRoot.h"
#include "tools/fixture/CrashChild.h"

inline const QString kOwnServerScripts = QStringLiteral(QX_SOURCE_DIR "/scripts/");

inline bool runServerScript(const QString& script, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(kOwnServerScripts + script, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A Firebird server of the test's own on loopback: its own root in the test's folder (which
// the engine and the server's file routines may use), its own lock folder and accounts.
class OwnServer
{
public:
    explicit OwnServer(const QString& base)
        : m_root(base + QStringLiteral("/fbroot")), m_state(base + QStringLiteral("/fbstate"))
    {
        QFile plugins(qEnvironmentVariable("FIREBIRD") + QStringLiteral("/plugins.conf"));
        QString udr;
        if (plugins.open(QIODevice::ReadOnly))
            udr = QRegularExpression(QStringLiteral("path = (\\S+)")).match(QString::fromUtf8(plugins.readAll())).captured(1);
        m_made = !udr.isEmpty()
                 && runServerScript(QStringLiteral("fbroot"), {m_root, udr, base, QStringLiteral("user AMBREL"), QStringLiteral("user SYSDBA")});
        QFile accounts(m_root + QStringLiteral("/accounts"));
        if (accounts.open(QIODevice::ReadOnly))
            for (const QByteArray& line : accounts.readAll().split('\n'))
                if (line.startsWith("AMBREL="))
                    m_password = QString::fromUtf8(line.mid(7));
    }
    ~OwnServer()
    {
        if (m_made)
            runServerScript(QStringLiteral("fbserver"), {QStringLiteral("stop"), m_state});
    }
    bool Start()
    {
        if (!m_made || !runServerScript(QStringLiteral("fbserver"), {QStringLiteral("start"), m_state, m_root}))
            return false;
        QFile pid(m_state + QStringLiteral("/pid")), port(m_state + QStringLiteral("/port"));
        if (!pid.open(QIODevice::ReadOnly) || !port.open(QIODevice::ReadOnly))
            return false;
        m_pid = QString::fromUtf8(pid.readAll()).section(u' ', 0, 0).toInt();
        m_port = QString::fromUtf8(port.readAll()).trimmed();
        return m_pid > 0;
    }
    // Stopped and started again on the port; where another process took the port meanwhile
    // it starts on a fresh one, which Port() tells.
    bool RestartOn(quint16 port)
    {
        if (!m_made || !runServerScript(QStringLiteral("fbserver"), {QStringLiteral("stop"), m_state}))
            return false;
        {
            QFile file(m_state + QStringLiteral("/port"));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QByteArray::number(port) + '\n') <= 0)
                return false;
        }
        return Start();
    }
    QString Host() const { return QStringLiteral("localhost/") + m_port; }
    const QString& Port() const { return m_port; }
    const QString& Password() const { return m_password; }
    pid_t Pid() const { return m_pid; }

private:
    QString m_root, m_state, m_password, m_port;
    pid_t m_pid = 0;
    bool m_made = false;
};

class OwnServerCatalogueTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        SelectionCatalogueTest::SetUp();
        backupFolder = useWorkFolders();
        if (IsCrashChild())
            return;
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backupFolder), 1);
        module.reset();
        // From here on only the test's server opens the catalogue and the data sets.
        d->IBDatabaseDEF.Close();
        d->IBDatabaseDAT.Close();
        d->IBFileMan.Close();
        server = std::make_unique<OwnServer>(folder.Root());
        ASSERT_TRUE(server->Start());
        useServer(folder.SysDir(), server->Host(), server->Password());
    }
    void TearDown() override
    {
        d->IBDatabaseDEF.Close();
        d->IBDatabaseDAT.Close();
        d->IBFileMan.Close();
        server.reset();
        SelectionCatalogueTest::TearDown();
    }

    void useServer(const QString& sysDir, const QString& host, const QString& password)
    {
        ConnectMode = cmClientServer;
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = sysDir;
        sd.HOSTNAME = host;
        sd.USER = QStringLiteral("AMBREL");
        sd.PASSWORD = password;
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(host, true)) << messages.texts().join(u'|').toStdString();
    }
    // The program (again) in client-server mode through the server under the name, with a new
    // connection: after a lost connection it would have ended.
    void startUnder(const QString& name) { startAs(name + u'/' + server->Port()); }
    // The same, through the server named as the settings give it ("host/port", "host/service").
    void startAs(const QString& host)
    {
        ConnectionLost = false;
        d->IBDatabaseDAT.ForceClose();
        d->IBFileMan.ForceClose();
        d->IBDatabaseDEF.ForceClose();
        useServer(folder.SysDir(), host, server->Password());
    }
    static QString thisComputer()
    {
        char name[256] = {};
        return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
    }
    // Runs body on the data set in dataFolder through the server, in a transaction it commits.
    static void onDataSet(const QString& dataFolder, const std::function<void(FbTransaction&)>& body)
    {
        FbDatabase db;
        db.SetDatabaseName(SystemDef().HOSTNAME + u':' + dataFolder + QStringLiteral("/qxacc.fdb"));
        db.SetParams({QStringLiteral("user_name=AMBREL"), QStringLiteral("password=") + SystemDef().PASSWORD,
                      QStringLiteral("lc_ctype=SJIS_0208")});
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        body(tr);
        tr.Commit();
    }
    // What a data set holds: its company and how many tables it has.
    static QString contents(const QString& dataFolder)
    {
        QString text;
        onDataSet(dataFolder, [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("SELECT A.SHOUGOU, (SELECT COUNT(*) FROM RDB$RELATIONS) FROM ACCDEF1 A WHERE A.REC=1"));
            q.Open();
            if (!q.Eof())
                text = q.Field(0).AsString().trimmed() + u'/' + q.Field(1).AsString();
            q.Close();
        });
        return text;
    }
    QStringList entries(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // This test's server under each name this computer goes by.
    QStringList serverHostsOfThisComputer() const
    {
        char name[256] = {};
        const QString computer = ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
        QStringList hosts;
        for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), computer})
            hosts << host + u'/' + server->Port();
        return hosts;
    }
    // What a cut child test needs to reach this test's server and folders, with the extra values.
    QProcessEnvironment cutChildEnvironment(const QList<std::pair<QString, QString>>& extra) const
    {
        const TSystemDef& sd = SystemDef();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_CUT_SYSDIR"), folder.SysDir());
        env.insert(QStringLiteral("QX_CUT_HOST"), sd.HOSTNAME);
        env.insert(QStringLiteral("QX_CUT_PASSWORD"), sd.PASSWORD);
        env.insert(QStringLiteral("QX_CUT_SVBACKUPDIR"), sd.SVBACKUPDIR);
        env.insert(QStringLiteral("QX_CUT_TEMPDIR"), sd.TEMPDIR);
        for (const auto& [name, text] : extra)
            env.insert(name, text);
        return env;
    }
    // In the cut child: the parent's server and folders (cutChildEnvironment).
    void useParentsServer()
    {
        d->IBDatabaseDEF.Close();
        SystemDef().SVBACKUPDIR = qEnvironmentVariable("QX_CUT_SVBACKUPDIR");
        SystemDef().TEMPDIR = qEnvironmentVariable("QX_CUT_TEMPDIR");
        useServer(qEnvironmentVariable("QX_CUT_SYSDIR"), qEnvironmentVariable("QX_CUT_HOST"),
                  qEnvironmentVariable("QX_CUT_PASSWORD"));
    }
    // Every connection opened again on this test's server, after a cut or the server's restart.
    void reconnect()
    {
        d->IBDatabaseDEF.Close();
        d->IBDatabaseDAT.Close();
        d->IBFileMan.Close();
        ConnectionLost = false;
        useServer(folder.SysDir(), server->Host(), server->Password());
    }
    int f7(int rec)
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, rec);
        return module->DataFukugen(backupFolder);
    }

    QString backupFolder;
    std::unique_ptr<OwnServer> server;
};
