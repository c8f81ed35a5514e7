#include "dbupdate/SystemDbRepair.h"

#include <QFile>
#include <QString>

#include <stdexcept>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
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

// Whitespace and line ends vary with the tool that stored a definition; the words do not.
QString words(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

} // namespace

bool RepairSystemDb()
{
    try {
        const QString definition = currentDefinition();
        // The engine keeps the body, the text after the AS line.
        const qsizetype as = definition.indexOf(QLatin1String("\nAS\n"));
        if (as < 0)
            throw std::logic_error("no body in datalist_insert.sql");
        const QString body = words(definition.mid(as + 4));
        FbTransaction tr(dm().IBDatabaseDEF, FbTransaction::Concurrency);
        tr.StartTransaction();
        FbQuery source(tr, QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                          "WHERE RDB$PROCEDURE_NAME = 'SP_DATALIST_INSERT'"));
        source.Open();
        const bool current = !source.Eof() && !source.Field(0).IsNull() && words(source.Field(0).AsString()) == body;
        source.Close();
        if (current)
            return true; // the destructor ends the read-only transaction
        FbExecuteDefinition(tr, definition);
        tr.Commit();
        return true;
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("RepairSystemDb"));
    }
    return false;
}
