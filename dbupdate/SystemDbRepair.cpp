#include "dbupdate/SystemDbRepair.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "core/DataListProcedure.h"
#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

// The statement of the catalogue procedure as step 5.0.0 runs it: its script resource
// from the CREATE line to the END that the "^" terminator follows.
QString currentDefinition()
{
    QFile f(QStringLiteral(":/dbupdate/datalist_insert.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::logic_error("missing statement resource datalist_insert.sql");
    const QString text = Cp932::ToUnicode(f.readAll());
    const qsizetype begin = text.indexOf(QLatin1String("CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT"));
    const qsizetype end = text.indexOf(QLatin1String("END^"), begin);
    if (begin < 0 || end < 0)
        throw std::logic_error("no procedure in datalist_insert.sql");
    return text.mid(begin, end + 3 - begin);
}

// Whether the engine refused the redefinition because another attachment holds the procedure:
// one running it, or a transaction with its own redefinition not yet committed.
bool heldByAnother(const FbError& e)
{
    static const long kHeld[] = {
        335544345, // lock conflict on no wait transaction
        335544336, // deadlock
        335544451, // update conflicts with concurrent update
        335544453, // object in use
    };
    return std::any_of(std::begin(kHeld), std::end(kHeld), [&](long code) { return e.HasCode(code); });
}

// Tells the operator, once in the run for each account and database, that the four-digit
// rule stays; the log gets the engine's answer once with it. A procedure another attachment
// held is no question of rights: the operator is told so, and the next log-on tries again.
void tellRepairRefused(const FbError& e)
{
    static QSet<QString> told;
    FbDatabase& db = dm().IBDatabaseDEF;
    const QString account = db.Param(QStringLiteral("user_name"));
    const bool held = heldByAnother(e);
    const QString key = account + QLatin1Char('|') + db.DatabaseName() + (held ? QStringLiteral("|held") : QString());
    if (told.contains(key))
        return;
    told.insert(key);
    LogFailure(e, QStringLiteral("RepairSystemDb"));
    const QString what = QStringLiteral("システムデータベース（%1）の手続き SP_DATALIST_INSERT を、").arg(db.DatabaseName());
    const QString consequence = QStringLiteral("このままでは 10,000 件目からのデータが 1 件目からのデータと同じフォルダになるため、"
                                               "データの場所に 9,999 件を超える件数は作成できません。\r");
    if (held)
        fnShowError(what + QStringLiteral("他のプログラムが使用中（実行中、または変更中）のため更新できませんでした。\r")
                        + consequence + QStringLiteral("次回のログオン時にもう一度更新します。"),
                    QString(), TMsgDlgType::mtWarning);
    else
        fnShowError(what + QStringLiteral("ユーザー %1 では更新できませんでした。\r").arg(account) + consequence
                        + QStringLiteral("データベースの所有者（SYSDBA など）でログオンすると更新されます。"),
                    QString(), TMsgDlgType::mtWarning);
}

} // namespace

bool RepairSystemDb()
{
    try {
        const QString definition = currentDefinition();
        FbTransaction tr(dm().IBDatabaseDEF, FbTransaction::Concurrency);
        tr.StartTransaction();
        if (!HoldsFourDigitFolderRule(tr))
            return true; // current, or another build's own: the destructor ends the reading
        try {
            FbExecuteDefinition(tr, definition);
            tr.Commit();
        } catch (const FbError& e) {
            tellRepairRefused(e);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("RepairSystemDb"));
    }
    return false;
}
