#pragma once
// The shipped script files of the accounting steps 3.0.0 to 10.0.0: each step's files in
// the order they are read, and the rule that says which of them a data set reads.
// Carries: TShippedFileFacts, TShippedFile, AccountingShippedFiles, CompanyShippedFileFacts.

#include <QString>

#include <vector>

// What the rules look at: the company record and edition in force, and what a step
// found in the live database before its script is written.
struct TShippedFileFacts
{
    bool medical = false;      // the medical-corporation flag of the company record
    int dataType = 0;          // DATATYPE: 1 corporation, 2 individual, 3 medical corporation
    int edition = 0;           // 0 standard edition, 1 or 2 federation edition
    bool triggerFound = false; // 3.0.4: KAMOKUMST_AFTER_UPDATE2 exists
    int accountKind = 0;       // 3.0.6: 1 for 377 medical accounts, 2 for 567, else 0
    bool taxCode116 = false;   // 7.0.4: TAXMST already holds tax code 116
};

struct TShippedFile
{
    QString name;
    bool read; // false: present in the folder but not for this data set
};

// The step's files in table order; empty for a version without shipped files.
std::vector<TShippedFile> AccountingShippedFiles(int major, int minor1, int minor2, const TShippedFileFacts& facts);

// The facts of the company record and edition now loaded; the live ones stay clear.
TShippedFileFacts CompanyShippedFileFacts();
