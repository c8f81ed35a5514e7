// What the step window says of a running relay transfer at its end: an upload whose bytes
// have all gone to the line is still being sent until the server answers; a download whose
// data connection the server has closed awaits the server's last reply.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferWatch.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/tests/RelayStub.h"

namespace {

class TransferWatchTest : public ::testing::Test
{
protected:
    RelayStub stub;
    QTemporaryDir local;
    TfmWaitMess steps;
    QStringList shown; // every text the progress line showed, in order

    void SetUp() override
    {
        stub.Write(QStringLiteral("folders.json"),
                   R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret"}})");
        QDir().mkpath(stub.root + QStringLiteral("/ftp/QX0001/01"));
        steps.show();
        QObject::connect(&m_record, &QTimer::timeout, [this] {
            const QString text = steps.findChild<QLabel*>(QStringLiteral("lblProgress"))->text();
            if (shown.isEmpty() || shown.constLast() != text)
                shown << text;
        });
        m_record.start(0);
    }
    void TearDown() override { QFile::remove(stub.root + QStringLiteral("/ftp-fault")); }

    bool shownContaining(const QString& part) const
    {
        return std::any_of(shown.begin(), shown.end(), [&](const QString& s) { return s.contains(part); });
    }

private:
    QTimer m_record;
};

} // namespace

// The server reads 64 KB at 16 KB a second; the line takes all of it at once.
TEST_F(TransferWatchTest, AnUploadIsSendingUntilTheServerAnswersNeverAwaitingEarly)
{
    const QString file = local.filePath(QStringLiteral("qxacc.wen"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(64 * 1024, 'x')) == 64 * 1024);
    f.close();
    TFtpClient ftp(stub.SlowLineSettings(2));
    ASSERT_TRUE(ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("ftp-secret")));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    stub.Write(QStringLiteral("ftp-fault"), "steady-stor 16384");
    {
        const TransferWatch watch(&steps, ftp);
        ASSERT_TRUE(ftp.Put(file, RelayFileName)) << int(ftp.LastResult());
    }
    EXPECT_TRUE(shownContaining(QStringLiteral("65536 / 65536 バイト"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shownContaining(QStringLiteral("送信中"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shownContaining(QStringLiteral("応答待ち"))) << shown.join(u'|').toStdString();
}

// A relay without SIZE that closes the data connection and holds its 226 back.
TEST_F(TransferWatchTest, ADownloadWhoseDataHasEndedAwaitsTheServersReply)
{
    stub.Write(QStringLiteral("ftp/QX0001/01/qxacc.wen"), QByteArray(1000, 'y'));
    stub.Write(QStringLiteral("ftp-fault"), "no-size-hold-retr");
    TFtpClient ftp(stub.SlowLineSettings(2));
    ASSERT_TRUE(ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("ftp-secret")));
    ASSERT_TRUE(ftp.ChangeDir(RelayFolder(1)));
    {
        const TransferWatch watch(&steps, ftp);
        EXPECT_FALSE(ftp.Get(RelayFileName, local.filePath(QStringLiteral("qxacc.wen")), -1));
    }
    EXPECT_TRUE(shownContaining(QStringLiteral("1000 バイト")) && shownContaining(QStringLiteral("サーバーの応答待ち")))
        << shown.join(u'|').toStdString();
    EXPECT_FALSE(shownContaining(QStringLiteral("送信中")));
}
