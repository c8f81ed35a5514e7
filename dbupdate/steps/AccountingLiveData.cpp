/*
 * Answers questions about the live accounting database by connecting through the data module,
 * asking, and disconnecting again. readLiveAccounting frames a caller's read in a transaction and
 * turns a database error into a log entry and false. The strict column probe goes through that
 * frame and so can tell a failed question from an absent column, while the list probe asks the
 * data module directly.
 */
#include "dbupdate/steps/AccountingLiveData.h"

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

bool readLiveAccounting(const QString& context, const std::function<void(FbTransaction&)>& read)
{
    const TSystemDef& sd = SystemDef();
    if (!dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        return false;
    bool ok = true;
    try {
        // The guard is scoped to the try block, so it is gone before the disconnect below, after a
        // commit and after an FbError alike.
        FbTransactionGuard tr(dm().IBTransactionDAT);
        read(tr);
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, context, QStringLiteral("データベースの情報の取得に失敗しました。"));
        ok = false;
    }
    dm().AccDatDisconnect(sd.DataDir, false, false);
    return ok;
}

std::vector<Probe> probeAccountingColumns(const QString& table, const QStringList& columns)
{
    const TSystemDef& sd = SystemDef();
    if (!dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        return std::vector<Probe>(static_cast<size_t>(columns.size()), Probe::Failed);
    std::vector<Probe> found;
    for (const QString& column : columns)
        found.push_back(dm().fnExistence_Field(table, column) ? Probe::Present : Probe::Missing);
    dm().AccDatDisconnect(sd.DataDir, false, false);
    return found;
}

Probe probeAccountingColumnStrict(const QString& table, const QString& column)
{
    bool present = false;
    const bool read = readLiveAccounting(QStringLiteral("TDM.fnExistence_Field"), [&](FbTransaction& tr) {
        // Firebird's catalogue keeps unquoted names in upper case, so table and column must be
        // passed that way to match.
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                     "AND RDB$FIELD_NAME = :F"));
        q.Bind({{"T", table}, {"F", column}});
        q.Open();
        present = q.Field(0).AsInteger() > 0;
        q.Close();
    });
    if (!read)
        return Probe::Failed;
    return present ? Probe::Present : Probe::Missing;
}
