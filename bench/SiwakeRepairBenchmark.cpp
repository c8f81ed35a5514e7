// Rebuilds the journal totals of a data set with 100,000 journal lines by SP_SIWAKE_REPAIR
// (the procedure accounting step 1.0.2 installs) and times it against one grouped SELECT
// that sums the same lines, the least such a rebuild can cost, in interleaved rounds whose
// first side alternates; prints both medians and their ratio.
//   SiwakeRepairBenchmark [--rounds=3] [--lines=100000]

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"

namespace {

// Runs the statement in a transaction of its own, reading every row it answers.
void readAll(FbDatabase& db, const QString& sql)
{
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    for (q.Open(); !q.Eof(); q.Next()) {
    }
    q.Close();
    tr.Commit();
}

void exec(FbDatabase& db, const QString& sql)
{
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    q.ExecQuery();
    tr.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = AssetBench::Option(args, QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    const int lines = AssetBench::Option(args, QStringLiteral("lines"), QStringLiteral("100000")).toInt();
    try {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("qxacc.fdb"));
        Fixture::CreateBaseDataSet(database, FixtureDataSet{});
        Fixture::RunIsql(database, QStringLiteral(QX_SOURCE_DIR "/dbupdate/steps/sql/acc102_repair.sql"));

        FbDatabase db;
        db.SetDatabaseName(database);
        db.SetParams(Fixture::Params());
        db.Open();
        // Entries of two lines over 20 accounts, 12 periods and 3 facilities; one in ten deleted.
        exec(db, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, "
                                "TAXUH, NUK, ZEI, DELFLG) "
                                "WITH RECURSIVE A(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM A WHERE N < 999), "
                                "B(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM B WHERE N < 999) "
                                "SELECT 1000000 + A.N * 1000 + B.N, (A.N * 1000 + B.N) / 2 + 1, (A.N * 1000 + B.N) / 2 + 1, "
                                "1 + MOD(B.N, 2), '2019-05-10', 1 + MOD(A.N, 12), "
                                "IIF(MOD(A.N, 3) = 0, ' ', '0' || MOD(A.N, 3)), "
                                "(SELECT FIRST 1 SKIP (MOD(B.N, 20)) KCODE FROM KAMOKUMST ORDER BY KCODE), ' ', ' ', "
                                "MOD(B.N, 10), 1000 + B.N, 80, IIF(MOD(A.N * 1000 + B.N, 10) = 0, 1, 0) "
                                "FROM A CROSS JOIN B WHERE A.N * 1000 + B.N < %1")
                         .arg(lines));
        const QString repairSql = QStringLiteral("SELECT RPCNT FROM SP_SIWAKE_REPAIR");
        const QString groupedSql = QStringLiteral("SELECT SCODE, BCODE, KCODE, HCODE, MNUM, TAISHAKU, SUM(NUK), SUM(ZEI), "
                                                  "COUNT(*) FROM SIWAKE WHERE DELFLG = 0 "
                                                  "GROUP BY SCODE, BCODE, KCODE, HCODE, MNUM, TAISHAKU");
        const auto side = [&db](const QString& sql) {
            return AssetBench::Timed([&db, sql] {
                readAll(db, sql);
                return true;
            });
        };
        const auto [repair, grouped] = AssetBench::Interleave(rounds, side(repairSql), side(groupedSql));
        std::printf("%d journal lines, %d interleaved rounds (load average %.1f)\nSP_SIWAKE_REPAIR  %s\n"
                    "grouped SELECT    %s\nratio             %.1f\n",
                    lines, rounds, AssetBench::LoadAverage(), repair.Text().c_str(), grouped.Text().c_str(),
                    grouped.Median() > 0 ? repair.Median() / grouped.Median() : 0.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
