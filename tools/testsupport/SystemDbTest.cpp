/*
 * Adds a connected system database to DmTest. Each helper commits its own transaction, so a later
 * call does not depend on an earlier one's still being open.
 */
#include "tools/testsupport/SystemDbTest.h"

#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

void SystemDbTest::SetUp()
{
    // The base makes the data module d, so it must run before the connection.
    DmTest::SetUp();
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
}

void SystemDbTest::exec(const QString& sql, SqlParams params)
{
    FbTransactionGuard tr(d->IBTransactionDEF);
    FbQuery q(tr, sql);
    q.Bind(params);
    q.ExecQuery();
    tr.Commit();
}

QStringList SystemDbTest::column(const QString& sql, SqlParams params)
{
    FbTransactionGuard tr(d->IBTransactionDEF);
    FbQuery q(tr, sql);
    q.Bind(params);
    QStringList values;
    for (q.Open(); !q.Eof(); q.Next())
        values << q.Field(0).AsString();
    q.Close();
    tr.Commit();
    return values;
}

QString SystemDbTest::value(const QString& sql, SqlParams params)
{
    // Reads every row and keeps the first.
    const QStringList values = column(sql, params);
    return values.isEmpty() ? QString() : values.first();
}
