#pragma once
// For the cash-book import tests: the office's cash book as data set 1, the client's
// cash book beside it, and for the steps on their own a transaction on each.

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "core/TACCINF.h"
#include "core/TSitenList.h"
#include "core/TSystemDef.h"
#include "exchange/cashbook/TCashBookStepContext.h"
#include "exchange/cashbook/TTalvineSyoriLog.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FixtureCashBook.h"
#include "tools/testsupport/SystemDbTest.h"

// Texts in test messages as UTF-8.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline std::vector<qint32> Numbers(const TTalvineSyoriLog& log)
{
    std::vector<qint32> out;
    for (const TTalvineSyoriInfo& e : log)
        out.push_back(e.Number);
    return out;
}

// Data set 1 replaced by the office's cash book as a send left it, connected with its
// company record read; the client's cash book at ReceivedPath().
class CashBookDataTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        const QString localPath = LocalPath();
        ASSERT_TRUE(QFile::remove(localPath));
        ASSERT_TRUE(QFile::copy(master(OfficeSent), localPath));
        ASSERT_TRUE(QFile::copy(master(Received), ReceivedPath()));
        QFile::setPermissions(localPath, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(ReceivedPath(), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        SystemDef().DEFSISETUCODE = QStringLiteral("01");
    }

    QString LocalPath() const { return SystemDef().DataDir + QStringLiteral("/qxacc.fdb"); }

    static void exec(FbTransaction& tr, const QString& sql, SqlParams params = {})
    {
        FbQuery q(tr, sql);
        q.Bind(params);
        q.ExecQuery();
    }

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

    QString ReceivedPath() const { return folder.Root() + QStringLiteral("/received.fdb"); }

private:
    enum Variant { OfficeSent, Received };
    // Each variant is built once per test program and copied for every test.
    static QString master(Variant v)
    {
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

// The steps on their own: one transaction started on each database, the facility list
// opened as the run opens it, and a processing log that records what the steps report.
class CashBookImportTest : public CashBookDataTest
{
protected:
    FbDatabase recvDb;
    FbTransaction recvTr{recvDb};
    std::optional<TSitenList> siten; // made once the data module exists: it takes its transaction
    TTalvineSyoriLog logged;
    TCashBookStepContext ctx;

    void SetUp() override
    {
        CashBookDataTest::SetUp();
        recvDb.SetDatabaseName(ReceivedPath());
        recvDb.SetParams(Fixture::Params());
        recvDb.Open();

        d->IBTransactionDAT.StartTransaction();
        recvTr.StartTransaction();
        siten.emplace();
        siten->Kind = TSitenList::kbFacilities;
        siten->Open(-1);
        ctx.Local = &d->IBTransactionDAT;
        ctx.Received = &recvTr;
        ctx.SitenList = &*siten;
        ctx.AddLog = [this](quint8 kind, qint32 number, const QString& message) {
            logged.push_back({QString(), kind, number, message});
        };
        ctx.Result = [this] { return SyoriLogResult(logged); };
    }

    void TearDown() override
    {
        if (recvTr.InTransaction())
            recvTr.Rollback();
        recvDb.Close();
        SystemDbTest::TearDown();
    }

    std::vector<qint32> numbers() const { return Numbers(logged); }
};
