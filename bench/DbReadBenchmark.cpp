// Reads the whole asset register of a data set with 100,000 assets through the database
// layer, formatting every column of every row to text and writing the rows to a file, in
// a fresh process, and has isql-fb do the same work (the same query, every column
// formatted, rows to a file), in interleaved rounds; prints both and their ratio. The
// layer should be at least as fast as isql.
//   DbReadBenchmark [--rounds=5] [--assets=100000]
//   DbReadBenchmark --read <database> <file>     (the child: one read)

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"

namespace {

// Every column the export reads, with the register's keys and the account name.
const char kSelect[] =
    "SELECT KS.REC, KS.KANRI, KS.MEISYOU, KS.GSHOUHOU, KS.SYUTODATE, KS.SYOUKIKANSTR, KS.SYOUKIKANEND, "
    "KS.TAIYOUYY, KS.SYUTOKIN, KS.MATUMISYOUKIN, KS.SYOUKINKEI, KS.KISOKIN, KS.FUTUSYOUKIN, "
    "KS.WARISYOUKIN, KS.ZANKAHOSYOUGAKU, KS.SYUTOKUKAGAKUCHOSEI, KS.KAITEISYUTOKUKAGAKU, "
    "KS.KAITEISYUTOKUKAGAKU_INPUT, KS.SYOURITU, KS.ISINPKAITEISYUTOKUKAGAKU, KS.TEIRITU250, "
    "KS.TEIRITU200, K.KNAME FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) "
    "ORDER BY KS.KANRI, KS.REC";

// One read: each row a line of its columns as text, separated by tabs, in Shift_JIS.
int readOnce(const QString& database, const QString& file)
{
    std::FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb");
    if (!out)
        return 1;
    try {
        FbDatabase db;
        db.SetDatabaseName(database);
        db.SetParams(Fixture::Params());
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, QLatin1String(kSelect));
        q.Open();
        std::vector<FbField*> fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields.push_back(&q.Field(i));
        QString line;
        for (; !q.Eof(); q.Next()) {
            line.clear();
            for (FbField* f : fields) {
                line += f->AsString();
                line += u'\t';
            }
            line += u'\n';
            const QByteArray bytes = Cp932::FromUnicode(line);
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
        }
        q.Close();
        tr.Commit();
        db.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read failed: %s\n", e.what());
        std::fclose(out);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--read"))
        return readOnce(args[1], args[2]);

    const int rounds = AssetBench::Option(args, QStringLiteral("rounds"), QStringLiteral("5")).toInt();
    const int assets = AssetBench::Option(args, QStringLiteral("assets"), QStringLiteral("100000")).toInt();
    const QString database = AssetBench::Database(assets);
    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const QString file = out.filePath(QStringLiteral("layer-rows.txt"));
    const QString self = QCoreApplication::applicationFilePath();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const AssetBench::Isql isql(out.path(), database, QByteArray(kSelect) + ";\n");
    const auto [layer, yardstick] = AssetBench::Interleave(
        rounds, [&] { return AssetBench::TimeProcess(self, {QStringLiteral("--read"), database, file}, env); },
        [&] { return isql(); });
    const double ratio = layer.Median() / yardstick.Median();
    std::printf("%d assets, every column formatted and written to a file, %d interleaved rounds (load average %.1f)\n"
                "layer %s, isql-fb %s, layer/isql %.2f (%s)\n"
                "files: layer %.1f MB, isql %.1f MB\n",
                assets, rounds, AssetBench::LoadAverage(), layer.Text().c_str(), yardstick.Text().c_str(), ratio,
                ratio <= 1.0 ? "layer at least as fast" : "layer SLOWER than isql",
                double(QFileInfo(file).size()) / (1024.0 * 1024.0), double(QFileInfo(isql.output).size()) / (1024.0 * 1024.0));
    return layer.Ok() && yardstick.Ok() ? 0 : 1;
}
