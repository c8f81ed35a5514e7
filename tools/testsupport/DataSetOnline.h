#pragma once
// For the tests of roads killed part-way: whether a data set's database opens now (it is online
// and whole enough to attach), and what a cut restore may leave beside it.

#include <QDir>
#include <QString>
#include <QStringList>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"

inline bool DataSetOpens(const QString& dataFolder)
{
    FbDatabase db;
    db.SetDatabaseName(dataFolder + QStringLiteral("/qxacc.fdb"));
    db.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=SJIS_0208")});
    try {
        db.Open();
    } catch (const FbError&) {
        return false;
    }
    db.Close();
    return true;
}

inline QStringList CutRestoreLeftovers(const QString& dataFolder)
{
    return QDir(dataFolder).entryList({QStringLiteral(".qxtmp-*"), QStringLiteral("qxacc.fr_"), QStringLiteral("qxacc.fv_"),
                                       QStringLiteral("qxacc.fd_"), QStringLiteral("qxacc.fvr")},
                                      QDir::Files | QDir::Hidden);
}
