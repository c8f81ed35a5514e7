// FTP over TLS against the loopback stub: whole files both ways, cut transfers
// that leave nothing behind, refused log-ins and certificates, time-outs.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/tests/RelayStub.h"
#include "tools/testsupport/ResourceLimits.h"

namespace {

QByteArray payload(int size)
{
    std::mt19937 gen(5);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(gen() & 0xFF);
    return b;
}

void writeLocal(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Threads that keep processors busy for as long as the object lives.
class BusyProcessors
{
public:
    explicit BusyProcessors(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned spin = 0;
                while (!m_stop)
                    spin = spin + 1;
            });
    }
    ~BusyProcessors()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class FtpTest : public ::testing::Test
{
protected:
    RelayStub stub;
    QTemporaryDir local;
    void SetUp() override
    {
        stub.Write(QStringLiteral("folders.json"),
                   R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret"}})");
        QFile::remove(remote());
        QFile::remove(stub.root + QStringLiteral("/ftp-fault"));
    }
    QString remote(const QString& name = RelayFileName) const
    {
        return stub.root + QStringLiteral("/ftp/QX0001/01/") + name;
    }
    bool connect(TFtpClient& ftp, const QString& password = QStringLiteral("ftp-secret"))
    {
        return ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), password);
    }
    // A slow line: no more than 5 s below its minimum rate.
    TRelaySettings slowLineSettings() const { return stub.SlowLineSettings(5); }
    QStringList localEntries() const
    {
        return QDir(local.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

} // namespace

TEST(RelayFolder, Names)
{
    EXPECT_EQ(RelayFolder(1), QStringLiteral("/01"));
    EXPECT_EQ(RelayFolder(10), QStringLiteral("/10"));
    EXPECT_EQ(RelayFileName, QStringLiteral("qxacc.wen"));
}

TEST_F(FtpTest, StoreAndRetrieveByteForByte)
{
    const QByteArray data = payload(3 * 1024 * 1024 + 7);
    writeLocal(local.filePath(QStringLiteral("qxacc.wen")), data);
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(data.size()));

    ASSERT_TRUE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("back.wen")), data.size()));
    QFile back(local.filePath(QStringLiteral("back.wen")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), data);

    // A second store replaces the file, never appends.
    writeLocal(local.filePath(QStringLiteral("small.wen")), "small");
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("small.wen")), RelayFileName));
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(5));

    ASSERT_TRUE(ftp.Rename(RelayFileName, QStringLiteral("qxacc.bak")));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.bak")), QByteArray("small"));
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    ASSERT_TRUE(ftp.Delete(QStringLiteral("qxacc.bak")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("qxacc.bak"))));
    EXPECT_FALSE(ftp.Delete(QStringLiteral("qxacc.bak")));
    ftp.Quit();
}

// A send's whole session (log-in, folder, store, size, renames) and a receive's (size,
// retrieve) each log in once, over one TLS control connection: the transfers use the
// connection that Connect logged in on.
TEST_F(FtpTest, ASessionLogsInOnceForAllItsRequests)
{
    writeLocal(local.filePath(QStringLiteral("qxacc.wen")), payload(256 * 1024));
    const struct { const char* name; bool send; } cases[] = {{"send", true}, {"receive", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(stub.root + QStringLiteral("/ftp-commands.log"));
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        if (c.send) {
            ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), QStringLiteral("qxacc.up")));
            EXPECT_EQ(ftp.Size(QStringLiteral("qxacc.up")), std::optional<qint64>(256 * 1024));
            ASSERT_TRUE(ftp.Rename(QStringLiteral("qxacc.up"), RelayFileName));
        } else {
            const std::optional<qint64> size = ftp.Size(RelayFileName);
            ASSERT_EQ(size, std::optional<qint64>(256 * 1024));
            ASSERT_TRUE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("back.wen")), *size));
        }
        ftp.Quit();
        const QList<QByteArray> commands = stub.Read(QStringLiteral("ftp-commands.log")).split('\n');
        const auto count = [&commands](const QByteArray& verb) {
            return std::count_if(commands.begin(), commands.end(),
                                 [&verb](const QByteArray& line) { return line.startsWith(verb + ' '); });
        };
        EXPECT_EQ(count("AUTH"), 1);
        EXPECT_EQ(count("USER"), 1);
        EXPECT_EQ(count(c.send ? "STOR" : "RETR"), 1);
    }
}

