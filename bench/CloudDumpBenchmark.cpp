// The cloud dump of a data set with n journal lines, in a fresh process: wall time and
// peak memory for 10,000 and 100,000 lines (rows are streamed, so the peak should stay
// flat), against isql-fb selecting the same journal rows into a file, in interleaved
// rounds; prints both and their ratio.
//   CloudDumpBenchmark [--rounds=3] [--lines=100000]
//   CloudDumpBenchmark --dump <data-set folder> <temp folder>   (the child: one dump)

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "core/ProcessState.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/cloud/CloudDumpFolder.h"
#include "exchange/cloud/TWebDbSqlDump.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// The folder of a data set with n journal lines, built once per fixture build.
QString DataSetFolder(int lines)
{
    // The line count and the fixture's build stamp are both in the key, so neither another size
    // nor a changed fixture picks up a data set built for something else.
    const QString key = QStringLiteral("bench-journal-%1-").arg(lines) + FixtureCache::Key(Fixture::BuildStamp());
    const QString entry = FixtureCache::Entry(key, [lines](const QString& path) {
        std::fprintf(stderr, "building a data set of %d journal lines (once)...\n", lines);
        const FixtureDataSet set;
        Fixture::CreateDataSet(path, set);
        FbDatabase db;
        db.SetDatabaseName(FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(path, set.rec)));
        db.SetParams(Fixture::Params());
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, HIZUKE, KCODE, KNAME, R_KCODE, R_KNAME, NUK, "
                                     "TEKTEXT, CTIME, RTIME) VALUES (:REC, :REC, :D, '1110', :K, '4110', '売上高', "
                                     ":NUK, :T, :D, :D)"));
        // All rows go in through one prepared insert and one transaction; nothing is kept unless
        // the commit after the loop is reached.
        for (int i = 1; i <= lines; ++i) {
            // Dates run through 365 days and start over: i = 1 gives 2 April 2019, i = 364 gives
            // 30 March 2020, and i = 365 is back at 1 April 2019.
            const QDateTime d(QDate(2019, 4, 1).addDays(i % 365), QTime(10, 0));
            // The amount is widened to 64 bits before the multiplication, since i * 10000 would
            // overflow a 32-bit int from i = 214,749 on, which --lines can ask for.
            q.Bind({{"REC", i}, {"D", d}, {"K", QStringLiteral("現金")}, {"NUK", FbBindValue::Money(qint64(i) * 10000)},
                    {"T", QStringLiteral("O'Neil様 売上 %1").arg(i)}});
            q.ExecQuery();
        }
        tr.Commit();
        db.Close();
    });
    return FixtureLayout::DataSetFolder(entry, FixtureDataSet().rec);
}

// One dump of the data set into the temp folder.
int dumpOnce(const QString& folder, const QString& temp)
{
    // Exceptions end here as exit code 1, so a failed dump reaches the parent process as an exit
    // status with its reason on stderr.
    try {
        ResetProcessState();
        TSystemDef& sd = SystemDef();
        sd.USER = Fixture::User();
        sd.TEMPDIR = temp;
        // The base folder is the parent of the program's own folder: a program in /x/build/bin
        // gets /x/build.
        sd.BASEDIR = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath();
        TDM dm;
        if (!dm.fnAccDatConnected(QString(), folder, false) || !dm.fnGetAccInfo())
            return 1;
        // Set after fnGetAccInfo, so these version numbers are the ones in place when the dump
        // starts.
        AccInf().VER_MAJOR = 8;
        AccInf().VER_MINOR1 = 0;
        AccInf().VER_MINOR2 = 2;
        TWebDbSqlDump dump;
        dump.DatabaseName = QStringLiteral("mirova_d_bench_1");
        return dump.WriteDump() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dump failed: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The parent starts this same program with these three arguments, so the check comes before
    // any option is read.
    if (args.size() == 3 && args[0] == QLatin1String("--dump"))
        return dumpOnce(args[1], args[2]);

    const int rounds = AssetBench::Option(args, QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    const int lines = AssetBench::Option(args, QStringLiteral("lines"), QStringLiteral("100000")).toInt();
    const QString self = QCoreApplication::applicationFilePath();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int status = 0;
    // The smaller size is an integer division: 100000 gives 10000 and then 100000, while a value
    // under 10 makes the first size 0.
    for (const int n : {lines / 10, lines}) {
        const QString folder = DataSetFolder(n);
        // Each size has its own folder, deleted with its contents at the end of the pass, so the
        // dump's file must be measured before then.
        QTemporaryDir out(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
        const AssetBench::Isql isql(out.path(), FixtureLayout::AccountingDatabase(folder),
                                    "SELECT * FROM SIWAKE ORDER BY REC;\n");
        const auto [dump, yardstick] = AssetBench::Interleave(
            rounds, [&] { return AssetBench::TimeProcess(self, {QStringLiteral("--dump"), folder, out.path()}, env); },
            [&] { return isql(); });
        // Looked up after the rounds, so it is the file they left behind; a missing file counts as
        // 0.0 MB.
        const QString file = QDir(CloudDumpFolder::PathIn(out.path())).filePath(QStringLiteral("qxacc.sql"));
        std::printf("%d journal lines, %d interleaved rounds (load average %.1f)\n"
                    "dump %s, peak %.1f MB, file %.1f MB; isql-fb %s, peak %.1f MB; dump/isql %.2f\n",
                    n, rounds, AssetBench::LoadAverage(), dump.Text().c_str(), dump.PeakMb(),
                    double(QFileInfo(file).size()) / (1024.0 * 1024.0), yardstick.Text().c_str(), yardstick.PeakMb(),
                    dump.Median() / yardstick.Median());
        // A failed run doesn't stop the loop: the other size is still measured, and the exit code
        // stays 1.
        if (!dump.Ok() || !yardstick.Ok())
            status = 1;
    }
    return status;
}
