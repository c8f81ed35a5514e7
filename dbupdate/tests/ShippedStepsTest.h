#pragma once
// For the tests of the accounting steps that read shipped script files: a folder of marked
// files in place of the program's sql folder, the registered step of a version, the files
// its script took, and the company record and edition the step reads.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <span>

#include "dbupdate/tests/AccountingDataSetTest.h"

// The shipped files of a step, by the step tables: version folder, the count of
// "qxzupNN.sql" files and the files of other names.
struct TStepFolder
{
    const char* version;
    const char* folder;
    int files;
    std::initializer_list<const char*> others = {};
};

// A data set and the files its step reads, as "01 02 ..." in script order.
struct TRuleCase
{
    const char* name;
    const char* version;
    int dataType;
    bool medical;
    int edition;
    const char* read;
};

// A step whose folder lacks one file.
struct TMissingFileCase
{
    const char* name;
    const char* version;
    const char* folder;
    const char* file;
    bool medical;
};

// Every file name of the folder.
QStringList StepFileNames(const TStepFolder& s);

// Every file of every folder is in the build's sql folder, Shift_JIS text with content.
void ExpectShippedFiles(std::span<const TStepFolder> folders);

class ShippedStepsTest : public AccountingDataSetTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An sql folder of the step folders whose files each hold one marker line
    // "-- <folder>/<name>", so a script shows which files it took.
    void useMarkedSqlFolder(std::span<const TStepFolder> folders);
    void removeMarkedFile(const char* stepFolder, const char* name);

    // The registered step of the version.
    std::function<int()> proc(const char* version);

    // Runs the step on the stand-in isql; the files its script took, as "01 02 ..."
    // ("70201" for qxzup70201.sql), in script order.
    QString filesRead(const char* version);

    void setCompany(int dataType, bool medical, int edition);

    // Each case, on the marked folders, reads exactly its files.
    void expectFilesRead(std::span<const TStepFolder> folders, std::span<const TRuleCase> cases);
    // Each case, on the marked folders less its file, ends with 18 before isql starts or the
    // data set is opened.
    void expectMissingFileEndsWith18(std::span<const TStepFolder> folders, std::span<const TMissingFileCase> cases);

    // useDataSetAt with the real isql, also after a stand-in took its place.
    void dataSetAt(const FixtureCompany& company, const char* version);
    // The company record of the chosen data set, as the version-up run finds it loaded.
    void loadCompany();

    QTemporaryDir m_sql;
};
