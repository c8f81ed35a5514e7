// The relay transfer's file steps on a 256 MiB backup-like file: pack into an
// LHA archive and encipher it, then decipher and extract it; and, as the
// yardstick, `openssl enc -aes-256-ctr -pbkdf2` enciphering and deciphering the
// same file, in interleaved rounds whose first side alternates. Prints the medians, MB/s
// of each direction and the ratio to openssl.
//   TransferBenchmark [--rounds=3]

#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "exchange/relay/TRelaySettings.h"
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

bool packAndEncipher()
{
    TArchiver lha(QStringLiteral("qxacc.fbk"), TRelaySettings().MaxDataBytes());
    const QString s = work().send();
    QFile::remove(s + QStringLiteral("/qxacc.lzh")); // each round packs afresh, not into the last archive
    return lha.Unlha(nullptr, QStringLiteral("a \"%1/qxacc.lzh\" \"%1/qxacc.fbk\"").arg(s), nullptr, 0) == 0
           && EncryptFile(s + QStringLiteral("/qxacc.lzh"), s + QStringLiteral("/qxacc.wen"), kKey);
}

bool decipherAndExtract()
{
    TArchiver lha(QStringLiteral("qxacc.fbk"), TRelaySettings().MaxDataBytes());
    const QString s = work().send();
    const QString r = work().recv();
    for (const char* name : {"/qxacc.lzh", "/qxacc.fbk"}) // each round extracts afresh
        QFile::remove(r + QLatin1String(name));
    return DecryptFile(s + QStringLiteral("/qxacc.wen"), r + QStringLiteral("/qxacc.lzh"), kKey)
           && lha.Unlha(nullptr, QStringLiteral("e \"%1/qxacc.lzh\" \"%1/\"").arg(r), nullptr, 0) == 0;
}

bool openssl(bool decrypt)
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
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void report(const char* what, const AssetBench::Series& ours, const AssetBench::Series& theirs)
{
    const double mb = double(kSize) / 1e6;
    std::printf("%s: %s (%.1f MB/s), openssl %s (%.1f MB/s), ratio %.2f%s\n", what, ours.Text().c_str(),
                mb / ours.Median(), theirs.Text().c_str(), mb / theirs.Median(), ours.Median() / theirs.Median(),
                ours.Ok() && theirs.Ok() ? "" : " (a run FAILED)");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    work(); // the file is written once, outside the timed runs
    const auto [pack, encipher] =
        AssetBench::Interleave(rounds, AssetBench::Timed(packAndEncipher), AssetBench::Timed([] { return openssl(false); }));
    const auto [extract, decipher] = AssetBench::Interleave(rounds, AssetBench::Timed(decipherAndExtract),
                                                            AssetBench::Timed([] { return openssl(true); }));
    std::printf("256 MiB backup-like file, %d interleaved rounds (load average %.1f)\n", rounds, AssetBench::LoadAverage());
    report("pack + encipher", pack, encipher);
    report("decipher + extract", extract, decipher);
    return pack.Ok() && encipher.Ok() && extract.Ok() && decipher.Ok() ? 0 : 1;
}
