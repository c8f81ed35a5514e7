#pragma once
// For the tests of the cash-book import and the dictionary file: the open data set (data
// set 1, connected by the data module, company record read) and a second accounting
// database built beside it as data set 2, with statements on either.

#include <QString>
#include <QStringList>

#include "core/TACCINF.h"
#include "platform/db/FbQuery.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

class TwoDataSetTest : public SystemDbTest
{
protected:
    // Builds data set 2 from `second` (its rec is set to 2).
    void SetUpWith(FixtureDataSet second)
    {
        SystemDbTest::SetUp();
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        second.rec = 2;
        Fixture::CreateDataSet(folder.SysDir(), second);
        secondPath = folder.AccountingDatabase(2);
    }

    // One statement in a committed transaction of its own.
    static void execOn(FbDatabase& db, const QString& sql, SqlParams params = {})
    {
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        q.Bind(params);
        q.ExecQuery();
        tr.Commit();
    }

    // Every row of a query, its columns joined by "|", NULL as "<null>".
    static QStringList rowsOn(FbDatabase& db, const QString& sql)
    {
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        QStringList rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << (q.Field(i).IsNull() ? QStringLiteral("<null>") : q.Field(i).AsString());
            rows << cols.join(QLatin1Char('|'));
        }
        return rows;
    }

    QString secondPath;
};
