/*
 * Gives a test two databases copied from masters that are built on first use. The office's copy
 * takes the place of qxacc.fdb and is opened through the inherited d, and the client's copy is
 * opened as recvDb. SetUp starts a transaction on each and ties both, the facility list and the
 * log to ctx, which is what an import step is given. Tests can then prepare and read tables inside
 * those same transactions and compare the numbers logged.
 */
#pragma once
// For the cash-book import step tests: data set 1 replaced by the office's cash book as a
// send left it and connected, the client's cash book beside it, one transaction started on
// each, the facility list opened as the run opens it, and a processing log that records
// what the steps report.

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "core/TACCINF.h"
#include "core/TSitenList.h"
#include "core/TSystemDef.h"
#include "exchange/TCashBookStepContext.h"
#include "exchange/TTalvineSyoriLog.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FixtureCashBook.h"
#include "tools/testsupport/SystemDbTest.h"

class CashBookImportTest : public SystemDbTest
{
protected:
    enum Variant { OfficeSent, Received };

    FbDatabase recvDb;
    // Built on recvDb, so it must stay declared after it: members are constructed in this order
    // and destroyed in reverse.
    FbTransaction recvTr{recvDb};
    TSitenList siten;
    TTalvineSyoriLog logged;
    TCashBookStepContext ctx;

    void SetUp() override
    {
        // Must come first, as the qxacc.fdb removed below has to exist already.
        SystemDbTest::SetUp();
        const QString localPath = SystemDef().DataDir + QStringLiteral("/qxacc.fdb");
        // QFile::copy does not overwrite, so the old file has to go first.
        ASSERT_TRUE(QFile::remove(localPath));
        ASSERT_TRUE(QFile::copy(master(OfficeSent), localPath));
        const QString recvPath = folder.Root() + QStringLiteral("/received.fdb");
        ASSERT_TRUE(QFile::copy(master(Received), recvPath));
        // The copies take over the masters' permissions; the tests need to write to them.
        QFile::setPermissions(localPath, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(recvPath, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        SystemDef().DEFSISETUCODE = QStringLiteral("01");
        recvDb.SetDatabaseName(recvPath);
        recvDb.SetParams(Fixture::Params());
        recvDb.Open();

        d->IBTransactionDAT.StartTransaction();
        recvTr.StartTransaction();
        // The list reads through this transaction, so it is started before the list is opened.
        siten.SetTransaction(d->IBTransactionDAT);
        siten.Kind = TSitenList::kbFacilities;
        siten.Open(-1);
        ctx.Local = &d->IBTransactionDAT;
        ctx.Received = &recvTr;
        ctx.SitenList = &siten;
        ctx.AddLog = [this](quint8 kind, qint32 number, const QString& message) {
            logged.push_back({QString(), kind, number, message});
        };
        ctx.Result = [this] { return SyoriLogResult(logged); };
    }

    void TearDown() override
    {
        // A step or test may have ended the transaction itself. One still open is rolled back
        // before the database closes.
        if (recvTr.InTransaction())
            recvTr.Rollback();
        recvDb.Close();
        SystemDbTest::TearDown();
    }

    std::vector<qint32> numbers() const
    {
        std::vector<qint32> out;
        for (const TTalvineSyoriInfo& e : logged)
            out.push_back(e.Number);
        return out;
    }

    static void exec(FbTransaction& tr, const QString& sql, SqlParams params = {})
    {
        FbQuery q(tr, sql);
        q.Bind(params);
        q.ExecQuery();
    }

    // Gives one string per row with the fields joined by "|", so two columns 1 and abc read
    // "1|abc".
    static QStringList rows(FbTransaction& tr, const QString& sql, SqlParams params = {})
    {
        FbQuery q(tr, sql);
        q.Bind(params);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList fields;
            for (int i = 0; i < q.FieldCount(); ++i)
                fields << q.Field(i).AsString();
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }

private:
    // Each variant is built once per test program and copied for every test.
    static QString master(Variant v)
    {
        // Static, so the masters outlive the single tests and are removed when the program ends.
        static QTemporaryDir dir;
        static std::map<Variant, QString> paths;
        auto it = paths.find(v);
        if (it == paths.end()) {
            const QString sysDir = dir.filePath(QString::number(v));
            const QString path = FixtureCashBook::Create(
                sysDir, v == OfficeSent ? FixtureCashBook::OfficeSent() : FixtureCashBook::Received());
            it = paths.emplace(v, path).first;
        }
        return it->second;
    }
};
