/*
 * Tests one row against the conditions in turn and stops at the first that fails, so a row passes
 * only when all of them hold. Each condition left unset counts as passed, which lets the results
 * be joined with a plain "and". Nothing is kept between calls.
 */
#include "selection/DataListFilter.h"

#include <QByteArray>
#include <QString>

#include "core/SjisText.h"
#include "core/TMojiBunkatu.h"
#include "platform/text/Cp932.h"
#include "selection/TDataKensakuRec.h"
#include "selection/TDataListRec.h"

namespace {

QString typeText(int dataType, int codeType)
{
    return QStringLiteral("%1%2").arg(dataType).arg(codeType);
}

bool dataTypePasses(const TDataKensakuRec& j, const TDataListRec& row)
{
    // This case must come before the test for values below 1, which would otherwise let every row
    // through for -13.
    if (j.DATATYPE == -13) {
        const QString rowText = typeText(row.DATATYPE, 0);
        return rowText == typeText(1, 0) || rowText == typeText(3, 0);
    }
    if (j.DATATYPE < 1)
        return true;
    // With code type 0 both sides get code 0, so type 3 gives "30" for each row of type 3; with
    // code type 2 only a row giving "32" matches.
    const bool anyCode = j.CODETYPE == 0;
    return typeText(j.DATATYPE, anyCode ? 0 : j.CODETYPE) == typeText(row.DATATYPE, anyCode ? 0 : row.CODETYPE);
}

// Names compare in one width and case: compatibility normalisation joins half-width kana
// with their sound marks and full-width letters with their plain forms, so a name typed in
// either width matches.
QString comparableName(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toUpper();
}

bool versionPasses(const TDataKensakuRec& j, const TDataListRec& row)
{
    if (j.DATAVER.isEmpty())
        return true;
    const QString majorMinor = QStringLiteral("%1.%2").arg(row.VER_MAJOR).arg(row.VER_MINOR1);
    switch (j.VERMODE) {
    // The major number alone: "9" passes 9.0 and 9.5, but a condition of "9.5" passes no row in
    // this mode.
    case 1:
        return j.DATAVER == QString::number(row.VER_MAJOR);
    case 2:
        // As version numbers: "9.5" admits 10.0, which a text comparison would refuse.
        return fnVersionNumber(j.DATAVER) <= fnVersionNumber(majorMinor);
    default:
        return j.DATAVER == majorMinor;
    }
}

bool codePasses(const TDataKensakuRec& j, const TDataListRec& row)
{
    // Compared as CP932 bytes, where a full-width character takes two, so the lengths below are
    // byte counts too.
    const QByteArray prefix = Cp932::FromUnicode(fnAllTrim(j.DATACODE).toUpper());
    if (prefix.isEmpty())
        return true;
    QByteArray code = Cp932::FromUnicode(row.DATACODE.toUpper());
    if (code.size() < prefix.size())
        code.append(QByteArray(prefix.size() - code.size(), ' '));
    return code.left(prefix.size()) == prefix;
}

} // namespace

bool DataListRowPasses(const TDataKensakuRec& jyoken, const TDataListRec& row)
{
    if (!dataTypePasses(jyoken, row))
        return false;
    if (!jyoken.DATANAME.isEmpty() && !comparableName(row.ENTTEXT).contains(comparableName(jyoken.DATANAME)))
        return false;
    if (jyoken.TANTO != 0 && row.TANTOU != jyoken.TANTO)
        return false;
    return versionPasses(jyoken, row) && codePasses(jyoken, row);
}
