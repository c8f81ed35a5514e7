// Whether a data set is in use, asked in client-server mode of a private server on this
// computer under each name it may go by: a folder without a database is nobody's, where
// an attach through the server would only fail and count it as in use.
#include <QDir>

#include <unistd.h>

#include "core/TDM.h"
#include "core/tests/backup/BackupTestSupport.h"

namespace {

class ServerAttachmentsTest : public BackupTest
{
};

TEST_F(ServerAttachmentsTest, AFreeFolderIsNobodysUnderEveryNameOfThisComputer)
{
    if (!useLoopbackServer())
        GTEST_SKIP() << "no loopback server";
    const QString port = server.host.section(u'/', 1);
    char own[256] = {};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const QString freeFolder = folder.Root() + QStringLiteral("/free");
    ASSERT_TRUE(QDir().mkpath(freeFolder));
    for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(own)}) {
        SCOPED_TRACE(name.toStdString());
        messages.shown.clear();
        EXPECT_EQ(d->AccDatAttachments(1, name + u'/' + port, freeFolder, false), TDM::Attachments::None);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    }
    // A data set someone holds stays in use under the names a connection can take.
    FbDatabase other;
    other.SetDatabaseName(server.host + u':' + database);
    other.SetParams(params);
    other.Open();
    for (const QString& name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(d->AccDatAttachments(1, name + u'/' + port, dataFolder, false), TDM::Attachments::Others);
    }
}

} // namespace
