// Base64 of a large file: Base64Child (beside this program; the file read, converted by
// the relay protocol's TxPzConv and written, piece by piece) against
// coreutils' base64 on the same bytes, each side a fresh process, in interleaved rounds;
// prints both medians and their ratio for encoding and for decoding.
//   Base64Benchmark [--rounds=5] [--mb=100]

#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "bench/AssetBench.h"

namespace {

// Random bytes with no zero byte: the relay's decoding drops a zero second or third byte
// of a group, and the decoded file is compared with the original.
bool writeInput(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 random(57);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        for (char& c : block)
            c = char(1 + random() % 255);
        if (f.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return false;
    }
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    const int rounds = AssetBench::Option(args, QStringLiteral("rounds"), QStringLiteral("5")).toInt();
    const int mb = AssetBench::Option(args, QStringLiteral("mb"), QStringLiteral("100")).toInt();
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const QString plain = work.filePath(QStringLiteral("plain.bin"));
    const QString ours = work.filePath(QStringLiteral("ours.b64"));
    const QString theirs = work.filePath(QStringLiteral("theirs.b64"));
    const QString back = work.filePath(QStringLiteral("back.bin"));
    if (!writeInput(plain, qint64(mb) * 1000 * 1000)) {
        std::fprintf(stderr, "Base64Benchmark: cannot write %s\n", qPrintable(plain));
        return 1;
    }
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/Base64Child");
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString base64 = QStringLiteral("/usr/bin/base64");

    const auto [encode, coreEncode] = AssetBench::Interleave(
        rounds, [&] { return AssetBench::TimeProcess(child, {QStringLiteral("--encode"), plain, ours}, env); },
        [&] { return AssetBench::TimeProcess(base64, {QStringLiteral("-w0"), plain}, env, theirs); });
    const auto [decode, coreDecode] = AssetBench::Interleave(
        rounds, [&] { return AssetBench::TimeProcess(child, {QStringLiteral("--decode"), ours, back}, env); },
        [&] { return AssetBench::TimeProcess(base64, {QStringLiteral("-d"), ours}, env, back + QStringLiteral(".c")); });
    const bool same = sameFile(ours, theirs) && sameFile(back, plain);

    std::printf("%d MB of random non-zero bytes, %d interleaved rounds, each side a fresh process "
                "(load average %.1f)\n",
                mb, rounds, AssetBench::LoadAverage());
    std::printf("encode: ours %s, peak %.1f MB; base64 -w0 %s; ours/base64 %.2f\n", encode.Text().c_str(),
                encode.PeakMb(), coreEncode.Text().c_str(), encode.Median() / coreEncode.Median());
    std::printf("decode: ours %s, peak %.1f MB; base64 -d %s; ours/base64 %.2f\n", decode.Text().c_str(),
                decode.PeakMb(), coreDecode.Text().c_str(), decode.Median() / coreDecode.Median());
    std::printf("outputs %s\n", same ? "identical to base64's and the input" : "DIFFER");
    return same && encode.Ok() && coreEncode.Ok() && decode.Ok() && coreDecode.Ok() ? 0 : 1;
}
