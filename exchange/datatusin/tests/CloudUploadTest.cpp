// The cloud upload against the loopback cloud service and FTPS stand-ins: the
// statuses, the requests, the uploaded zip, the data-version rule and the box of
// the module's cloud send.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "exchange/datatusin/TFtpWebDbSqlDump.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/cloud/CloudDumpFolder.h"
#include "exchange/cloud/TWebDbSqlDump.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "core/TAppInfoRec.h"
#include "platform/grid/TPerfectGrid.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/BrokenLibrary.h"

namespace {

TEST(CloudUploadRules, DataVersionText)
{
    struct Case { int major, minor, revision; const char* dvr; };
    const Case cases[] = {{7, 9, 9, "8.0.0"}, {8, 0, 1, "8.0.0"}, {8, 0, 2, "8.0.0"}, {8, 1, 0, "8.1.0"}, {9, 2, 7, "9.2.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dvr);
        EXPECT_EQ(TFtpWebDbSqlDump::DataVersionText(c.major, c.minor, c.revision), QLatin1String(c.dvr));
    }
}

TEST(CloudUploadRules, HeaderValues)
{
    const QStringList headers = {QStringLiteral("HTTP/1.1 200 OK"), QStringLiteral("x-add: ftp.example:2121"),
                                 QStringLiteral("X-Status: 000 "), QStringLiteral("X-Status: 999")};
    EXPECT_EQ(TFtpWebDbSqlDump::HeaderValue(headers, QStringLiteral("X-Add")), QStringLiteral("ftp.example:2121"));
    EXPECT_EQ(TFtpWebDbSqlDump::HeaderValue(headers, QStringLiteral("X-Status")), QStringLiteral("000"));
    EXPECT_EQ(TFtpWebDbSqlDump::HeaderValue(headers, QStringLiteral("X-Pas")), QString());
}

TEST(CloudUploadRules, StatusTexts)
{
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QStringLiteral("000")), QStringLiteral("正常終了"));
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QStringLiteral("002")), QStringLiteral("「qmaimu」データより、認証不許可"));
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QStringLiteral("814")), QStringLiteral("SQLDumpファイルZip圧縮失敗(結果0バイト)"));
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QStringLiteral("924")), QStringLiteral("SQLDumpファイル不明"));
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QString()), QStringLiteral("原因不明のエラー発生"));
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(QStringLiteral("777")), QStringLiteral("原因不明のエラー発生"));
}

} // namespace

class CloudUploadTest : public DataTusinTest
{
protected:
    void SetUp() override
    {
        DataTusinTest::SetUp();
        reset();
    }

    // The settings, the stand-ins' answers and folders as every case starts from.
    void reset()
    {
        AppInfo().WebMirovanthServer = QStringLiteral("localhost:") + stub.cloudPort;
        AppInfo().CloudZipPassword = QStringLiteral("Gendol5863");
        SystemDef().BASEDIR = QStringLiteral(QX_BUILD_DIR);
        AccInf().VER_MAJOR = 8;
        AccInf().VER_MINOR1 = 0;
        AccInf().VER_MINOR2 = 2;
        QJsonObject account;
        account[QStringLiteral("ftp_password")] = QStringLiteral("ftp-secret");
        QJsonObject root;
        root[QStringLiteral("12345678")] = account;
        stub.Write(QStringLiteral("folders.json"), QJsonDocument(root).toJson());
        QDir(QDir(stub.root).filePath(QStringLiteral("ftp/12345678"))).removeRecursively();
        answer(QStringLiteral("localhost"), QStringLiteral("ftp-secret"), QStringLiteral("000"), QStringLiteral("000"));
        cloudBefore = cloudRequests().size();
    }

    void TearDown() override
    {
        clearFaults();
        DataTusinTest::TearDown();
    }

    void clearFaults()
    {
        for (const char* fault : {"cloud-silence", "cloud-http-error", "cloud-hold-completion", "ftp-fault"})
            QFile::remove(QDir(stub.root).filePath(QLatin1String(fault)));
    }

