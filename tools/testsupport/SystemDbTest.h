#pragma once
// For tests: DmTest with the system database connected, and statements on it with
// their values bound by name, for arranging and reading rows.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

#include "platform/db/FbQuery.h"
#include "tools/testsupport/DmTest.h"

// Values by parameter name, as FbQuery::Bind takes them.
using SqlParams = std::initializer_list<std::pair<const char*, FbBindValue>>;

class SystemDbTest : public DmTest
{
protected:
    void SetUp() override;

    // Runs one statement on the system database in a transaction of its own.
    void exec(const QString& sql, SqlParams params = {});
    // The first column of every row of a query, as text.
    QStringList column(const QString& sql, SqlParams params = {});
    // The first column of the first row, empty when there is none.
    QString value(const QString& sql, SqlParams params = {});
};
