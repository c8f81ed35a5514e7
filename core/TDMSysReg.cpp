// Typed settings of an operator in the system database (SYSREG).
#include "core/TDM.h"

#include "core/FbErrorLog.h"
#include "core/TSystemDef.h"
#include "core/TypedSetting.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

// Stores and reads settings as text rows keyed by operator number and setting key, converting
// between the text and a typed QVariant through TypedSetting. A read that finds no row inserts the
// default, so reading can write too. A write counts the matching rows first and then updates or
// inserts. The public pair passes the current operator's number to the func pair, which reports
// errors itself and returns an invalid QVariant or false.
QVariant TDM::funcGetSysReg(const QString& key, const QString& typeName, const QString& defaultText, int opCode)
{
    const QString message = QStringLiteral("システム共通変数の取得に失敗しました。");
    try {
        FbTransactionGuard tr(IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        q.Bind({{"OPCODE", opCode}, {"SCODE", key}});
        q.Open();
        QString text;
        if (q.Eof()) {
            q.Close();
            text = defaultText;
            q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            q.Bind({{"OPCODE", opCode}, {"SCODE", key}, {"STYPE", typeName}, {"STEXT", defaultText}});
            q.ExecQuery();
        } else {
            text = q.FieldByName(QStringLiteral("STEXT")).AsString();
            q.Close();
        }
        // Committed before the conversion: if FromText throws, a newly inserted default row stays.
        tr.Commit();
        // Only the value handed to the conversion becomes a blank; the row keeps its empty text.
        if (text.isEmpty())
            text = QStringLiteral(" ");
        return TypedSetting::FromText(typeName, text, true, false, QStringLiteral("TDM.funcGetSysReg"), key);
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.funcGetSysReg"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return {};
}

QVariant TDM::GetSysReg(const QString& key, const QString& typeName, const QString& defaultText)
{
    return funcGetSysReg(key, typeName, defaultText, SystemDef().OPNO);
}

bool TDM::funcPutSysReg(const QString& key, const QString& typeName, int opCode, const QVariant& value)
{
    const QString message = QStringLiteral("システム共通変数の保存に失敗しました。");
    try {
        FbTransactionGuard tr(IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
        q.Bind({{"OPCODE", opCode}, {"SCODE", key}});
        q.Open();
        // COUNT without GROUP BY yields one row even when nothing matches, so no Eof test is
        // needed.
        const bool exists = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        q.Close();
        if (exists) {
            q.SetSQL(QStringLiteral("UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        } else {
            q.SetSQL(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            // Only the INSERT has STYPE. An existing row keeps the type it was created with, even
            // when typeName differs.
            q.Bind({{"STYPE", typeName}});
        }
        q.Bind({{"OPCODE", opCode}, {"SCODE", key}});
        QString text;
        // A value that gives no text clears the parameter, so STEXT is still supplied to either
        // statement.
        if (TypedSetting::ToText(typeName, value, false, text))
            q.Bind({{"STEXT", text}});
        else
            q.ParamByName(QStringLiteral("STEXT")).Clear();
        q.ExecQuery();
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.funcPutSysReg"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    return false;
}

bool TDM::PutSysReg(const QString& key, const QString& typeName, const QVariant& value)
{
    return funcPutSysReg(key, typeName, SystemDef().OPNO, value);
}

bool TDM::StrToBool(const QString& text)
{
    // The match is exact and case-sensitive: "TRUE" gives true, while "true", "1" or an empty text
    // gives false.
    return text == QLatin1String("TRUE");
}

QString TDM::BoolToStr(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