    // The reply headers of the two requests; a null text leaves the header out.
    void answer(const QString& host, const QString& password, const QString& first, const QString& second)
    {
        QJsonObject start, done;
        if (!host.isNull())
            start[QStringLiteral("X-Add")] = host;
        if (!password.isNull())
            start[QStringLiteral("X-Pas")] = password;
        if (!first.isNull())
            start[QStringLiteral("X-Status")] = first;
        if (!second.isNull())
            done[QStringLiteral("X-Status")] = second;
        QJsonObject root;
        root[QStringLiteral("1000")] = start;
        root[QStringLiteral("1100")] = done;
        stub.Write(QStringLiteral("cloud.json"), QJsonDocument(root).toJson());
    }

    QStringList cloudRequests() const
    {
        QStringList out;
        const QDir dir(QDir(stub.root).filePath(QStringLiteral("cloud-requests")));
        for (const QString& f : dir.entryList(QDir::Files, QDir::Name))
            out << QString::fromLatin1(stub.Read(QStringLiteral("cloud-requests/") + f));
        return out;
    }

    QStringList newRequests() const { return cloudRequests().mid(cloudBefore); }

    static QString dumpFolder() { return CloudDumpFolder::Path(); }

    QString upload(const QString& id = QStringLiteral("12-3456-78"), int relayFolder = 3, TRelaySettings settings = {})
    {
        TFtpWebDbSqlDump up(settings.CaFile.isEmpty() ? stub.Settings() : settings);
        return up.Execute(id, relayFolder);
    }

    qsizetype cloudBefore = 0;
};

TEST_F(CloudUploadTest, UploadsTheEncryptedDumpAndReportsCompletion)
{
    EXPECT_EQ(upload(), QStringLiteral("000"));
    EXPECT_EQ(newRequests(), (QStringList{QStringLiteral("/request.php?pmd=1000&fnm=12345678\nTalvine\n"),
                                          QStringLiteral("/request.php?pmd=1100&fnm=12345678&dno=3&dvr=8.0.0&fpa=Gendol5863\nTalvine\n")}));
    // The zip in ./03 opens with the password and holds the dump (libzip checks its CRC).
    const QString zipPath = QDir(stub.root).filePath(QStringLiteral("ftp/12345678/03/qxacc.zip"));
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(zip_get_num_entries(zip, 0), 1);
    EXPECT_STREQ(zip_get_name(zip, 0, 0), "qxacc.sql");
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(zip, 0, 0, &st), 0);
    EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
    EXPECT_EQ(zip_fopen_index(zip, 0, 0), nullptr); // not without the password
    zip_file_t* entry = zip_fopen_index_encrypted(zip, 0, 0, "Gendol5863");
    ASSERT_NE(entry, nullptr);
    QByteArray content(qsizetype(st.size), '\0');
    EXPECT_EQ(zip_fread(entry, content.data(), st.size), zip_int64_t(st.size));
    char extra;
    EXPECT_EQ(zip_fread(entry, &extra, 1), 0); // at its end, with the CRC checked
    zip_fclose(entry);
    zip_close(zip);
    EXPECT_TRUE(content.startsWith("SET NAMES utf8mb4;\r\n-- \r\n-- Web Mirvane DataBase Dump\r\n"));
    EXPECT_TRUE(content.contains("DROP DATABASE /*!32312 IF EXISTS*/ `mirova_d_12345678_3`;\r\n"));
    EXPECT_TRUE(content.contains("\r\n--   Created Time: "));
    // Nothing is left behind, not even the folder.
    EXPECT_FALSE(QFileInfo::exists(dumpFolder()));
}

