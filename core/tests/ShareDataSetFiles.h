#pragma once
// The data sets of the share tests: each a real database, which the engine's hold on the set
// shuts down and brings back online as it does in use, its content told by a mark file beside it
// (the database's base name, ".mark") that goes with the set's files through every copy and swap.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/tests/FileBytes.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/testsupport/FolderHashes.h"

inline QString dataSetMark(const QString& folder)
{
    return JoinPath(folder, QFileInfo(DataDbFileName).completeBaseName() + QStringLiteral(".mark"));
}

// The set in folder says content: its database copied from the template where it has none.
inline void writeDataSet(const QString& folder, const QByteArray& content, const QString& templateDatabase)
{
    const QString database = JoinPath(folder, DataDbFileName);
    QDir().mkpath(folder);
    if (!QFileInfo::exists(database)) {
        ASSERT_TRUE(QFile::copy(templateDatabase, database)) << database.toStdString();
    }
    writeFile(dataSetMark(folder), content);
}

// What the set in folder says; "<absent>" where it has no database or no mark.
inline QByteArray readDataSet(const QString& folder)
{
    return QFileInfo::exists(JoinPath(folder, DataDbFileName)) ? readFile(dataSetMark(folder)) : QByteArray("<absent>");
}

// The sets' files: every file but the databases by its bytes, the databases by their size (the
// engine notes each attachment and hold, a refused one's own, in a database's header).
inline QStringList setFiles(const QStringList& folders)
{
    QStringList out;
    for (const QString& line : TreeHashes(folders)) {
        const QString path = line.section(u' ', 0, 0);
        out << (path.endsWith(DataDbFileName) ? path + u' ' + QString::number(QFileInfo(path).size()) : line);
    }
    return out;
}

// Whether a program can open the set's database in folder now (no hold left on it).
inline bool databaseOpens(const QString& folder)
{
    return DataSetOpens(folder);
}
