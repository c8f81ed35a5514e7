// The run's Firebird root lets the engine open and create databases only inside the folder
// that holds the root: the suite's account may create databases, and a name it sends for a
// place outside (a folder of its own making in the shared temporary folder here) is refused
// by the embedded engine, by the loopback server and by the services, leaving nothing there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <stdlib.h>

#include <ibase.h>

#include "TempDatabase.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "tools/fixture/ServerEnv.h"

namespace {

// A folder of this test's own outside the run's tree, removed at the end.
class OutsideFolder
{
public:
    OutsideFolder()
    {
        QByteArray name = "/tmp/qx-reach-XXXXXX";
        if (::mkdtemp(name.data()))
            m_path = QString::fromLocal8Bit(name);
    }
    ~OutsideFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    const QString& Path() const { return m_path; }
    QStringList Entries() const { return QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System); }

private:
    QString m_path;
};

TEST(EngineReach, DatabasesOutsideTheRunsTreeAreRefused)
{
    const QString runTree = QFileInfo(qEnvironmentVariable("FIREBIRD")).absolutePath();
    ASSERT_FALSE(qEnvironmentVariable("FIREBIRD").isEmpty());
    OutsideFolder outside;
    ASSERT_FALSE(outside.Path().isEmpty());
    ASSERT_FALSE(outside.Path().startsWith(runTree + QLatin1Char('/')));
    const QString target = outside.Path() + QStringLiteral("/made.fdb");

    TempDatabase inside; // made in the test's own temporary folder, inside the tree
    inside.db.Close();
    const QString backup = inside.Path(QStringLiteral("inside.fbk"));
    FbServices(QString(), TempDatabase::Owner(), QString()).Backup(inside.db.DatabaseName(), backup);

    ServerEnv env;
    const bool server = env.Load();
    struct Case { const char* name; bool needsServer; std::function<void()> attempt; };
    const Case cases[] = {
        {"created by the embedded engine", false, [&] {
             FbDatabase db;
             db.SetDatabaseName(target);
             db.SetParams(inside.db.Params());
             db.CreateDatabase();
         }},
        {"restored by the embedded services", false, [&] {
             FbServices(QString(), TempDatabase::Owner(), QString()).Restore(backup, target, {});
         }},
        {"created on the server by the suite's account", true, [&] {
             FbDatabase db;
             db.SetDatabaseName(env.host + QLatin1Char(':') + target);
             db.SetParams({QStringLiteral("user_name=") + env.user, QStringLiteral("password=") + env.password,
                           QStringLiteral("lc_ctype=SJIS_0208")});
             db.CreateDatabase();
         }},
        {"restored by the server's services", true, [&] {
             FbServices(env.host, env.user, env.password).Restore(backup, target, {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsServer && !server)
            continue;
        try {
            c.attempt();
            ADD_FAILURE() << "the engine reached outside the run's tree";
        } catch (const FbError& e) {
            // Refused by the engine's configuration, not failed on the way.
            EXPECT_TRUE(e.IscErrorCode() == isc_conf_access_denied || e.Message().contains(QLatin1String("denied")))
                << e.Message().toStdString();
        }
        EXPECT_EQ(outside.Entries(), QStringList());
    }
}

} // namespace