TEST_F(CloudUploadTest, Statuses)
{
    struct Case
    {
        const char* name;
        QString id;
        int folder;
        std::function<void()> arrange;
        const char* status;
        int requests;
        bool uploaded;
    };
    const auto fault = [this](const char* name, const char* text) {
        return [=, this] { stub.Write(QLatin1String(name), text); };
    };
    const Case cases[] = {
        {"only hyphens", QStringLiteral("--"), 3, nullptr, "801", 0, false},
        {"folder 11", QStringLiteral("12-3456-78"), 11, nullptr, "802", 0, false},
        {"folder 0", QStringLiteral("12-3456-78"), 0, nullptr, "802", 0, false},
        {"a quote in the ID", QStringLiteral("12'34"), 3, nullptr, "803", 0, false},
        {"a slash in the ID", QStringLiteral("12/34"), 3, nullptr, "803", 0, false},
        {"missing template", QStringLiteral("12-3456-78"), 3,
         [this] { SystemDef().BASEDIR = folder.Root(); }, "811", 0, false},
        {"zip cannot be written", QStringLiteral("12-3456-78"), 3,
         [this] { QDir().mkpath(QDir(dumpFolder()).filePath(QStringLiteral("qxacc.zip"))); }, "813", 0,
         false},
        {"service refuses the ID", QStringLiteral("12-3456-78"), 3,
         [this] { answer(QStringLiteral("localhost"), QStringLiteral("ftp-secret"), QStringLiteral("902"), QStringLiteral("000")); },
         "902", 1, false},
        {"no status header", QStringLiteral("12-3456-78"), 3,
         [this] { answer(QStringLiteral("localhost"), QStringLiteral("ftp-secret"), QString(), QStringLiteral("000")); },
         "", 1, false},
        {"wrong FTP password", QStringLiteral("12-3456-78"), 3,
         [this] { answer(QStringLiteral("localhost"), QStringLiteral("wrong"), QStringLiteral("000"), QStringLiteral("000")); },
         "821", 1, false},
        {"no X-Pas: empty FTP password", QStringLiteral("12-3456-78"), 3,
         [this] { answer(QStringLiteral("localhost"), QString(), QStringLiteral("000"), QStringLiteral("000")); },
         "821", 1, false},
        {"folder refused", QStringLiteral("12-3456-78"), 3, fault("ftp-fault", "cwd-refused"), "823", 1, false},
        // The stand-in keeps the part of a cut upload it got.
        {"cut upload", QStringLiteral("12-3456-78"), 3, fault("ftp-fault", "cut-stor 10"), "824", 1, true},
        {"HTTP error", QStringLiteral("12-3456-78"), 3, fault("cloud-http-error", "1"), "831", 1, false},
        {"completion refused", QStringLiteral("12-3456-78"), 3,
         [this] { answer(QStringLiteral("localhost"), QStringLiteral("ftp-secret"), QStringLiteral("000"), QStringLiteral("913")); },
         "913", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.arrange)
            c.arrange();
        EXPECT_EQ(upload(c.id, c.folder), QLatin1String(c.status));
        EXPECT_EQ(newRequests().size(), c.requests);
        EXPECT_EQ(QFile::exists(QDir(stub.root).filePath(QStringLiteral("ftp/12345678/03/qxacc.zip"))), c.uploaded);
        EXPECT_FALSE(QFile::exists(QDir(dumpFolder()).filePath(QStringLiteral("qxacc.sql"))));
        QDir(QDir(dumpFolder()).filePath(QStringLiteral("qxacc.zip"))).removeRecursively();
        clearFaults();
    }
}

TEST_F(CloudUploadTest, UnverifiedCertificateAndTimeOutGive831)
{
    TRelaySettings other = stub.Settings();
    other.CaFile = stub.otherCa;
    EXPECT_EQ(upload(QStringLiteral("12-3456-78"), 3, other), QStringLiteral("831"));
    EXPECT_TRUE(newRequests().isEmpty()); // the handshake was refused before any request

    stub.Write(QStringLiteral("cloud-silence"), "1");
    TRelaySettings quick = stub.Settings();
    quick.ConnectTimeoutMs = 1000;
    quick.ReadTimeoutMs = 500;
    EXPECT_EQ(upload(QStringLiteral("12-3456-78"), 3, quick), QStringLiteral("831"));
}

