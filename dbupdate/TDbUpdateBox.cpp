#include "dbupdate/TDbUpdateBox.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "core/TMojiBunkatu.h"
#include "dbupdate/steps/SystemDbUpdateSteps.h"
#include "dbupdate/steps/UserDbUpdateSteps.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {
const QString msgVersionReadFailed = QStringLiteral("データベースバージョンの取得に失敗しました。");
}

TDbUpdateBox::TDbUpdateBox()
    : SystemList(MakeSystemUpdateList())
    , AccountingList(MakeAccountingUpdateList())
{
}

TDbUpdateBox::~TDbUpdateBox() = default;

void TDbUpdateBox::MakeUpdateList(int kind, const QString& versionText)
{
    UpdateKind = kind;
    PendingFlag = false;
    FirstPending = LastPending = -1;
    NewMajor = NewMinor = NewRevision = 0;
    BackupFlagSum = 0;

    const TArrayDbUpdateListRec& list = SelectedList();
    if (!list.empty()) {
        NewMajor = list.back().Major;
        NewMinor = list.back().Minor1;
        NewRevision = list.back().Minor2;
    }
    if (versionText.isEmpty())
        SetDbVersion();
    else
        SetDbVersionText(versionText);

    // The lists ascend, so the first newer step opens a pending range that runs to the end.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i].IsNewerThan(CurMajor, CurMinor, CurRevision))
            continue;
        PendingFlag = true;
        FirstPending = static_cast<int>(i);
        LastPending = static_cast<int>(list.size()) - 1;
        for (size_t j = i; j < list.size(); ++j)
            BackupFlagSum += list[j].BackupFlag;
        break;
    }
}

FbTransaction& TDbUpdateBox::transactionOfKind()
{
    std::unique_ptr<FbTransaction>& tr = UpdateKind == 0 ? m_transactionDEF : m_transactionDAT;
    if (!tr)
        tr = std::make_unique<FbTransaction>(UpdateKind == 0 ? dm().IBDatabaseDEF : dm().IBDatabaseDAT,
                                             FbTransaction::ReadCommitted);
    return *tr;
}

void TDbUpdateBox::SetDbVersion()
{
    CurMajor = CurMinor = CurRevision = 0;
    FbTransaction& tr = transactionOfKind();
    try {
        if (!tr.InTransaction())
            tr.StartTransaction();
        FbQuery q(tr);
        q.AddLine(UpdateKind == 0 ? QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM VERSION")
                                  : QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ACCVERSION"));
        q.AddLine(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.Open();
        if (!q.Eof()) {
            CurMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            CurMinor = q.FieldByName(QStringLiteral("MINOR")).AsInteger();
            CurRevision = q.FieldByName(QStringLiteral("REV")).AsInteger();
        }
        q.Close();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), msgVersionReadFailed);
    } catch (const std::exception& e) {
        fnShowError(msgVersionReadFailed, ExceptionText(e));
    }
    // A read is all this does, so the transaction ends in every case; a failed commit
    // leaves the version at what was read.
    try {
        if (tr.InTransaction())
            tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), msgVersionReadFailed);
    }
}

void TDbUpdateBox::SetDbVersionText(const QString& text)
{
    CurMajor = CurMinor = CurRevision = 0;
    TMojiBunkatu splitter;
    splitter.Separator = QLatin1Char('.');
    splitter.Split(text);
    if (splitter.Count != 3)
        return;
    CurMajor = splitter.GetItem(0).toInt();
    CurMinor = splitter.GetItem(1).toInt();
    CurRevision = splitter.GetItem(2).toInt();
}
