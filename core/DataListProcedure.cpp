/*
 * Reads the stored body of SP_DATALIST_INSERT from the system tables and tells whether it is the
 * known four-digit one. Both bodies pass through the same reduction before they are compared, so
 * layout, comments and letter case cannot decide the answer. Nothing is kept between calls; each
 * check queries again in the caller's transaction.
 */
#include "core/DataListProcedure.h"

#include <QRegularExpression>

#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// The body the first builds' data place step defined: every row the last four digits of
// its number.
const char kFourDigitBody[] = R"(
DECLARE VARIABLE CNT INTEGER;
BEGIN
  IF (DATAPLACEREC = 0) THEN
    SELECT MAX(REC) FROM DATALIST INTO :CNT;
  ELSE
    SELECT MAX(REC) FROM DATALIST_EX WHERE DATAPLACEREC = :DATAPLACEREC INTO :CNT;
  IF (CNT IS NULL) THEN CNT = 0;
  WHILE (CNT < MAXCNT) DO
  BEGIN
    CNT = CNT + 1;
    PATHNAME = PATHTEXT || '/' || f_Right(CNT + 10000, 4);
    REC = CNT;
    IF (DATAPLACEREC = 0) THEN
      INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, CODETYPE, NENDO,
                            KISHU, KIMATU)
        VALUES (:REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');
    ELSE
      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,
                               CODETYPE, NENDO, KISHU, KIMATU)
        VALUES (:DATAPLACEREC, :REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');
    SUSPEND;
  END
END)";

QString procedureCode(QString text)
{
    // The lazy match ends at the first closing mark, so code between two comments survives; the
    // option lets a comment span lines.
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(comment).remove(space).toUpper();
}

} // namespace

QString DataListProcedureSource(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                 "WHERE RDB$PROCEDURE_NAME = 'SP_DATALIST_INSERT'"));
    q.Open();
    // Eof is tested first, so the field is read only when a row exists.
    const QString source = q.Eof() || q.Field(0).IsNull() ? QString() : q.Field(0).AsString();
    q.Close();
    return source;
}

bool SameProcedureCode(const QString& a, const QString& b)
{
    return procedureCode(a) == procedureCode(b);
}

// Under that rule row 10001 gives 20001, hence 0001, just as row 1 does from 10001. A missing
// procedure reads as empty and answers false.
bool HoldsFourDigitFolderRule(FbTransaction& tr)
{
    return SameProcedureCode(DataListProcedureSource(tr), QString::fromLatin1(kFourDigitBody));
}