TEST_F(CloudUploadTest, SendToCloudShowsTheStatusBox)
{
    struct Case { const char* name; const char* id; QString status; const char* box; };
    const Case cases[] = {
        {"success", "12-3456-78", QStringLiteral("000"), nullptr},
        {"only hyphens", "--", QStringLiteral("000"), "経営ミロベインクラウドデータ送信エラー : 801 通信IDなし"},
        {"no status", "12-3456-78", QString(), "経営ミロベインクラウドデータ送信エラー :  原因不明のエラー発生"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        answer(QStringLiteral("localhost"), QStringLiteral("ftp-secret"), c.status, QStringLiteral("000"));
        auto form = MakeForm(1);
        form->SetupFolderGrid();
        form->PerfectGrid1->SetCurrentCell(2, 0); // the third row: folder 3
        AccInf().WEB_HOLDER = QLatin1String(c.id);
        EXPECT_EQ(DataTusinTransfers().SendToCloud(*form), c.box == nullptr);
        if (c.box) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].first, QString::fromUtf8(c.box));
            EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
        } else {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_TRUE(newRequests().last().contains(QStringLiteral("dno=3&")));
        }
    }
}

// A zip the dump's folder will not take for a full disk: the status box's details say so with
// the folder. Nothing goes to the service and nothing of the dump stays.
TEST_F(CloudUploadTest, AZipOnAFullDiskIsToldAsFull)
{
    const auto unset = qScopeGuard([] { qunsetenv("QX_FAULT_ENOSPC"); });
    messages.shown.clear();
    auto form = MakeForm(1);
    form->SetupFolderGrid();
    form->PerfectGrid1->SetCurrentCell(2, 0);
    AccInf().WEB_HOLDER = QStringLiteral("12-3456-78");
    qputenv("QX_FAULT_ENOSPC", "/qxacc.zip");
    EXPECT_FALSE(DataTusinTransfers().SendToCloud(*form));
    qunsetenv("QX_FAULT_ENOSPC");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first,
              QStringLiteral("経営ミロベインクラウドデータ送信エラー : 813 SQLDumpファイルZip圧縮失敗\r\r[詳細情報]\r"
                             "作業フォルダの空き容量が不足しています。\r\n【フォルダ】")
                  + QFileInfo(dumpFolder()).absoluteFilePath()
                  + QStringLiteral("\r\n空き容量を確保して、もう一度実行して下さい。"));
    EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
    EXPECT_TRUE(newRequests().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(stub.root).filePath(QStringLiteral("ftp/12345678/03/qxacc.zip"))));
    EXPECT_FALSE(QFileInfo::exists(dumpFolder()));
}

// The step window's cancel during each stage of the cloud send: the dump, the service's first
// answer (a service that is silent), the upload at a steady rate. The send stops there, never
// sends the completion that would make the service take the data, and leaves nothing of the
// company's data in the temp folder.
TEST_F(CloudUploadTest, ACancelAtEachStageStopsBeforeTheServiceTakesTheData)
{
    struct Case { const char* name; std::function<void()> arrange; std::function<bool(TfmWaitMess&)> when; };
    const Case cases[] = {
        {"while the dump is written", nullptr,
         [this](TfmWaitMess&) { return QFile::exists(QDir(dumpFolder()).filePath(QStringLiteral("qxacc.sql"))); }},
        {"while the service does not answer", [this] { stub.Write(QStringLiteral("cloud-silence"), "1"); },
         [this](TfmWaitMess&) { return !newRequests().isEmpty(); }},
        {"while the zip goes up", [this] { stub.Write(QStringLiteral("ftp-fault"), "steady-stor 1024"); },
         [](TfmWaitMess& w) {
             const QString shown = w.findChild<QLabel*>(QStringLiteral("lblProgress"))->text();
             return shown.contains(QStringLiteral("バイト/秒")) && !shown.startsWith(u'0');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.arrange)
            c.arrange();
        TfmWaitMess steps;
        steps.show();
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!steps.Cancelled() && c.when(steps))
                QTest::keyClick(&steps, Qt::Key_Escape);
        });
        watch.start();
        TRelaySettings s = stub.Settings();
        s.ReadTimeoutMs = 60000; // only the cancel ends the silent service soon
        TFtpWebDbSqlDump up(s);
        up.SetStepWindow(&steps);
        up.Execute(QStringLiteral("12-3456-78"), 3);
        EXPECT_TRUE(steps.Cancelled());
        EXPECT_TRUE(up.Cancelled);
        for (const QString& r : newRequests())
            EXPECT_FALSE(r.contains(QStringLiteral("pmd=1100"))) << r.toStdString();
        EXPECT_TRUE(QDir(dumpFolder()).entryList(QDir::Files).isEmpty());
        clearFaults();
    }
}

