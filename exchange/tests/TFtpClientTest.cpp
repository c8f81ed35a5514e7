// FTP over TLS against the loopback stub: whole files both ways, cut transfers
// that leave nothing behind, refused log-ins and certificates, time-outs.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <random>

#include "exchange/TFtpClient.h"
#include "exchange/tests/RelayStub.h"

namespace {

// The fixed seed gives the same bytes in each run, so a failure can be repeated. The bytes cover
// line ends and zeros too, which a transfer in text mode would damage.
QByteArray payload(int size)
{
    std::mt19937 gen(5);
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(gen() & 0xFF);
    return b;
}

// Returns void because the ASSERT macros need that. A failure here marks the test as failed but
// returns from this helper only.
void writeLocal(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Ties a stub with one FTP account to an empty local directory. Tests write ftp-fault to make the
// stub misbehave, then compare the files on both sides with what was sent.
class FtpTest : public ::testing::Test
{
protected:
    RelayStub stub;
    QTemporaryDir local;
    void SetUp() override
    {
        stub.Write(QStringLiteral("folders.json"),
                   R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret"}})");
        // A test starts without a stored file in folder 01 and without a fault left waiting.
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
    // Hidden files are listed too, so a partial file left under a dot name would be noticed.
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

// Follows one file through store, size, retrieve, replace, rename and delete in a single session.
// The order matters, since each step works on what the one before left in the folder.
TEST_F(FtpTest, StoreAndRetrieveByteForByte)
{
    // The 7 extra bytes make 3145735, so the last block is not a full one.
    const QByteArray data = payload(3 * 1024 * 1024 + 7);
    writeLocal(local.filePath(QStringLiteral("qxacc.wen")), data);
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    // A missing file is reported as the value -1, which is not the same as an empty optional.
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(data.size()));

    ASSERT_TRUE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("back.wen"))));
    QFile back(local.filePath(QStringLiteral("back.wen")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), data);

    // A second store replaces the file, never appends.
    writeLocal(local.filePath(QStringLiteral("small.wen")), "small");
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("small.wen")), RelayFileName));
    // "small" has 5 bytes; appending would have given 3145740.
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(5));

    ASSERT_TRUE(ftp.Rename(RelayFileName, QStringLiteral("qxacc.bak")));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.bak")), QByteArray("small"));
    EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(-1));
    ASSERT_TRUE(ftp.Delete(QStringLiteral("qxacc.bak")));
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("qxacc.bak"))));
    // The file is already gone, and the server's refusal must come back as false.
    EXPECT_FALSE(ftp.Delete(QStringLiteral("qxacc.bak")));
    ftp.Quit();
}

// The stub breaks off the first store part-way. Put must report that, and a new session must then
// store the complete file over whatever the broken one left.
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
    // Says only that the whole file is not there; a partial one on the server is allowed.
    EXPECT_NE(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    // The fault is not cleared by the test: it acts once and is used up by the first store.
    ASSERT_TRUE(ftp.Put(local.filePath(QStringLiteral("qxacc.wen")), RelayFileName));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), data);
}

TEST_F(FtpTest, ACutRetrieveLeavesNoLocalFileAndTheNextOneIsWhole)
{
    const QByteArray data = payload(2 * 1024 * 1024);
    // The stub's folder must exist before a file can be placed in it directly, without going
    // through FTP.
    QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), data);
    stub.Write(QStringLiteral("ftp-fault"), "cut-retr 100000");
    const QString target = local.filePath(QStringLiteral("qxacc.wen"));
    {
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_FALSE(ftp.Get(RelayFileName, target));
        // Checked while the client still exists, so Get itself has to clean up and not the
        // destructor.
        EXPECT_TRUE(localEntries().isEmpty());
    }
    TFtpClient ftp(stub.Settings());
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    ASSERT_TRUE(ftp.Get(RelayFileName, target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    // Besides the content, no temporary file may remain next to the target.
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
        // The file holds twelve bytes and the server claims 7. Size returns the claim, so a caller
        // cannot take it as proof of the real length.
        stub.Write(QStringLiteral("ftp-fault"), "wrong-size 7");
        TFtpClient ftp(stub.Settings());
        ASSERT_TRUE(connect(ftp));
        ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
        EXPECT_EQ(ftp.Size(RelayFileName), std::optional<qint64>(7));
    }
    {
        SCOPED_TRACE("CWD refused");
        // The folder exists, so the refusal comes from the fault alone. The next block covers a
        // folder that really is missing.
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

// FTP over TLS does a handshake for the control connection and another for the data connection. A
// bad certificate on the first must fail Connect; on the second, log-in and folder change succeed
// and the transfer must fail.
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
        EXPECT_FALSE(ftp.Get(RelayFileName, target));
        // The refusal has to come before any data is kept, so not even an empty file may remain.
        EXPECT_TRUE(localEntries().isEmpty());
    }
}

// The server says nothing after the connection is made, so Connect has to give up by itself after
// the one-second read time.
TEST_F(FtpTest, ASilentServerTimesOut)
{
    stub.Write(QStringLiteral("ftp-fault"), "silence");
    TRelaySettings s = stub.Settings();
    s.ReadTimeoutMs = 1000;
    TFtpClient ftp(s);
    EXPECT_FALSE(connect(ftp));
}
