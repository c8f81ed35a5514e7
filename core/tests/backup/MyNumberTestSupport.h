#pragma once
// Set-up shared by the personal-number tests: a data set that manages personal numbers
// with an administration password, and readers of its settings and log on a connection of
// their own (so the data module's connection is left as the code under test left it).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/tests/backup/BackupTestSupport.h"
#include "core/TMyNumberPassword.h"

class MyNumberTest : public BackupTest
{
protected:
    // "＃USE", "＃KEY" and "＃VALUE" of the data set, in that order ("-" for a missing row).
    QStringList settings(const QString& db) const
    {
        QStringList out;
        for (const char* key : {"＃USE", "＃KEY", "＃VALUE"}) {
            QString text = QStringLiteral("-");
            onDatabase(db, Fixture::Params(), [&](FbTransaction& tr) {
                FbQuery q(tr, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP=? AND ACODE=?"));
                q.Param(0).SetString(QStringLiteral("基本設定"));
                q.Param(1).SetString(QString::fromUtf8(key));
                q.Open();
                if (!q.Eof())
                    text = q.Field(0).AsString().trimmed();
                q.Close();
            });
            out << text;
        }
        return out;
    }

    void putSetting(const QString& db, const char* key, const QString& type, const QString& text) const
    {
        onDatabase(db, Fixture::Params(), [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES (?, ?, ?, ?) "
                                         "MATCHING (AGROUP, ACODE)"));
            q.Param(0).SetString(QStringLiteral("基本設定"));
            q.Param(1).SetString(QString::fromUtf8(key));
            q.Param(2).SetString(type);
            q.Param(3).SetString(text);
            q.ExecQuery();
        });
    }

    void setTradeName(const QString& db, const QString& name,
                      const QStringList& connectParams = Fixture::Params()) const
    {
        onDatabase(db, connectParams, [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU=? WHERE REC=1"));
            q.Param(0).SetString(name);
            q.ExecQuery();
        });
    }

    // Personal numbers managed, with the administration password given.
    void manageMyNumbers(const QString& db, const QString& password) const
    {
        const TMyNumberPassword stored = TMyNumberPassword::Hashed(password);
        putSetting(db, "＃USE", QStringLiteral("整数"), QStringLiteral("1"));
        putSetting(db, "＃KEY", QStringLiteral("文字"), stored.KEY);
        putSetting(db, "＃VALUE", QStringLiteral("文字"), stored.VALUE);
    }

    // The log rows as "state|process|comment|host|opcode", oldest first.
    QStringList logRows(const QString& db) const
    {
        QStringList rows;
        onDatabase(db, Fixture::Params(), [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("SELECT FSTATE,FPROCNAME,FCOMMENT,FHOST,FOPCODE FROM MYNUMBER_LOG "
                                         "ORDER BY FHIZUKE,FSERIAL,FOPCODE"));
            for (q.Open(); !q.Eof(); q.Next())
                rows << QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(q.Field(0).AsString(), q.Field(1).AsString(), q.Field(2).AsString(),
                                 q.Field(3).AsString(), q.Field(4).AsString());
            q.Close();
        });
        return rows;
    }

    void addLogRow(const QString& db, const QDateTime& at, const QString& host, int state) const
    {
        onDatabase(db, Fixture::Params(), [&](FbTransaction& tr) {
            FbQuery q(tr, QStringLiteral("INSERT INTO MYNUMBER_LOG (FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,"
                                         "FPROCNAME,FCOMMENT) VALUES (?, '', '10', '山田太郎', ?, ?, 'データ選択', '')"));
            q.Param(0).SetDateTime(at);
            q.Param(1).SetString(host);
            q.Param(2).SetInteger(state);
            q.ExecQuery();
        });
    }
};
