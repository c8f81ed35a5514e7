// Schema tests, system account codes and journal counts on the open accounting database.
#include "core/TDM.h"

#include <functional>

#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// The first column of the first row, -1 without a row (a count that could not be read,
// such as that of an unknown facility), in a transaction of its own unless the caller's
// is active.
qint64 firstCount(FbTransaction& tr, const QString& sql, const std::function<void(FbQuery&)>& bind)
{
    FbTransactionGuard guard(tr);
    FbQuery q(guard, sql);
    bind(q);
    q.Open();
    const qint64 count = q.Eof() ? -1 : q.Field(0).AsInt64();
    q.Close();
    guard.Commit();
    return count;
}

// Runs a count; its database error is logged once, under the operation's name, and
// goes on to the caller.
template <typename Count>
int logged(const QString& context, Count count)
{
    try {
        return count();
    } catch (const FbError& e) {
        FbErrorLog(e, context, QString());
        throw;
    }
}

// A schema test: false after a logged and shown database error.
bool exists(FbTransaction& tr, const QString& context, const QString& message, const QString& sql,
            const std::function<void(FbQuery&)>& bind)
{
    try {
        return firstCount(tr, sql, bind) > 0;
    } catch (const FbError& e) {
        FbErrorLog(e, context, message);
        return false;
    }
}

void bindScode(FbQuery& q, const QString& sisetuCode)
{
    if (!sisetuCode.trimmed().isEmpty())
        q.Bind({{"SCODE", sisetuCode}});
}

// The valid journal entries (result -1 until a count is read).
int yukouCount(FbTransaction& dat, const QString& sisetuCode)
{
    const bool allFacilities = sisetuCode.trimmed().isEmpty();
    if (RunMode <= 2) {
        const QString sql = allFacilities
                                ? QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST")
                                : QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST\nWHERE (SCODE=:SCODE)");
        return static_cast<int>(firstCount(dat, sql, [&](FbQuery& q) { bindScode(q, sisetuCode); }));
    }
    if (RunMode == 3) {
        // The cash journal: rows on the cash account, less half of those whose
        // counter account is cash as well (they appear on both sides).
        const QString cash = AccInf().SYSKCODE[0];
        const QString facility = allFacilities ? QString() : QStringLiteral("\nAND (SCODE=:SCODE)");
        auto bind = [&](FbQuery& q) {
            q.Bind({{"KCODE", cash}});
            bindScode(q, sisetuCode);
        };
        FbTransactionGuard tr(dat);
        const qint64 a = firstCount(
            tr, QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND (KCODE=:KCODE)") + facility,
            bind);
        const qint64 b = firstCount(tr,
                                    QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND "
                                                   "((KCODE=:KCODE) AND ((R_KCODE=:R_KCODE)))")
                                        + facility,
                                    [&](FbQuery& q) {
                                        bind(q);
                                        q.Bind({{"R_KCODE", cash}});
                                    });
        tr.Commit();
        return static_cast<int>(a - b / 2);
    }
    return -1;
}

// The changed and deleted journal entries.
int upDelCount(FbTransaction& dat, const QString& sisetuCode)
{
    QString sql = QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG IN (1,2) AND TAISHAKU=1)");
    if (!sisetuCode.trimmed().isEmpty())
        sql += QStringLiteral("\nAND (SCODE=:SCODE)");
    return static_cast<int>(firstCount(dat, sql, [&](FbQuery& q) { bindScode(q, sisetuCode); }));
}

} // namespace

bool TDM::fnExistence_Table(const QString& tableName)
{
    return exists(IBTransactionDAT, QStringLiteral("TDM.fnExistence_Table"),
                  QStringLiteral("テーブルの存在情報の取得に失敗しました。"),
                  QStringLiteral("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME"),
                  [&](FbQuery& q) { q.Bind({{"Table_NAME", tableName}}); });
}

bool TDM::fnExistence_Field(const QString& tableName, const QString& fieldName)
{
    return exists(IBTransactionDAT, QStringLiteral("TDM.fnExistence_Field"),
                  QStringLiteral("テーブル項目の存在情報の取得に失敗しました。"),
                  QStringLiteral("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) "
                                 "AND (RDB$FIELD_NAME=:FIELD_NAME )"),
                  [&](FbQuery& q) {
                      q.Bind({{"TABLE_NAME", tableName}, {"FIELD_NAME", fieldName}});
                  });
}

void TDM::SetSystemCode(const QString& name, QString& kCode, QString& userCode)
{
    kCode.clear();
    userCode.clear();
    try {
        FbTransactionGuard tr(IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A"));
        q.AddLine(QStringLiteral("INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)"));
        q.AddLine(QStringLiteral("WHERE A.KNAME=:NAME"));
        q.Bind({{"NAME", name}});
        q.Open();
        if (!q.Eof()) { // a missing account gives two empty codes
            kCode = q.Field(0).AsString();
            userCode = q.Field(1).AsString();
        }
        q.Close();
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.SetSystemCode"), QString());
        throw;
    }
}

void TDM::GetKamokuUserCode(const QString& kCode, QString& userCode)
{
    userCode.clear();
    if (kCode.trimmed().isEmpty())
        return;
    FbTransactionGuard tr(IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("SELECT USERCODE FROM KAMOKUMST"));
    q.AddLine(QStringLiteral("WHERE KCODE=:KCODE"));
    q.Bind({{"KCODE", kCode}});
    q.Open();
    if (!q.Eof())
        userCode = q.Field(0).AsString();
    q.Close();
    tr.Commit();
}

int TDM::GetYukouSiwakeCount(const QString& sisetuCode)
{
    return logged(QStringLiteral("TDM.GetYukouSiwakeCount"), [&] { return yukouCount(IBTransactionDAT, sisetuCode); });
}

int TDM::GetUpDelSiwakeCount(const QString& sisetuCode)
{
    return logged(QStringLiteral("TDM.GetUpDelSiwakeCount"), [&] { return upDelCount(IBTransactionDAT, sisetuCode); });
}

int TDM::GetSiwakeCount(const QString& sisetuCode, int& yukou, int& upDel)
{
    yukou = 0;
    upDel = 0;
    return logged(QStringLiteral("TDM.GetSiwakeCount"), [&] {
        FbTransactionGuard tr(IBTransactionDAT);
        yukou = yukouCount(IBTransactionDAT, sisetuCode);
        upDel = upDelCount(IBTransactionDAT, sisetuCode);
        tr.Commit();
        return yukou + upDel;
    });
}

int TDM::GetSiwakeCountTotal(const QString& sisetuCode)
{
    int yukou = 0, upDel = 0;
    return GetSiwakeCount(sisetuCode, yukou, upDel);
}
