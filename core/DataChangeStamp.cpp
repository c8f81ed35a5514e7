/*
 * Builds a fingerprint of a data set's database: it connects to the folder, lists the tables in
 * one transaction, queries each in turn and hashes the collected lines with SHA-256. A refused
 * connection or a thrown error leaves the result empty.
 */
#include "core/DataChangeStamp.h"

#include <QCryptographicHash>
#include <QStringList>

#include <exception>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

QString DataChangeStamp(const QString& folder)
{
    TDM& d = dm();
    if (!d.fnAccDatConnected(SystemDef().HOSTNAME, folder, false))
        return {};
    QString stamp;
    try {
        FbTransactionGuard tr(d.IBTransactionDAT);
        QStringList tables, parts;
        {
            // COALESCE counts a null system flag as a user table, and the fixed order keeps equal
            // databases hashing alike.
            FbQuery q(tr, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME),RDB$FORMAT FROM RDB$RELATIONS\n"
                                         "WHERE COALESCE(RDB$SYSTEM_FLAG,0)=0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
            for (q.Open(); !q.Eof(); q.Next()) {
                tables << q.Field(0).AsString();
                parts << tables.last() + QLatin1Char(':') + q.Field(1).AsString();
            }
            q.Close();
        }
        for (const QString& table : tables) {
            // The name is the database's own table's, quoted as an identifier.
            QString quoted = table;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            FbQuery q(tr, QStringLiteral("SELECT COUNT(*),MAX(RDB$RECORD_VERSION) FROM \"%1\"").arg(quoted));
            q.Open();
            // Table lines come first, count lines after them in the same order, such as "A:1",
            // "B:2", "20/512", "7/498".
            parts << q.Field(0).AsString() + QLatin1Char('/') + q.Field(1).AsString();
            q.Close();
        }
        tr.Commit();
        stamp = QString::fromLatin1(
            QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("DataChangeStamp"), folder + QLatin1Char(' ') + ExceptionText(e));
    }
    // Reached after success and failure alike, with the transaction guard already gone.
    d.AccDatDisconnect(folder, false, false);
    return stamp;
}
