// Pages of 50 entries from the journal book reader of accounting step 2.0.0
// (SP_SIWAKE_LISTUP) over a journal of 100,000 lines (50,000 entries through a fiscal
// year): the time of one page with its anchor at the start of the year, in the middle
// and at the end.
//   JournalPagingBenchmark [--benchmark_filter=...]

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"

namespace {

constexpr int kEntries = 50000;

// The base data set with the readers of step 2.0.0 and the journal, made once.
struct Journal
{
    QTemporaryDir dir;
    QString database;
    QDate kishu;

    Journal()
    {
        database = dir.filePath(QStringLiteral("qxacc.fdb"));
        FixtureDataSet ds;
        kishu = ds.company.kishu;
        Fixture::CreateBaseDataSet(database, ds);

        // The readers, then entry i: journal number i + 1 on day i * 365 / kEntries of the
        // year, a debit and a credit line (isql: the block's variables are no parameters).
        QFile readers(QStringLiteral(":/dbupdate/acc200_readers.sql"));
        QTemporaryFile script;
        if (!readers.open(QIODevice::ReadOnly) || !script.open())
            throw std::runtime_error("cannot write the benchmark's script");
        script.write(readers.readAll());
        const QString line = QStringLiteral(
            "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, R_KCODE, NUK, R_NUK, KINGAKU) "
            "VALUES (%1 + 2 * :I, 1000 + :I, :I + 1, :I + 1, %2, DATE '%3' + :I * 365 / %4, 1, '01', '%5', '%6', 100, 100, 100);\n");
        const QString day0 = kishu.toString(Qt::ISODate);
        const QString fill = QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\nWHILE (I < %1) DO BEGIN\n")
                                 .arg(kEntries)
                             + line.arg(1001).arg(1).arg(day0).arg(kEntries).arg(QStringLiteral("1101"), QStringLiteral("4101"))
                             + line.arg(1002).arg(2).arg(day0).arg(kEntries).arg(QStringLiteral("4101"), QStringLiteral("1101"))
                             + QStringLiteral("I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;\n");
        script.write(fill.toLatin1());
        script.close();
        Fixture::RunIsql(database, script.fileName());
    }
};

Journal& journal()
{
    static const std::unique_ptr<Journal> j = std::make_unique<Journal>();
    return *j;
}

// One page upwards from an anchor day: 0 the year's first weeks, 1 its middle, 2 its end.
void BM_SiwakeListUpPage(benchmark::State& state)
{
    Journal& j = journal();
    const int days[] = {20, 182, 364};
    const QDate anchor = j.kishu.addDays(days[state.range(0)]);
    FbDatabase db;
    db.SetDatabaseName(j.database);
    db.SetParams(Fixture::Params());
    db.Open();
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery page(tr, QStringLiteral("SELECT RECORDCNT, SWKNO FROM SP_SIWAKE_LISTUP('01', 0, :S, :E, 0, -1, 0, 50)"));
    int rows = 0;
    for (auto _ : state) {
        page.Bind({{"S", j.kishu}, {"E", anchor}});
        rows = 0;
        for (page.Open(); !page.Eof(); page.Next())
            ++rows;
        page.Close();
    }
    tr.Commit();
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SiwakeListUpPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
