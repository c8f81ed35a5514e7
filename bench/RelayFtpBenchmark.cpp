// 64 MiB up to and down from the loopback FTPS stand-in, through the relay FTP
// client (log-in, folder, transfer, as a send and a receive do them) and through the
// curl command on the same files (credentials from a netrc file, never on its
// command line), in interleaved rounds whose first side alternates. The client runs
// twice: in this process, and as a fresh process for each transfer (its start, the
// libraries and the log-in included), as curl always is. Prints both sides' times, the
// ratio of their medians and the worst ratio of one round.
//   RelayFtpBenchmark [--rounds=N]
//   RelayFtpBenchmark --put|--get <FTP port> <CA file> <local file>   (the fresh process)

#include <algorithm>
#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/AssetBench.h"
#include "bench/RelayBenchStand.h"
#include "exchange/relay/TFtpClient.h"

namespace {

constexpr qint64 kSize = 64LL << 20;

bool writeData(const QString& path)
{
    QFile data(path);
    if (!data.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 gen(3);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 n = 0; n < kSize; n += chunk.size()) {
        for (char& c : chunk)
            c = char(gen() & 0xFF);
        if (data.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

AssetBench::Run timed(const std::function<bool()>& work)
{
    QElapsedTimer clock;
    clock.start();
    AssetBench::Run run;
    run.ok = work();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    return run;
}

// One transfer as a send or a receive does it: log-in, the relay folder, the file.
bool transfer(const TRelaySettings& settings, bool up, const QString& local)
{
    TFtpClient ftp(settings);
    return ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("bench-secret"))
        && ftp.ChangeDir(RelayFolder(1))
        && (up ? ftp.Put(local, RelayFileName) : ftp.Get(RelayFileName, local, kSize));
}

void report(const char* what, const AssetBench::Series& ours, const AssetBench::Series& curl)
{
    double worst = 0;
    for (size_t i = 0; i < ours.runs.size() && i < curl.runs.size(); ++i)
        worst = std::max(worst, ours.runs[i].seconds / curl.runs[i].seconds);
    const double mb = double(kSize) / 1e6;
    std::printf("%s: client %s (%.1f MB/s), curl %s (%.1f MB/s); client/curl %.2f, worst round %.2f%s\n", what,
                ours.Text().c_str(), mb / ours.Median(), curl.Text().c_str(), mb / curl.Median(),
                ours.Median() / curl.Median(), worst, ours.Ok() && curl.Ok() ? "" : " (a run failed)");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && (args[0] == QLatin1String("--put") || args[0] == QLatin1String("--get"))) {
        TRelaySettings settings;
        settings.Host = QStringLiteral("localhost");
        settings.FtpPort = args[1].toInt();
        settings.CaFile = args[2];
        return transfer(settings, args[0] == QLatin1String("--put"), args[3]) ? 0 : 1;
    }
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("5")).toInt();
    RelayBenchStand stand;
    if (!stand.Start() || !writeData(stand.file("qxacc.wen"))) {
        std::fprintf(stderr, "the relay stand-ins did not start\n");
        return 1;
    }
    const TRelaySettings& settings = stand.settings;
    const QString url = QStringLiteral("ftp://localhost:%1/01/curl.wen").arg(settings.FtpPort);
    const QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"),
                               settings.CaFile, QStringLiteral("--netrc-file"), stand.file("netrc")};
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto curl = [&](const QStringList& more) { return AssetBench::TimeProcess(QStringLiteral("curl"), curlArgs + more, env); };

    const QString self = QCoreApplication::applicationFilePath();
    const auto process = [&](const char* mode, const QString& local) {
        return AssetBench::TimeProcess(self, {QString::fromLatin1(mode), QString::number(settings.FtpPort), settings.CaFile, local},
                                       env);
    };

    std::printf("64 MiB over FTPS on loopback, %d interleaved rounds (load average %.1f)\n", rounds,
                AssetBench::LoadAverage());
    const auto [up, curlUp] = AssetBench::Interleave(
        rounds, [&] { return timed([&] { return transfer(settings, true, stand.file("qxacc.wen")); }); },
        [&] { return curl({QStringLiteral("-T"), stand.file("qxacc.wen"), url}); });
    report("up", up, curlUp);
    const auto [down, curlDown] = AssetBench::Interleave(
        rounds, [&] { return timed([&] { return transfer(settings, false, stand.file("down.wen")); }); },
        [&] { return curl({QStringLiteral("-o"), stand.file("curl-down.wen"), url}); });
    report("down", down, curlDown);
    const auto [freshUp, curlUp2] = AssetBench::Interleave(
        rounds, [&] { return process("--put", stand.file("qxacc.wen")); },
        [&] { return curl({QStringLiteral("-T"), stand.file("qxacc.wen"), url}); });
    report("up, fresh process", freshUp, curlUp2);
    const auto [freshDown, curlDown2] = AssetBench::Interleave(
        rounds, [&] { return process("--get", stand.file("down.wen")); },
        [&] { return curl({QStringLiteral("-o"), stand.file("curl-down.wen"), url}); });
    report("down, fresh process", freshDown, curlDown2);
    return up.Ok() && curlUp.Ok() && down.Ok() && curlDown.Ok() && freshUp.Ok() && curlUp2.Ok() && freshDown.Ok()
            && curlDown2.Ok()
        ? 0
        : 1;
}