TEST_F(FtpTest, ACutStoreFailsAndTheNextStoreMovesTheWholeFile)
{
    const QByteArray data = payload(2 * 1024 * 1024);
    writeLocal(local.filePath(QStringLiteral("qxacc.wen")), data);
    stub.Write(QStringLiteral("ftp-fault"), "cut-stor 100000");
    {
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_FALSE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName));
    }
    EXPECT_NE(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
}

TEST_F(FtpTest, ACutRetrieveLeavesNoLocalFileAndTheNextOneIsWhole)
{
    const QByteArray data = payload(2 * 1024 * 1024);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
    stub.Write(QStringLiteral("ftp-fault"), "cut-retr 100000");
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    {
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_FALSE(ftp.Get(RelayFileName, target, data.size()));
        EXPECT_EQ(ftp.LastResult(), TFtpResult::CutShort);
        EXPECT_TRUE(localEntries().isEmpty());
    }
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    ASSERT_TRUE(ftp.Get(RelayFileName, target, data.size()));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    EXPECT_EQ(localEntries(), QStringList{QStringLiteral("qxacc.wen")});
}

TEST_F(FtpTest, FaultsOfTheServer)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), "twelve bytes");
    {
        SCOPED_TRACE("wrong password");
        TFtpClient ftp(stub.Settings());
        EXPECT_FALSE(connect(ftp, QStringLiteral("wrong")));
    }
    {
        SCOPED_TRACE("a wrong SIZE is passed on as the server said it");
        stub.Write(QStringLiteral("ftp-fault"), "wrong-size 7");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(7));
    }
    {
        SCOPED_TRACE("CWD refused");
        stub.Write(QStringLiteral("ftp-fault"), "cwd-refused");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        EXPECT_FALSE(ftp.ChangeDir(RelayFolder(1)));
    }
    {
        SCOPED_TRACE("folder that does not exist");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        EXPECT_FALSE(ftp.ChangeDir(QStringLiteral("/99")));
    }
}

TEST_F(FtpTest, UnverifiedCertificatesAreRefusedOnBothChannels)
{
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    {
        SCOPED_TRACE("control channel: certificate of another CA");
        stub.Write(QStringLiteral("ftp-fault"), "other-ca-control");
        TFtpClient ftp(stub.Settings());
        EXPECT_FALSE(connect(ftp));
    }
    {
        SCOPED_TRACE("control channel: our CA not trusted");
        TRelaySettings s = stub.Settings();
        s.CaFile = stub.otherCa;
        TFtpClient ftp(s);
        EXPECT_FALSE(connect(ftp));
    }
    {
        SCOPED_TRACE("data channel: certificate of another CA");
        QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
        stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), "secret data");
        stub.Write(QStringLiteral("ftp-fault"), "other-ca-data");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_FALSE(ftp.Get(RelayFileName, target, 11));
        EXPECT_TRUE(localEntries().isEmpty());
    }
}

TEST_F(FtpTest, ASilentServerTimesOut)
{
    stub.Write(QStringLiteral("ftp-fault"), "silence");
    TRelaySettings s = stub.Settings();
    s.ReadTimeoutMs = 1000;
    TFtpClient ftp(s);
    EXPECT_FALSE(connect(ftp));
}

TEST_F(FtpTest, ALogInFolderOtherThanTheRootHoldsTheRelayFolders)
{
    stub.Write(QStringLiteral("folders.json"),
               R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret", "ftp_login": "/home/QX0001"}})");
    QDir(stub.root + QStringLiteral("/ftp/QX0001")).removeRecursively();
    const QString inLogin = QStringLiteral("ftp/QX0001/home/QX0001/01/");
    const QByteArray data = payload(70000);
    writeLocal(local.filePath(QStringLiteral("up.wen")), data);
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("up.wen")), QStringLiteral("qxacc.wen.part")));
    EXPECT_EQ(ftp.Size(QStringLiteral("qxacc.wen.part")), std::optional<qint64>(data.size()));
    ASSERT_TRUE(ftp.Rename(QStringLiteral("qxacc.wen.part"), RelayFileName));
    EXPECT_EQ(stub.Read(inLogin + RelayFileName), data);
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(data.size()));
    ASSERT_TRUE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("down.wen")), data.size()));
    QFile down(local.filePath(QStringLiteral("down.wen")));
    ASSERT_TRUE(down.open(QIODevice::ReadOnly));
    EXPECT_EQ(down.readAll(), data);
    ASSERT_TRUE(ftp.Delete(RelayFileName));
    EXPECT_TRUE(QDir(stub.root + QLatin1Char('/') + inLogin).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stub.root + QStringLiteral("/ftp/QX0001/01")));
}

