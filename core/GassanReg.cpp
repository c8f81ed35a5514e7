#include "core/GassanReg.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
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

// How long a writer waits in the engine for another writer's hold of the count's row.
constexpr int kHoldWaitSeconds = 10;
// The engine ends a wait for another writer's hold with an update conflict both when that
// writer committed meanwhile and when its hold outlasted the wait.
constexpr long kUpdateConflict = 335544451; // isc_update_conflict
constexpr long kLockConflict = 335544345;   // isc_lock_conflict

int storedCount(int kind, int count)
{
    return kind == 0 || kind == 10 ? 0 : count;
}

// Held: this transaction holds the count's row; Conflict: the wait for another writer's hold
// of it ended without it.
enum class RowHold { Held, Conflict };

// Takes the count's own setting row for the transaction, which waits for another writer's hold.
RowHold holdCountRow(FbTransactionGuard& tr)
{
    try {
        FbQuery q(tr, QStringLiteral("UPDATE ACCREG SET ATEXT=ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
        q.Bind({{"AGROUP", kGroup}, {"ACODE", kCountKey}});
        q.ExecQuery();
        return RowHold::Held;
    } catch (const FbError& e) {
        if (e.HasCode(kUpdateConflict) || e.HasCode(kLockConflict))
            return RowHold::Conflict;
        throw;
    }
}

// The transactions the data set's transaction starts while this lives wait for a held row.
class LockWait
{
public:
    LockWait(FbTransaction& tr, int seconds) : m_tr(tr) { m_tr.SetLockTimeout(seconds); }
    ~LockWait() { m_tr.SetLockTimeout(0); }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

private:
    FbTransaction& m_tr;
};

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

// One attempt: holds the count's row (waiting at most waitSeconds for another writer's hold),
// counts, writes the kind and the count, commits. Held: written.
RowHold countAndWrite(TDataSentakuListCtl& list, int32_t rec, int kind, int waitSeconds)
{
    const LockWait wait(dm().IBTransactionDAT, waitSeconds);
    FbTransactionGuard tr(dm().IBTransactionDAT);
    const RowHold held = holdCountRow(tr);
    if (held != RowHold::Held)
        return held; // rolled back by the guard
    const int count = countDistributedSets(list, rec);
    FaultPoint("distributed-count-counted");
    FaultPause("distributed-count-counted");
    PutAccReg(kGroup, kKindKey, kInteger, kind);
    PutAccReg(kGroup, kCountKey, kInteger, storedCount(kind, count));
    tr.Commit();
    return RowHold::Held;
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
        // One wait in all: after a writer that committed meanwhile the next attempt takes the row;
        // a hold that outlasted the wait leaves none of it.
        const QDeadlineTimer deadline{std::chrono::seconds(kHoldWaitSeconds)};
        while (!deadline.hasExpired()) {
            const auto secondsLeft = static_cast<int>((deadline.remainingTime() + 999) / 1000);
            if (countAndWrite(list, rec, kind, std::max(secondsLeft, 1)) == RowHold::Held)
                return true;
        }
        fnShowError(message, QStringLiteral("他のウィンドウまたはコンピュータが分散データの追加または削除を行っているため、"
                                            "合算データ数を数え直せませんでした。\r"
                                            "その処理が終わってから、もう一度操作を行ってください。"));
        return false;
    });
}