// Once the completion request is out the service takes the upload, whatever the request's end:
// Escape then is held with the window's reason, the service's late answer is heard, and the
// send ends as the service says, with its cancel back once the request is over.
TEST_F(CloudUploadTest, TheCompletionRequestHoldsTheCancelUntilTheServiceAnswers)
{
    stub.Write(QStringLiteral("cloud-hold-completion"), "1");
    TfmWaitMess steps;
    steps.show();
    QString heldWith;
    bool cancelledWhileHeld = true;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!heldWith.isNull() || newRequests().size() < 2)
            return;
        QTest::keyClick(&steps, Qt::Key_Escape);
        heldWith = steps.findChild<QLabel*>(QStringLiteral("lblProgress"))->text();
        cancelledWhileHeld = steps.Cancelled();
        stub.Write(QStringLiteral("cloud-release"), "1");
    });
    watch.start();
    TFtpWebDbSqlDump up(stub.Settings());
    up.SetStepWindow(&steps);
    EXPECT_EQ(up.Execute(QStringLiteral("12-3456-78"), 3), QStringLiteral("000"));
    EXPECT_FALSE(up.Cancelled);
    EXPECT_FALSE(cancelledWhileHeld);
    EXPECT_EQ(heldWith, QStringLiteral("経営ミロベインクラウドのデータを置き換え中のため、キャンセルできません。"));
    EXPECT_TRUE(steps.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isEnabled());
    QFile::remove(QDir(stub.root).filePath(QStringLiteral("cloud-release")));
}

