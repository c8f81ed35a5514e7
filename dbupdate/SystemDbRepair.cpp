#include "dbupdate/SystemDbRepair.h"

#include <QFile>
#include <QSet>
#include <QString>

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

// Tells the operator, once in the run for each account and database, that the four-digit
// rule stays; the log gets the engine's answer once with it.
void tellRepairRefused(const FbError& e)
{
    static QSet<QString> told;
    FbDatabase& db = dm().IBDatabaseDEF;
    const QString account = db.Param(QStringLiteral("user_name"));
    if (told.contains(account + QLatin1Char('|') + db.DatabaseName()))
        return;
    told.insert(account + QLatin1Char('|') + db.DatabaseName());
    LogFailure(e, QStringLiteral("RepairSystemDb"));
    fnShowError(QStringLiteral("システムデータベース（%1）の手続き SP_DATALIST_INSERT を、ユーザー %2 では"
                               "更新できませんでした。\r"
                               "このままでは 10,000 件目からのデータが 1 件目からのデータと同じフォルダになるため、"
                               "データの場所に 9,999 件を超える件数は作成できません。\r"
                               "データベースの所有者（SYSDBA など）でログオンすると更新されます。")
                    .arg(db.DatabaseName(), account),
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
