// Read-only lookups of the data module on the open accounting database: total names,
// type texts, report-table choice, facility rights and the data version.
#include "core/TDM.h"

#include <stdexcept>

#include "core/AdminOperator.h"
#include "core/FbErrorLog.h"
#include "core/ReportTables.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Answers small questions about the open data set and turns type numbers into display texts. The
// database lookups catch FbError and std::exception and report them instead of passing them on, so
// a caller has to judge by the result. The type-name functions do the opposite and throw on a
// number they do not know. GetOpeDefSisetu also writes the facility it finds into SystemDef(), and
// the report-table functions choose their tables by the medical test.
const int kDefaultFacilityColor = 0xFFAF80; // red 128, green 175, blue 255

const QString& msgDataTypeRefused()
{
    static const QString text = QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。");
    return text;
}

const QString& msgCodeTypeRefused()
{
    static const QString text = QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。");
    return text;
}

// Appends the offending value to the message, so a data type of 7 ends in "(DataType=7)". Being
// noreturn, it lets the switches below end in a refusal without a return value.
[[noreturn]] void refuse(const QString& message, const char* what, int value)
{
    throw std::runtime_error(QStringLiteral("%1(%2=%3)").arg(message, QLatin1String(what)).arg(value).toStdString());
}


} // namespace