// A size the server announces is believed only up to the MaxDataSize setting and the
// target's free space: beyond either the download is refused before its RETR and nothing
// is written. Within them a transfer stops at the announced size, and when it stays below
// the minimum rate.
TEST_F(FtpTest, HostileDownloadsStopWithinTheirBounds)
{
    const QByteArray data = payload(1000);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    const int defaultCap = TRelaySettings().MaxDataSizeMiB;
    struct Case
    {
        const char* name;
        const char* sessionFault;  // taken by the session's connection (its SIZE)
        const char* transferFault; // taken by the transfer's own connection
        int slowS; // SlowTransferTime: short only where the slow-transfer guard is what the case meets
        int capMiB;
        rlim_t fileLimit; // the process's file-size limit (a small disk); 0: none
        TFtpResult result;
        bool retrieved; // a RETR went out
    };
    const Case cases[] = {
        {"a drip of 2 bytes a second stays below the minimum rate", "", "drip-retr", 2, defaultCap, 0,
         TFtpResult::TimedOut, true},
        {"a flood past the announced size", "", "flood-retr", 60, defaultCap, 0, TFtpResult::TooLong, true},
        {"a SIZE smaller than the file sent", "wrong-size 999", "", 60, defaultCap, 0, TFtpResult::TooLong, true},
        {"10^12 bytes announced", "wrong-size 1000000000000", "drip-retr", 60, defaultCap, 0, TFtpResult::TooLarge,
         false},
        {"the largest size a SIZE reply carries", "wrong-size 9223372036854775807", "", 60, defaultCap, 0,
         TFtpResult::TooLarge, false},
        {"a byte past a cap of 1 MiB", "wrong-size 1048577", "", 60, 1, 0, TFtpResult::TooLarge, false},
        {"more than the disk takes", "wrong-size 524288", "", 60, 1, 64 * 1024, TFtpResult::NoSpace, false},
        {"exactly the cap, then a flood", "wrong-size 1048576", "flood-retr", 60, 1, 0, TFtpResult::TooLong, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
        QFile::remove(stub.root + QStringLiteral("/ftp-commands.log"));
        if (*c.sessionFault)
            stub.Write(QStringLiteral("ftp-fault"), c.sessionFault);
        TRelaySettings s = stub.Settings();
        // Roomy bounds: only the guard each case meets ends its transfer.
        s.ConnectTimeoutMs = 5000;
        s.ReadTimeoutMs = 10000;
        s.SlowTransferTimeS = c.slowS;
        s.MaxDataSizeMiB = c.capMiB;
        TFtpClient ftp(s);
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        const std::optional<qint64> size = ftp.Size(RelayFileName);
        ASSERT_TRUE(size && *size > 0);
        if (*c.transferFault)
            stub.Write(QStringLiteral("ftp-fault"), c.transferFault);
        bool received = true;
        const auto get = [&] { received = ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), *size); };
        if (c.fileLimit)
            WithFileSizeLimit(c.fileLimit, get);
        else
            get();
        EXPECT_FALSE(received);
        EXPECT_EQ(ftp.LastResult(), c.result);
        EXPECT_TRUE(localEntries().isEmpty());
        EXPECT_EQ(stub.Read(QStringLiteral("ftp-commands.log")).contains("\nRETR "), c.retrieved);
        QFile::remove(stub.root + QStringLiteral("/ftp-fault")); // a transfer fault no RETR took
    }
}

// A peer that drips a file announced large enough for hours of total time-out: the
// transfer stops once it has stayed below MinTransferRate for SlowTransferTime seconds,
// as timed out, long before the drip's own end (the stand-in gives up after 30 s), and
// leaves nothing behind.
TEST_F(FtpTest, ADripBelowTheMinimumRateStopsAfterTheSlowTime)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), payload(1000));
    TRelaySettings s = stub.Settings();
    s.ConnectTimeoutMs = 5000;
    s.ReadTimeoutMs = 10000;
    s.MinTransferRate = 1024;
    s.SlowTransferTimeS = 2;
    TFtpClient ftp(s);
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    stub.Write(QStringLiteral("ftp-fault"), "drip-retr");
    const qint64 announced = qint64(100) << 20; // 100 MiB: about an hour at the slowest rate
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), announced));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::TimedOut);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 25000);
    EXPECT_TRUE(localEntries().isEmpty());
}

