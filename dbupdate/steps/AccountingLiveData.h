#pragma once
// What an accounting step asks the live database of the chosen data set while it writes
// its script: opened through the data module for the question alone and closed again.

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class FbTransaction;

enum class Probe { Present, Missing, Failed };

// Whether the table has each of the columns, in their order, all asked over one connection
// (a connect of the data set costs about as much as a small step's whole script). A
// database that cannot be opened makes every answer Failed (the data module has shown
// why); a question that fails counts as Missing, so the ALTER TABLE then fails in isql if
// the column exists after all.
std::vector<Probe> probeAccountingColumns(const QString& table, const QStringList& columns);

// The same, where a question that fails is Failed too: the step stops rather than write
// a body onto data it could not read.
Probe probeAccountingColumnStrict(const QString& table, const QString& column);

// Runs `read` on the live database in a transaction of the data module. False when the
// database could not be opened or the reading raised a database error (logged and shown).
bool readLiveAccounting(const QString& context, const std::function<void(FbTransaction&)>& read);
