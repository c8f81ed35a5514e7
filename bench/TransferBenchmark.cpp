// The relay transfer's file steps on a 256 MiB backup-like file: pack into an
// LHA archive and encipher it, then decipher and extract it; and, as the
// yardstick, `openssl enc -aes-256-ctr -pbkdf2` enciphering and deciphering the
// same file. Prints MB/s of each direction and the ratio to openssl.

#include <cstdio>
#include <random>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "bench/ThroughputReport.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/TArchiver.h"

namespace {

constexpr qint64 kSize = 256LL << 20;
const QByteArray kKey("Bench1transfer-password");

struct Work
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    QString send() const { return dir.filePath(QStringLiteral("ComS")); }
    QString recv() const { return dir.filePath(QStringLiteral("ComR")); }
};

// Fixed-width records with changing numbers, as a database backup holds them.
void writeBackup(const Work& x)
{
    QDir().mkpath(x.send());
    QDir().mkpath(x.recv());
    QFile f(x.send() + QStringLiteral("/qxacc.fbk"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    std::mt19937 gen(11);
    QByteArray chunk;
    for (qint64 written = 0; written < kSize;) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i) {
            QByteArray rec = QByteArray::number(qulonglong(gen() % 1000000)) + ",KAMOKU,"
                + QByteArray::number(gen() % 9999) + ",2012/04/01," + QByteArray::number(qulonglong(gen()));
            chunk += rec.leftJustified(64, ' ');
        }
        const qint64 n = std::min<qint64>(chunk.size(), kSize - written);
        f.write(chunk.constData(), n);
        written += n;
    }
}

// Made once, outside the timed runs; its folder goes when the program ends.
const Work& work()
{
    static Work w;
    static const bool written = (writeBackup(w), true);
    (void)written;
    return w;
}

void BM_PackAndEncipher(benchmark::State& state)
{
    TArchiver lha(QStringLiteral("qxacc.fbk"));
    const QString s = work().send();
    for (auto _ : state) {
        if (lha.Unlha(nullptr, QStringLiteral("a \"%1/qxacc.lzh\" \"%1/qxacc.fbk\"").arg(s), nullptr, 0) != 0
            || !EncryptFile(s + QStringLiteral("/qxacc.lzh"), s + QStringLiteral("/qxacc.wen"), kKey)) {
            state.SkipWithError("pack or encipher failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_DecipherAndExtract(benchmark::State& state)
{
    TArchiver lha(QStringLiteral("qxacc.fbk"));
    const QString s = work().send();
    const QString r = work().recv();
    for (auto _ : state) {
        if (!DecryptFile(s + QStringLiteral("/qxacc.wen"), r + QStringLiteral("/qxacc.lzh"), kKey)
            || lha.Unlha(nullptr, QStringLiteral("e \"%1/qxacc.lzh\" \"%1/\"").arg(r), nullptr, 0) != 0) {
            state.SkipWithError("decipher or extract failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void runOpenssl(benchmark::State& state, bool decrypt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_BENCH_PASS"), QString::fromLatin1(kKey));
    const QString s = work().send();
    QStringList args{QStringLiteral("enc"), QStringLiteral("-aes-256-ctr"), QStringLiteral("-pbkdf2"),
                     QStringLiteral("-pass"), QStringLiteral("env:QX_BENCH_PASS")};
    if (decrypt)
        args << QStringLiteral("-d") << QStringLiteral("-in") << s + QStringLiteral("/openssl.enc")
             << QStringLiteral("-out") << work().recv() + QStringLiteral("/openssl.out");
    else
        args << QStringLiteral("-in") << s + QStringLiteral("/qxacc.fbk") << QStringLiteral("-out")
             << s + QStringLiteral("/openssl.enc");
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("openssl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_OpensslEncipher(benchmark::State& state) { runOpenssl(state, false); }
void BM_OpensslDecipher(benchmark::State& state) { runOpenssl(state, true); }

BENCHMARK(BM_PackAndEncipher)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecipherAndExtract)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpensslEncipher)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpensslDecipher)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    work(); // the file is written once, outside the timed runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n256 MiB file\n");
    PrintThroughput(reporter.times, "BM_PackAndEncipher", "BM_OpensslEncipher", "pack + encipher", "openssl", kSize);
    PrintThroughput(reporter.times, "BM_DecipherAndExtract", "BM_OpensslDecipher", "decipher + extract", "openssl", kSize);
    benchmark::Shutdown();
    return 0;
}
