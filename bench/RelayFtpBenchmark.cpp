// 64 MiB up to and down from the loopback FTPS stand-in, through the relay FTP
// client and through the curl command on the same files (credentials from a
// netrc file, never on its command line). Prints MB/s and the ratio to curl.

#include <cstdio>
#include <random>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "bench/RelayBenchStand.h"
#include "bench/ThroughputReport.h"
#include "exchange/TFtpClient.h"

namespace {

constexpr qint64 kSize = 64LL << 20;

using Stand = RelayBenchStand;

// The stand-ins and the 64 MiB file that goes up and down.
bool start(Stand& s)
{
    if (!s.Start())
        return false;
    QFile data(s.file("qxacc.wen"));
    if (!data.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 gen(3);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 n = 0; n < kSize; n += chunk.size()) {
        for (char& c : chunk)
            c = char(gen() & 0xFF);
        data.write(chunk);
    }
    return true;
}

Stand& stand()
{
    static Stand s;
    static const bool ok = start(s);
    (void)ok;
    return s;
}

void BM_FtpClientUp(benchmark::State& state)
{
    for (auto _ : state) {
        TFtpClient ftp(stand().settings);
        if (!ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("bench-secret"))
            || !ftp.ChangeDir(RelayFolder(1)) || !ftp.Put(stand().file("qxacc.wen"), RelayFileName)) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_FtpClientDown(benchmark::State& state)
{
    for (auto _ : state) {
        TFtpClient ftp(stand().settings);
        if (!ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("bench-secret"))
            || !ftp.ChangeDir(RelayFolder(1)) || !ftp.Get(RelayFileName, stand().file("down.wen"))) {
            state.SkipWithError("download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void runCurl(benchmark::State& state, bool up)
{
    const QString url = QStringLiteral("ftp://localhost:%1/01/curl.wen").arg(stand().settings.FtpPort);
    QStringList args{QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"),
                     stand().settings.CaFile, QStringLiteral("--netrc-file"), stand().file("netrc")};
    if (up)
        args << QStringLiteral("-T") << stand().file("qxacc.wen") << url;
    else
        args << QStringLiteral("-o") << stand().file("curl-down.wen") << url;
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("curl"), args) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_CurlUp(benchmark::State& state) { runCurl(state, true); }
void BM_CurlDown(benchmark::State& state) { runCurl(state, false); }

BENCHMARK(BM_FtpClientUp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlUp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FtpClientDown)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlDown)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    stand();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n64 MiB over FTPS on loopback\n");
    PrintThroughput(reporter.times, "BM_FtpClientUp", "BM_CurlUp", "up", "curl", kSize);
    PrintThroughput(reporter.times, "BM_FtpClientDown", "BM_CurlDown", "down", "curl", kSize);
    benchmark::Shutdown();
    return 0;
}