// Leaves the name empty when the group has no row or the column is refused. A refused column is
// thrown inside the try, so it ends in the same error box as other failures.
void TDM::fnGetAccTotalName(const QString& group, const QString& column, QString& name)
{
    // A column name cannot be bound as a parameter and is put into the SQL text, so only these
    // exact, case-sensitive names are let through.
    static const QStringList kColumns{QStringLiteral("KOUMOKU"), QStringLiteral("PLUSNAME"),
                                      QStringLiteral("MINUSNAME")};
    const QString message = QStringLiteral("集計名称の取得に失敗しました。");
    name.clear();
    try {
        if (!kColumns.contains(column))
            throw std::invalid_argument("ACCTOTALNAME has no column " + column.toStdString());
        FbTransactionGuard tr(IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT %1 FROM ACCTOTALNAME").arg(column));
        q.AddLine(QStringLiteral("WHERE KGROUP=:KGROUP"));
        q.Bind({{"KGROUP", group}});
        // With several rows for one group, the last one read wins.
        for (q.Open(); !q.Eof(); q.Next())
            name = q.Field(0).AsString();
        q.Close();
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnGetAccTotalName"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
}

QString TDM::GetDataTypeName(int dataType)
{
    switch (dataType) {
    case 1: return QStringLiteral("法人");
    case 2: return QStringLiteral("個人");
    case 3: return QStringLiteral("医療法人");
    default: refuse(msgDataTypeRefused(), "DataType", dataType);
    }
}

// Only data type 2 has code names; types 1 and 3 accept code 1 alone and give an empty code name.
// So (2, 3, true) returns "個人／クリニック", (1, 1, true) returns "法人" and (1, 1, false) returns an empty
// string.
QString TDM::GetCodeTypeName(int dataType, int codeType, bool withDataType)
{
    QString codeName;
    switch (dataType) {
    case 1:
        if (codeType != 1)
            refuse(msgDataTypeRefused(), "CodeType", codeType);
        break;
    case 2: {
        static const char* const kNames[] = {"一般", "不動産", "クリニック", "農業"};
        // Keeps the index codeType - 1 within 0 to 3, the bounds of kNames.
        if (codeType < 1 || codeType > 4)
            refuse(msgCodeTypeRefused(), "CodeType", codeType);
        codeName = QString::fromUtf8(kNames[codeType - 1]);
        break;
    }
    case 3:
        if (codeType != 1)
            refuse(msgCodeTypeRefused(), "CodeType", codeType);
        break;
    default:
        refuse(msgDataTypeRefused(), "DataType", dataType);
    }
    if (!withDataType)
        return codeName;
    QString name = GetDataTypeName(dataType);
    if (!codeName.isEmpty())
        name += QStringLiteral("／") + codeName;
    return name;
}

bool TDM::IsMedicalData(int dataType, int codeType)
{
    return dataType == 3 && codeType == 1;
}

// Passes one flag to both setters so that the two tables cannot disagree. An unknown pair is not
// refused here but counts as not medical.
bool TDM::fnSetReportTables(int dataType, int codeType)
{
    const bool medical = IsMedicalData(dataType, codeType);
    fnSetReportKamokuTable(medical);
    fnSetCashFlowTable(medical);
    return medical;
}

bool TDM::fnSetReportTablesFromAccInf()
{
    return fnSetReportTables(AccInf().DATATYPE, AccInf().CODETYPE);
}

// An administrator passes without a query. For others, false means either no matching row or a
// failed read.
bool TDM::fnGetExistsOpeDefSisetu()
{
    if (fnIsAdminOperator())
        return true;
    try {
        FbTransactionGuard tr(IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD"));
        q.AddLine(QStringLiteral("INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)"));
        q.AddLine(QStringLiteral("WHERE OD.OPCODE=:OPCODE"));
        q.Bind({{"OPCODE", SystemDef().OPNO}});
        q.Open();
        const bool exists = !q.Eof();
        q.Close();
        tr.Commit();
        return exists;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnGetExistsOpeDefSisetu"),
                   QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。"));
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。"), ExceptionText(e));
    }
    return false;
}

// Loads the operator's default facility into SystemDef() and returns its name. When no row is
// found, the SystemDef() fields keep their former values and the name is empty.
void TDM::GetOpeDefSisetu(QString& name)
{
    const QString message = QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。");
    const TACCINF& acc = AccInf();
    // Medical is decided by IRYOUFLG here, not by the data type and code type that IsMedicalData
    // tests.
    const bool medical = acc.IRYOUFLG == 1;
    name.clear();
    QStringList sql;
    // An administrator has no facility row of their own to follow: without branches the whole
    // company is taken under a blank code, otherwise the lowest facility code, for medical data
    // leaving out '00'. Medical data with SITEN 0 matches no branch and leaves the statement list
    // empty, which is raised below.
    if (fnIsAdminOperator()) {
        if (acc.SITEN == 0 && !medical)
            sql << QStringLiteral("SELECT ' ' AS SCODE,SHOUGOU AS SNAME,1 AS JIGYOKBN,0 AS XSTR FROM ACCDEF1");
        else if (!medical)
            sql << QStringLiteral("SELECT SCODE,SNAME,1 AS JIGYOKBN,XSTR FROM SISETUMST")
                << QStringLiteral("WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE SCODE<>'')");
        else if (acc.SITEN != 0)
            sql << QStringLiteral("SELECT SCODE,SNAME,MB_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST")
                << QStringLiteral("WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE (SCODE<>'') AND (SCODE<>'00'))");
    } else {
        sql << (medical ? QStringLiteral("SELECT O.SCODE,S.SNAME,S.MB_JIGYOU AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O")
                        : QStringLiteral("SELECT O.SCODE,S.SNAME,1 AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O"))
            << QStringLiteral("INNER JOIN SISETUMST S ON (O.SCODE=S.SCODE)") << QStringLiteral("WHERE OPCODE=:OPCODE");
    }
    try {
        if (sql.isEmpty())
            throw std::runtime_error("このデータは医療法人データですが、施設管理がおこなわれていません。\r"
                                     "データが損傷している可能性があります。");
        FbTransactionGuard tr(IBTransactionDAT);
        TSystemDef& sd = SystemDef();
        bool found = false;
        // Each row overwrites the one before, so the last row stands. The fields are set while
        // reading, and a later error does not take them back.
        auto applyRows = [&](FbQuery& q) {
            for (q.Open(); !q.Eof(); q.Next()) {
                found = true;
                const QString code = q.FieldByName(QStringLiteral("SCODE")).AsString();
                // the blank literal of the whole company arrives padded to the column's byte width
                sd.DEFSISETUCODE = fnAllTrim(code).isEmpty() ? QStringLiteral(" ") : code;
                sd.SISETUCODE = sd.DEFSISETUCODE;
                sd.JIGYOKBN = q.FieldByName(QStringLiteral("JIGYOKBN")).AsInteger();
                sd.SISETUCOLOR =
                    GetXstrItem(q.FieldByName(QStringLiteral("XSTR")).AsString(), QStringLiteral("COLOR")).toInt();
                name = q.FieldByName(QStringLiteral("SNAME")).AsString();
            }
            q.Close();
        };
        FbQuery q(tr, sql.join(QLatin1Char('\n')));
        // The administrator's statements have no such parameter, so there is nothing to bind for
        // them.
        if (q.SQL().contains(QLatin1String(":OPCODE")))
            q.Bind({{"OPCODE", sd.OPNO}});
        applyRows(q);
        // Medical data falls back to facility '00' when the first query gave no row.
        if (medical && !found) {
            FbQuery q00(tr, QStringLiteral("SELECT SCODE,SNAME,MB_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST"));
            q00.AddLine(QStringLiteral("WHERE SCODE='00'"));
            applyRows(q00);
        }
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.GetOpeDefSisetu"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
}

// Returns text for ordinary items but an integer for COLOR. A colour that is missing, not a
// number, zero or negative becomes the default, so a stored "255" stays 255 while "0" gives
// kDefaultFacilityColor.
QVariant TDM::GetXstrItem(const QString& text, const QString& itemName)
{
    const QString item = itemName.toUpper();
    QString value;
    GetXstrValue(text, item, value);
    if (item != QLatin1String("COLOR"))
        return value;
    int color = 0;
    if (!value.trimmed().isEmpty())
        color = value.trimmed().toInt(); // 0 when it is no integer
    return color <= 0 ? kDefaultFacilityColor : color;
}

void TDM::fnGetDataBaseVer(QString& version)
{
    // This value remains when the version row is missing or cannot be read.
    version = QStringLiteral("0.0.0");
    try {
        // A transaction of its own, so that the caller's pending work is neither
        // committed nor seen half-done.
        FbTransaction tr(IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"));
        q.Open();
        if (!q.Eof())
            version = QStringLiteral("%1.%2.%3")
                          .arg(q.Field(0).AsInteger())
                          .arg(q.Field(1).AsInteger())
                          .arg(q.Field(2).AsInteger());
        q.Close();
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnGetDataBaseVer"), QStringLiteral("データベースのバージョンの取得に失敗しました。"));
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("データベースのバージョンの取得に失敗しました。"), ExceptionText(e));
    }
}
