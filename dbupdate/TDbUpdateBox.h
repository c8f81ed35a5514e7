#pragma once
// The version-up component as far as the data-selection module uses it: the two step
// registries and the version check that finds the steps a database still needs.
// Documented routines: MakeUpdateList, SetDbVersion, SetDbVersionText.
//
// The visible dialog and its run are not part of this program's road: the data-selection
// module creates one box for the check and never shows it.

#include <QString>

#include <memory>

#include "dbupdate/TDbUpdateListRec.h"

class FbTransaction;

class TDbUpdateBox
{
public:
    TDbUpdateBox(); // fills both registries from the edition and product name in force
    ~TDbUpdateBox();
    TDbUpdateBox(const TDbUpdateBox&) = delete;
    TDbUpdateBox& operator=(const TDbUpdateBox&) = delete;

    TArrayDbUpdateListRec SystemList;
    TArrayDbUpdateListRec AccountingList;

    // Version state of the database last prepared for.
    int UpdateKind = 0;   // 0 system database, 1 accounting database
    int CurMajor = 0, CurMinor = 0, CurRevision = 0;
    int NewMajor = 0, NewMinor = 0, NewRevision = 0;
    int FirstPending = -1;
    int LastPending = -1;
    bool PendingFlag = false;
    int BackupFlagSum = 0;

    // Kind 0 system database, 1 accounting database. An empty version text reads the
    // current version from the database; otherwise the database is not touched.
    void MakeUpdateList(int kind, const QString& versionText);
    void SetDbVersion();
    void SetDbVersionText(const QString& text);

    const TArrayDbUpdateListRec& SelectedList() const { return UpdateKind == 0 ? SystemList : AccountingList; }

private:
    FbTransaction& transactionOfKind();

    std::unique_ptr<FbTransaction> m_transactionDEF; // made on first use, on the data module's connections
    std::unique_ptr<FbTransaction> m_transactionDAT;
};
