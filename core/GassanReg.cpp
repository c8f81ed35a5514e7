#include "core/GassanReg.h"

#include <QThread>

#include <exception>

#include "core/AccReg.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/FaultSeam.h"

namespace {

const QString kGroup = QStringLiteral("基本設定");
const QString kKindKey = QStringLiteral("合算データ区分");
const QString kCountKey = QStringLiteral("合算データ数");
const QString kInteger = QStringLiteral("整数");

// Another writer holds the count's row: its change is not committed yet (a lock conflict), or
// it was committed after this transaction met it (an update conflict).
constexpr long kLockConflict = 335544345;   // isc_lock_conflict
constexpr long kUpdateConflict = 335544451; // isc_update_conflict
constexpr int kHoldAttempts = 500;          // with the pause below, about ten seconds
constexpr unsigned long kHoldRetryMs = 20;

int storedCount(int kind, int count)
{
    return kind == 0 || kind == 10 ? 0 : count;
}

// Takes the count's own setting row for the transaction: false while another writer holds it.
bool holdCountRow(FbTransactionGuard& tr)
{
    try {
        FbQuery q(tr, QStringLiteral("UPDATE ACCREG SET ATEXT=ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
        q.Bind({{"AGROUP", kGroup}, {"ACODE", kCountKey}});
        q.ExecQuery();
        return true;
    } catch (const FbError& e) {
        if (e.HasCode(kLockConflict) || e.HasCode(kUpdateConflict))
            return false;
        throw;
    }
}

// The number of distributed sets of the consolidated row rec: the catalogue's child rows whose
// folder holds a database.
int countDistributedSets(TDataSentakuListCtl& list, int32_t rec)
{
    int count = 0;
    for (const QString& folder : list.ChildDataPaths(rec))
        if (dm().FExist(JoinPath(folder, DataDbFileName), ConnectMode))
            ++count;
    return count;
}

enum class CountWrite { Written, Busy };

// One attempt: holds the count's row, counts, writes the kind and the count, commits.
CountWrite countAndWrite(TDataSentakuListCtl& list, int32_t rec, int kind)
{
    FbTransactionGuard tr(dm().IBTransactionDAT);
    if (!holdCountRow(tr))
        return CountWrite::Busy; // rolled back by the guard
    const int count = countDistributedSets(list, rec);
    FaultPoint("distributed-count-counted");
    FaultPause("distributed-count-counted");
    PutAccReg(kGroup, kKindKey, kInteger, kind);
    PutAccReg(kGroup, kCountKey, kInteger, storedCount(kind, count));
    tr.Commit();
    return CountWrite::Written;
}

// Connects the data set's accounting database, runs act (true when it did its work), disconnects.
// A failure is reported with message, a database error logged under context.
template <class Act>
bool onAccDatabase(const QString& server, const QString& dataFolder, const QString& context, const QString& message,
                   Act act)
{
    if (dataFolder.isEmpty())
        return false;
    TDM& d = dm();
    if (!d.fnAccDatConnected(server, dataFolder, false))
        return false;
    bool ok = false;
    try {
        ok = act(message);
    } catch (const FbError& e) {
        FbErrorLog(e, context, message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    d.AccDatDisconnect(dataFolder, false, false);
    return ok;
}

} // namespace

bool WriteGassanReg(const QString& server, const QString& dataFolder, int kind, int count)
{
    return onAccDatabase(server, dataFolder, QStringLiteral("TGassanCtl.WriteGassanReg"),
                         QStringLiteral("合算データ区分の設定に失敗しました。"), [&](const QString&) {
                             PutAccReg(kGroup, kKindKey, kInteger, kind);
                             PutAccReg(kGroup, kCountKey, kInteger, storedCount(kind, count));
                             return true;
                         });
}

bool WriteDistributedSetCount(TDataSentakuListCtl& list, int32_t rec, const QString& server,
                              const QString& dataFolder, int kind)
{
    return onAccDatabase(server, dataFolder, QStringLiteral("WriteDistributedSetCount"),
                         QStringLiteral("合算データ数の設定に失敗しました。"), [&](const QString& message) {
        GetAccReg(kGroup, kCountKey, kInteger, QStringLiteral("0")); // the row every writer holds is there
        for (int attempt = 1;; ++attempt) {
            if (countAndWrite(list, rec, kind) == CountWrite::Written)
                return true;
            if (attempt == kHoldAttempts)
                break;
            if (attempt == 1)
                FaultPause("distributed-count-busy");
            QThread::msleep(kHoldRetryMs); // the other writer commits within its act
        }
        fnShowError(message, QStringLiteral("他のウィンドウまたはコンピュータが分散データの追加または削除を行っているため、"
                                            "合算データ数を数え直せませんでした。\r"
                                            "その処理が終わってから、もう一度操作を行ってください。"));
        return false;
    });
}