// A cloud send killed while it ran leaves the plain dump of the company's data and its zip
// in the temp folder: the data-communication module removes them when it next opens, but
// never while a send holds the folder.
TEST_F(CloudUploadTest, WhatAKilledCloudSendLeftGoesWhenTheModuleOpens)
{
    ASSERT_TRUE(QDir().mkpath(dumpFolder()));
    QFile::setPermissions(dumpFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList left = {QStringLiteral("qxacc.sql"), QStringLiteral("qxacc.zip")};
    for (const QString& name : left) {
        QFile f(QDir(dumpFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("the company's data") > 0);
    }
    const int held = ::open(QFile::encodeName(dumpFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0); // a send that runs
    MakeForm(1).reset();
    EXPECT_EQ(QDir(dumpFolder()).entryList(QDir::Files), left);
    ::close(held); // the send is gone
    MakeForm(1).reset();
    EXPECT_FALSE(QFileInfo::exists(dumpFolder()));
}

// The folders of other accounts' sends, one running and one an earlier build left at the old
// shared name, owner-only: this account's send goes through beside them and leaves them as
// they were.
TEST_F(CloudUploadTest, OtherAccountsFoldersNeitherStopNorLoseToThisAccountsSend)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders to another account";
    const QDir temp(SystemDef().TEMPDIR);
    const QStringList others = {temp.filePath(QStringLiteral("AmbrelMirovanth_Sql")),
                                CloudDumpFolder::PathIn(temp.path()).section(u'.', 0, -2) + QStringLiteral(".65534")};
    for (const QString& other : others) {
        ASSERT_TRUE(QDir().mkpath(other));
        QFile f(QDir(other).filePath(QStringLiteral("qxacc.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("another account's company") > 0);
        f.close();
        const QByteArray name = QFile::encodeName(other);
        ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(name.constData(), 0700), 0);
    }
    const int running = ::open(QFile::encodeName(others[1]).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(upload(), QStringLiteral("000"));
    MakeForm(1).reset(); // the module's clean-up at its start leaves them too
    ::close(running);
    for (const QString& other : others) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{QStringLiteral("qxacc.sql")});
        QDir(other).removeRecursively();
    }
    EXPECT_FALSE(QFileInfo::exists(dumpFolder()));
}

// In the child of the test below, run as another account: that account's send holds a folder
// of its own while this account's send holds its own, and its folder goes when it ends.
TEST(CloudDumpFolderChild, AnotherAccountHoldsAFolderOfItsOwn)
{
    const QString temp = qEnvironmentVariable("QX_CLOUD_CHILD_TEMP");
    if (temp.isEmpty())
        GTEST_SKIP() << "runs as the child of the test below";
    std::printf("child running as %u\n", unsigned(::geteuid()));
    SystemDef().TEMPDIR = temp;
    {
        CloudDumpFolder folder;
        ASSERT_EQ(folder.Hold(), CloudDumpFolder::HoldResult::Held);
        QFile dump(QDir(CloudDumpFolder::Path()).filePath(QStringLiteral("qxacc.sql")));
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly) && dump.write("its company") > 0);
    }
    EXPECT_FALSE(QFileInfo::exists(CloudDumpFolder::Path()));
}

// A second account sends after the first's send succeeded, and while the first sends again:
// neither stands in the other's way, and neither's folder is touched by the other.
TEST_F(CloudUploadTest, ASecondAccountsSendAfterTheFirstsSucceeds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a second account through setpriv";
    // A temp folder every account may make its folder in, as /tmp is.
    QTemporaryDir shared(QStringLiteral(QX_BUILD_DIR "/fblock/cloud-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    SystemDef().TEMPDIR = shared.path();
    ASSERT_EQ(upload(), QStringLiteral("000"));
    EXPECT_FALSE(QFileInfo::exists(dumpFolder()));

    CloudDumpFolder first; // the first account sends again
    ASSERT_EQ(first.Hold(), CloudDumpFolder::HoldResult::Held);
    QFile mine(QDir(dumpFolder()).filePath(QStringLiteral("qxacc.sql")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("the first's company") > 0);
    mine.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_CLOUD_CHILD_TEMP"), shared.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 QStringLiteral("--gtest_filter=CloudDumpFolderChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!output.contains(QStringLiteral("child running as 65534")))
        GTEST_SKIP() << "the account nobody cannot run the test program here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(QDir(dumpFolder()).entryList(QDir::Files), QStringList{QStringLiteral("qxacc.sql")});
}

// In the child of the test below, started with a library that cannot be loaded first on its
// library path: the cloud send's box and the error log name it with the loader's reason.
TEST_F(CloudUploadTest, BrokenLibraryChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the broken-library test";
    const QString named = BrokenLibraryNamed();
    auto form = MakeForm(1);
    form->SetupFolderGrid();
    form->PerfectGrid1->SetCurrentCell(2, 0);
    AccInf().WEB_HOLDER = QStringLiteral("12-3456-78");
    EXPECT_FALSE(DataTusinTransfers().SendToCloud(*form));
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString box = messages.shown[0].first;
    const QString status = qEnvironmentVariable("QX_BROKEN_LIBRARY").startsWith(QLatin1String("libzip."))
        ? QStringLiteral("813 SQLDumpファイルZip圧縮失敗") // the zip is made before any request
        : QStringLiteral("831 HTTP GET失敗"); // libcurl: the first request
    EXPECT_TRUE(box.startsWith(QStringLiteral("経営ミロベインクラウドデータ送信エラー : ") + status)) << qPrintable(box);
    EXPECT_TRUE(box.contains(QStringLiteral("\r\r[詳細情報]\r") + named)) << qPrintable(box);
    const QString log = logLines(logFile("log")).join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("TFtpWebDbSqlDump.Execute")) && log.contains(named)) << qPrintable(log);
}

// libzip and libcurl are loaded when the cloud send first needs them: one that cannot be
// loaded is reported as itself, never as a failed zip or connection alone.
TEST_F(CloudUploadTest, ALibraryThatCannotBeLoadedIsNamedInTheBoxAndTheLog)
{
    for (const char* stem : {"libzip.", "libcurl."}) {
        SCOPED_TRACE(stem);
        const QString soname = SonameIn(QStringLiteral(QX_ON_DEMAND_SONAMES), QLatin1String(stem));
        ASSERT_FALSE(soname.isEmpty());
        EXPECT_TRUE(RunChildTest(BrokenLibrary(soname), QStringLiteral("CloudUploadTest.BrokenLibraryChild")));
    }
}