// A slow but working line: a file sent at a steady 4 KB a second, well above
// MinTransferRate, takes about 10 s, more than twice what the connect and read time-outs
// plus its size at 32 KB a second would allow (about 5 s). It comes whole.
TEST_F(FtpTest, ASteadyTransferAboveTheMinimumRateCompletes)
{
    const QByteArray data = payload(40 * 1024);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
    TFtpClient ftp(slowLineSettings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    stub.Write(QStringLiteral("ftp-fault"), "steady-retr 4096");
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ftp.Get(RelayFileName, target, data.size())) << int(ftp.LastResult());
    EXPECT_GE(clock.elapsed(), 2000 + 2000 + 40 * 1000 / 32); // longer than a bound of 32 KB a second
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
}

// A distant or loaded server answers the passive mode, the type and the transfer command each
// within the read time-out, but together they take longer than connecting may: the data
// connection, whose TLS handshake the server takes up only after them, still comes up and the
// file moves whole, both ways.
TEST_F(FtpTest, RepliesBeforeTheDataConnectionMayEachTakeTheReadTimeOut)
{
    const QByteArray data = payload(64 * 1024);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    const struct { const char* name; bool upload; } cases[] = {{"download", false}, {"upload", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString mine = local.filePath(QStringLiteral("mine.wen"));
        QFile::remove(mine);
        if (c.upload) {
            writeLocal(mine, data);
            QFile::remove(remote());
        } else {
            stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
        }
        // Three replies of 1 s each against 2 s to connect and 2 s for each reply.
        stub.Write(QStringLiteral("ftp-fault"), "slow-transfer-replies 1000");
        TFtpClient ftp(slowLineSettings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        const bool moved = c.upload ? ftp.Put(mine, RelayFileName) : ftp.Get(RelayFileName, mine, data.size());
        ASSERT_TRUE(moved) << int(ftp.LastResult());
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), data);
    }
}

// A transfer whose data connection fails (here its certificate is refused) leaves the session
// able to go on: each later request gets its own reply, not one meant for an earlier command,
// so a rename after a failed store moves what it names and says so truly. A download that
// never got a byte is told as failed, not as cut short.
TEST_F(FtpTest, AFailedDataConnectionLeavesTheSessionInStep)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    writeLocal(local.filePath(QStringLiteral("up.wen")), "upload");
    const struct { const char* name; bool upload; } cases[] = {{"download", false}, {"upload", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(remote(QStringLiteral("kept.wen")));
        stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), "secret data");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        stub.Write(QStringLiteral("ftp-fault"), "other-ca-data");
        if (c.upload) {
            EXPECT_FALSE(ftp.Put(local.filePath(QStringLiteral("up.wen")), QStringLiteral("up.wen")));
        } else {
            EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("down.wen")), 11));
            EXPECT_FALSE(QFileInfo::exists(local.filePath(QStringLiteral("down.wen"))));
        }
        EXPECT_EQ(ftp.LastResult(), TFtpResult::Failed);
        EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(11));
        EXPECT_EQ(ftp.Size(QStringLiteral("kept.wen")), std::optional<qint64>(-1));
        EXPECT_EQ(ftp.LastResult(), TFtpResult::NotFound);
        ASSERT_TRUE(ftp.Rename(RelayFileName, QStringLiteral("kept.wen")));
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/kept.wen")), QByteArray("secret data"));
        EXPECT_FALSE(ftp.Rename(RelayFileName, QStringLiteral("kept.wen")));
        EXPECT_EQ(ftp.Size(QStringLiteral("kept.wen")), std::optional<qint64>(11));
    }
}

// A slow but working line the other way: the server reads a 300 KB upload at a steady
// 4 KiB a second. The line and the kernel take much of it at once, so the last byte leaves
// here long before the server has read it and says 226; that wait (over a minute) is far
// past the read time-out and is bounded as the transfer is. The caller sees the upload's
// progress meanwhile.
TEST_F(FtpTest, ASteadyUploadAboveTheMinimumRateCompletes)
{
    const QByteArray data = payload(300 * 1000);
    writeLocal(local.filePath(QStringLiteral("qxacc.wen")), data);
    TFtpClient ftp(slowLineSettings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    stub.Write(QStringLiteral("ftp-fault"), "steady-stor 4096");
    qint64 seenMoved = 0, seenExpected = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        seenMoved = std::max(seenMoved, ftp.Moved());
        seenExpected = ftp.Expected();
    });
    watch.start(50);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName)) << int(ftp.LastResult());
    EXPECT_GE(clock.elapsed(), 2000 + 2000); // longer than the connect and read time-outs
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
    EXPECT_EQ(seenExpected, data.size());
    EXPECT_EQ(seenMoved, data.size());
}

