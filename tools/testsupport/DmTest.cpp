/*
 * Gives each test a fresh TDM over process-wide settings that point at the test's own folders,
 * with helpers that read logs and list what depends on a table or column. SetUp clears the shared
 * state, fills SystemDef() and makes the TDM last; TearDown undoes this in reverse. dependentDrops
 * only returns statements, to be run in the order given.
 */
#include "tools/testsupport/DmTest.h"

#include <QFile>
#include <QSet>

#include <functional>

#include "core/ProcessState.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/Fixture.h"

void DmTest::SetUp()
{
    ResetProcessState();
    TSystemDef& sd = SystemDef();
    sd.SYSDIR = folder.SysDir();
    sd.DataDir = folder.DataSetFolder(1);
    sd.LOGDIR = folder.Root() + QStringLiteral("/log");
    sd.USER = Fixture::User();
    sd.PASSWORD = QStringLiteral("masterkey");
    sd.PCNAME = QStringLiteral("PC01");
    sd.GROUPID = 10000;
    sd.OPNO = 10000 * 10000 + 10;
    d = std::make_unique<TDM>();
}

void DmTest::TearDown()
{
    // The TDM goes first, while the settings it was made under still stand.
    d.reset();
    ResetProcessState();
}

QStringList DmTest::logLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "a\r\nb\r\n" splits into "a", "b" and an empty string, which is removed below; other blank
    // lines stay.
    QStringList lines = Cp932::ToUnicode(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString DmTest::logFile(const char* ext)
{
    return SystemDef().LOGDIR + QStringLiteral("/ErrFbAccess.") + QLatin1String(ext);
}

QStringList DmTest::dependentDrops(FbTransaction& tr, const QString& relation, const QString& field)
{
    // User procedures (5) and triggers (2); the engine's own check triggers stay.
    const QString users = QStringLiteral(
        "SELECT DISTINCT TRIM(D.RDB$DEPENDENT_NAME), D.RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES D "
        "WHERE D.RDB$DEPENDED_ON_NAME = :NAME AND (D.RDB$DEPENDENT_TYPE = 5 OR (D.RDB$DEPENDENT_TYPE = 2 AND "
        "EXISTS (SELECT 1 FROM RDB$TRIGGERS T WHERE T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
        "AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0)))");
    FbTransactionGuard guard(tr);
    QStringList drops;
    QSet<QString> seen;
    std::function<void(const QString&, const QString&)> visit = [&](const QString& name, const QString& column) {
        FbQuery q(tr, column.isEmpty() ? users : users + QStringLiteral(" AND D.RDB$FIELD_NAME = :FIELD"));
        if (column.isEmpty())
            q.Bind({{"NAME", name}});
        else
            q.Bind({{"NAME", name}, {"FIELD", column}});
        // Read out in full before descending, so that no level holds its cursor open during the
        // recursion.
        QList<std::pair<QString, int>> found;
        for (q.Open(); !q.Eof(); q.Next())
            found.append({q.Field(0).AsString(), q.Field(1).AsInteger()});
        q.Close();
        for (const auto& [dependent, type] : found) {
            if (seen.contains(dependent))
                continue;
            // Marked before the descent, so procedures that call themselves or each other end the
            // recursion.
            seen.insert(dependent);
            // Users of the dependent come first: if procedure A reads the table and trigger B
            // calls A, B is dropped before A. The column narrows only the first level.
            visit(dependent, QString());
            drops << (type == 2 ? QStringLiteral("DROP TRIGGER ") : QStringLiteral("DROP PROCEDURE ")) + dependent;
        }
    };
    visit(relation, field);
    guard.Commit();
    return drops;
}
