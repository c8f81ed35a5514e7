/*
 * Checks the database's system table for a stored procedure and, when it is absent, creates it and
 * grants its use in two successive transactions.
 */
#include "core/FileManRoutines.h"

#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

bool FileManDeclaresFileOperation(FbTransaction& tr)
{
    // Firebird stores unquoted names in upper case, so the literal must be upper case too.
    FbQuery q(tr, QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FILEOPERATION'"));
    q.Open();
    const bool declared = !q.Eof();
    q.Close();
    return declared;
}

void DeclareFileManFileOperation(FbTransaction& fileMan)
{
    {
        // This guard's scope must end before the second guard takes the same transaction; the new
        // procedure is committed first so that the GRANT finds it.
        FbTransactionGuard tr(fileMan);
        if (FileManDeclaresFileOperation(tr))
            return;
        FbQuery create(tr, QStringLiteral("CREATE PROCEDURE FILEOPERATION ("));
        create.AddLine(QStringLiteral("  MODE       VARCHAR(10) CHARACTER SET UTF8,"));
        create.AddLine(QStringLiteral("  FILEPATH1  VARCHAR(1024) CHARACTER SET UTF8,"));
        create.AddLine(QStringLiteral("  FILEPATH2  VARCHAR(1024) CHARACTER SET UTF8"));
        create.AddLine(QStringLiteral(") RETURNS ("));
        create.AddLine(QStringLiteral("  WBOOL      INTEGER"));
        create.AddLine(QStringLiteral(") EXTERNAL NAME 'qxfileops!fileoperation' ENGINE UDR"));
        create.ExecQuery();
        tr.Commit();
    }
    // The procedure acts on the server's disk: only the suite's own account may call it.
    FbTransactionGuard tr(fileMan);
    FbQuery grant(tr, QStringLiteral("GRANT EXECUTE ON PROCEDURE FILEOPERATION TO USER AMBREL"));
    grant.ExecQuery();
    tr.Commit();
}
