#pragma once
// A fresh embedded database in its own temporary folder, connected, with a
// read-committed transaction; the test's tables are made with Exec().

#include <QString>
#include <QTemporaryDir>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbTransaction.h"

class TempDatabase
{
public:
    TempDatabase();
    // The account that owns the test databases: the suite's account, as in an installation.
    static QString Owner() { return QStringLiteral("AMBREL"); }
    ~TempDatabase();

    // Runs one statement in its own committed transaction (DDL, test data).
    void Exec(const QString& sql);
    QString Path(const QString& fileName) const { return m_dir.filePath(fileName); }

    QTemporaryDir m_dir;
    FbDatabase db;
    FbTransaction tr;
};
