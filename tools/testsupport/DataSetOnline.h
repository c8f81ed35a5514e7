#pragma once
// For the tests of roads killed part-way: whether a data set's database opens now (it is online
// and whole enough to attach), and what a cut restore may leave beside it.

#include <QDir>
#include <QString>
#include <QStringList>

#include "tools/testsupport/DatabaseOpens.h"

inline bool DataSetOpens(const QString& dataFolder)
{
    return DatabaseOpens(dataFolder + QStringLiteral("/qxacc.fdb"));
}

inline QStringList CutRestoreLeftovers(const QString& dataFolder)
{
    return QDir(dataFolder).entryList({QStringLiteral(".qxtmp-*"), QStringLiteral("qxacc.fr_"), QStringLiteral("qxacc.fv_"),
                                       QStringLiteral("qxacc.fd_"), QStringLiteral("qxacc.fvr")},
                                      QDir::Files | QDir::Hidden);
}
