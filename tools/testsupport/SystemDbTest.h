#pragma once
// For tests: DmTest with the system database connected, and statements on it with
// their values bound by name, for arranging and reading rows.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

#include "tools/testsupport/DmTest.h"

class FbQuery;

// Values by parameter name: text, date or integer.
using SqlParams = std::initializer_list<std::pair<const char*, QVariant>>;

// Binds each value to the statement's parameter of that name.
void BindSqlParams(FbQuery& q, SqlParams params);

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
