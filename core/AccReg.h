#pragma once
// Query factories and the typed settings of one data set (ACCREG and
// ACCREG_BLOB_BINARY in the accounting database). Values are stored as text with
// a type name: "文字", "論理", "日付", "整数", "金額" (QVariant of qint64 1/10000 units), "実数".
// A read of a missing key stores the default. Each routine runs in IBTransactionDAT,
// commits only what it started, and passes database errors on (FbError).

#include <QString>
#include <QVariant>

#include <memory>

class FbQuery;

// "ACCDEF": the system database; any other name: the accounting database, on
// IBTransactionDATSS when stable is true. nullptr when it cannot be made.
std::unique_ptr<FbQuery> CreateAccQuery(const QString& dbName, bool stable);
std::unique_ptr<FbQuery> CreateAccSQL(const QString& dbName, int stable);

QVariant GetAccReg(const QString& group, const QString& key, const QString& typeName,
                   const QString& defaultText);
void PutAccReg(const QString& group, const QString& key, const QString& typeName, const QVariant& value);
void DelAccReg(const QString& group, const QString& key);
QVariant GetAccRegBlob(const QString& group, const QString& key, const QString& typeName);
void PutAccRegBlob(const QString& group, const QString& key, const QString& kind, const QVariant& value);

bool StrToBoolAcc(const QString& text); // "TRUE" after upper-casing
QString BoolToStrAcc(bool value);       // "TRUE" / "FALSE"
