#pragma once
// For the accounting step tests: the chosen data set as an accounting database of a
// kind at a version, made from the 0.1.0 base by the registered steps, and statements
// run on it.

#include <QString>
#include <QStringList>

#include <functional>

class TDbUpdateBox;

#include "dbupdate/tests/DbUpdateTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "tools/fixture/Fixture.h"

class AccountingDataSetTest : public DbUpdateTest
{
protected:
    // The chosen data set becomes an accounting database of version 0.1.0 of the kind.
    void useBaseDataSet(const FixtureCompany& company);

    // The chosen data set becomes the base of the kind brought to `version` by the
    // registered steps. The first request of a kind and version in a build runs its step
    // on the data set of the version before (made and kept the same way); later ones copy
    // that result, so a suite pays for each step of a chain once.
    void useDataSetAt(const FixtureCompany& company, const char* version);

    // The chosen data set becomes a copy of the file `cached` of this build's keep (see
    // cachedFile); the first test to ask for it runs `make`, which leaves the chosen data
    // set as it is to be kept, and the others wait for it.
    void useCachedDataSet(const QString& cached, const std::function<void()>& make);
    // A file of the folder where this build keeps its data sets.
    static QString cachedFile(const QString& name);

    // The company record of the chosen data set read into the data module, as the program
    // holds it once the data set is open: the steps take the data kind from there.
    void loadCompanyRecord();

    // Runs the registered accounting steps above the current version up to and
    // including `last`, the company record loaded first; every one must answer 1 and
    // stamp its version.
    void runUpTo(const char* last);

    // The dialog's run on the chosen data set, as the suite's F12 starts it: the company
    // record loaded, consent given, OK. The rows as "version status".
    QStringList runDialog(TDbUpdateBox& box);
    // The schema sql/accounting.sql makes.
    static SchemaCatalog reference();

    // Statements on the accounting database, each in a connection of its own.
    void accExec(const QString& sql, SqlParams params = {});
    QStringList accColumn(const QString& sql, SqlParams params = {});
    QString accValue(const QString& sql, SqlParams params = {});
    QString dataVersion();
    bool hasColumn(const char* table, const char* column);

private:
    // Runs the statement; with `read`, the first column of every row as text ("<null>" for null).
    QStringList onAcc(const QString& sql, SqlParams params, bool read);
};