// A server without SIZE: the file it holds is still retrieved whole, without a size; a
// file it does not hold is told apart from one it gives no size for.
TEST_F(FtpTest, AServerThatRefusesSizeStillGivesItsFile)
{
    const QByteArray data = payload(64 * 1024);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
    stub.Write(QStringLiteral("ftp-fault"), "size-refused");
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::Ok);
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    ASSERT_TRUE(ftp.Get(RelayFileName, target, -1)) << int(ftp.LastResult());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    f.close();
    QFile::remove(target);

    EXPECT_FALSE(ftp.Get(QStringLiteral("missing.wen"), target, -1));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::NotFound);
    EXPECT_TRUE(localEntries().isEmpty());
    ftp.Quit();

    // A server with SIZE says the same of a missing file at once.
    TFtpClient sized(stub.Settings());
    ASSERT_TRUE(connect(sized));
    ASSERT_TRUE(sized.ChangeDir(RelayFolder(1)));
    EXPECT_EQ(sized.Size(QStringLiteral("missing.wen")), std::optional<qint64>(-1));
    EXPECT_EQ(sized.LastResult(), TFtpResult::NotFound);
}

// Without a size, the MaxDataSize setting is the limit: a file past it stops as too large,
// and nothing of it stays.
TEST_F(FtpTest, AFileWithoutASizeStopsAtTheMaximumDataSize)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), payload((1 << 20) + 1));
    TRelaySettings s = stub.Settings();
    s.MaxDataSizeMiB = 1;
    TFtpClient ftp(s);
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), -1));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::TooLarge);
    EXPECT_TRUE(localEntries().isEmpty());
}

// A server without SIZE that sends a 4 KiB file, closes its data connection and never says
// 226: the wait for that reply is bounded as an upload of the bytes that came is (4 s at 1 KiB
// a second, plus 2 s to connect, 2 s to read and 2 s slow; before, the bound was the largest
// data set's, days at that rate), the caller can tell meanwhile that the server's reply is
// awaited, and nothing of the file stays.
TEST_F(FtpTest, AFileWithoutASizeWhoseLastReplyNeverComesStopsWithinTheBoundOfItsBytes)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), payload(4096));
    stub.Write(QStringLiteral("ftp-fault"), "no-size-hold-retr");
    TFtpClient ftp(stub.SlowLineSettings(2));
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    ASSERT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    bool awaited = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { awaited = awaited || ftp.AwaitingReply(); });
    watch.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), -1));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::TimedOut);
    EXPECT_LT(clock.elapsed(), 20000); // the stand-in holds its reply back for 30 s
    EXPECT_TRUE(awaited);
    EXPECT_EQ(ftp.Moved(), 4096);
    EXPECT_FALSE(ftp.Uploading());
    EXPECT_TRUE(localEntries().isEmpty());
}

TEST_F(FtpTest, CancelStopsATransferWhileTheCallerHandlesItsEvents)
{
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), payload(1000));
    TRelaySettings s = stub.Settings();
    s.ReadTimeoutMs = 60000; // only the cancel can end the drip soon
    TFtpClient ftp(s);
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    stub.Write(QStringLiteral("ftp-fault"), "drip-retr");
    // Posted now, handled only while the transfer runs: the caller's events go on.
    QTimer::singleShot(0, [&ftp] { ftp.Cancel(); });
    EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), 1000));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::Cancelled);
    EXPECT_TRUE(localEntries().isEmpty());
    // the session refuses further transfers until it logs in again
    writeLocal(local.filePath(QStringLiteral("up.wen")), "x");
    EXPECT_FALSE(ftp.Put(local.filePath(QStringLiteral("up.wen")), QStringLiteral("other.wen")));
    EXPECT_EQ(ftp.LastResult(), TFtpResult::Cancelled);
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    EXPECT_TRUE(ftp.Put(local.filePath(QStringLiteral("up.wen")), QStringLiteral("other.wen")));
}

// Downloads one after another while this process keeps several processors busy: each
// comes whole, every time.
TEST_F(FtpTest, DownloadsUnderLoadComeWholeEveryTime)
{
    const QByteArray data = payload(4 << 20);
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
    const BusyProcessors load(4);
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(target);
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(data.size()));
        EXPECT_TRUE(ftp.Get(RelayFileName, target, data.size())) << int(ftp.LastResult());
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), data);
    }
}
