#pragma once
// Conversions between the stored text of a typed setting and its value, shared by
// ACCREG and SYSREG. Type names: "文字" text, "論理" Boolean ("TRUE"/"FALSE"),
// "日付" date ("yyyy/MM/dd"; a zero date is ""), "整数" integer, "金額" amount
// (qint64 in 1/10000 units), "実数" floating-point number.

#include <QString>
#include <QVariant>

namespace TypedSetting {

// The value of a stored text. A type name not allowed gives the text "Data Type Error",
// and the case goes to the error log under context, naming the setting's key.
// strictBool: "論理" is true only for exactly "TRUE" (SYSREG); else after upper-casing.
// allowReal: "実数" is a known type (ACCREG only).
QVariant FromText(const QString& typeName, const QString& text, bool strictBool, bool allowReal,
                  const QString& context, const QString& key);
// The text to store; false for a type name not allowed (the text is then null).
bool ToText(const QString& typeName, const QVariant& value, bool allowReal, QString& text);

// Amount text <-> 1/10000 units, exactly ("12.5" <-> 125000); false when not a number.
bool ParseAmount(const QString& text, qint64& tenThousandths);
QString FormatAmount(qint64 tenThousandths);

} // namespace TypedSetting
