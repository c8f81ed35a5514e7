#pragma once
// Whether a program can open a database now: it is there and online (not shut down).

#include <QString>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "tools/fixture/Fixture.h"

inline bool DatabaseOpens(const QString& database)
{
    FbDatabase db;
    db.SetDatabaseName(database);
    db.SetParams(Fixture::Params());
    try {
        db.Open();
    } catch (const FbError&) {
        return false;
    }
    db.Close();
    return true;
}
