#pragma once
// Shared set-up of the selection tests: a fresh built system in a temporary folder,
// the environment record pointing at it, a data module connected to the system
// database, recorders for the message hooks, and direct SQL for arranging rows.

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FixtureTestFolder.h"

struct MessageRecorder
{
    std::vector<std::pair<QString, TMsgDlgType>> shown;

    MessageRecorder()
    {
        MessageHook = [this](const QString& text, TMsgDlgType type) { shown.emplace_back(text, type); };
        TerminateHook = [] {};
    }
    ~MessageRecorder()
    {
        MessageHook = nullptr;
        TerminateHook = nullptr;
    }
    bool contains(const QString& part) const
    {
        for (const auto& m : shown)
            if (m.first.contains(part))
                return true;
        return false;
    }
};

using SqlParams = std::initializer_list<std::pair<const char*, QVariant>>;

class SystemDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        ConnectMode = 0;
        RunMode = 0;
        EditionKind = 0;
        ConnectionLost = false;
        DataListMax = 120;
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = folder.SysDir();
        sd.LOGDIR = folder.Root() + QStringLiteral("/log");
        sd.USER = QStringLiteral("SYSDBA");
        sd.PCNAME = QStringLiteral("PC01");
        sd.GROUPID = 10000;
        sd.OPNO = 10000 * 10000 + 10;
        dm = std::make_unique<TDM>();
        ASSERT_TRUE(dm->fnAccDefConnected(QString()));
    }
    void TearDown() override
    {
        dm.reset();
        ConnectionLost = false;
        ConnectMode = 0;
    }

    // Runs one statement on the system database in a transaction of its own.
    void exec(const QString& sql, SqlParams params = {})
    {
        FbTransactionGuard tr(dm->IBTransactionDEF);
        FbQuery q(tr, sql);
        bind(q, params);
        q.ExecQuery();
        tr.Commit();
    }
    // The first column of every row of a query, as text.
    QStringList column(const QString& sql, SqlParams params = {})
    {
        FbTransactionGuard tr(dm->IBTransactionDEF);
        FbQuery q(tr, sql);
        bind(q, params);
        QStringList values;
        for (q.Open(); !q.Eof(); q.Next())
            values << q.Field(0).AsString();
        q.Close();
        tr.Commit();
        return values;
    }
    QString value(const QString& sql, SqlParams params = {})
    {
        const QStringList values = column(sql, params);
        return values.isEmpty() ? QString() : values.first();
    }

    FixtureTestFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TDM> dm;

private:
    static void bind(FbQuery& q, SqlParams params)
    {
        for (const auto& [name, v] : params) {
            FbParam& p = q.ParamByName(QLatin1String(name));
            if (v.typeId() == QMetaType::QString)
                p.SetString(v.toString());
            else if (v.typeId() == QMetaType::QDate)
                p.SetDateTime(v.toDate().startOfDay());
            else
                p.SetInteger(v.toLongLong());
        }
    }
};
