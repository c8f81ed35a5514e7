// Data send and receive of a data set with 100,000 journal lines through the loopback
// relay stand-ins: the send's steps one by one (save with the zone block, pack and
// encipher, upload), the whole send and the whole receive; and, as the yardstick,
// `gbak -b` of the same database followed by the curl upload of that backup. The whole
// send and the yardstick run in interleaved rounds whose first side alternates; prints
// both medians and their ratio, and each step's time and the whole receive from one run.
//   DataTransferBenchmark [--rounds=3]

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/RelayBenchStand.h"
#include "bench/AssetBench.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/ProcessState.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/datatusin/TfmDataTusin.h"
#include "exchange/datatusin/TransferPause.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/TArchiver.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/WorkFolder.h"
#include "tools/fixture/Fixture.h"

namespace {

constexpr int kJournalLines = 100000;

struct Stand : RelayBenchStand
{
    std::unique_ptr<TDM> dm;
    QStringList shown; // every message box's text, answered with its first button

    QString database() const { return FixtureLayout::AccountingDatabase(SystemDef().DataDir); }
    ~Stand() { dm.reset(); }
};

// The fixture system with 100,000 journal lines in data set 1, open as the wizard
// leaves it.
bool startSystem(Stand& s)
{
    const QString root = s.file("appdata");
    qputenv("QX_COMMON_APPDATA", root.toUtf8());
    std::fprintf(stderr, "building a data set of %d journal lines...\n", kJournalLines);
    Fixture::Build(root, FixtureSystem{});
    const QString sysDir = FixtureLayout::SysDir(root);
    // isql, as PSQL variables are no statement parameters.
    const QString script = s.file("journal.sql");
    QFile sql(script);
    if (!sql.open(QIODevice::WriteOnly))
        return false;
    sql.write(QStringLiteral("SET TERM ^ ;\n"
                             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
                             "  WHILE (:I <= %1) DO BEGIN\n"
                             "    INSERT INTO SIWAKE (REC, SCODE, KCODE, TAISHAKU, NUK, ZEI)\n"
                             "    VALUES (:I, '01', '1403', 1 + MOD(:I, 2), :I * 100, :I * 10);\n"
                             "    I = :I + 1;\n"
                             "  END\n"
                             "END^\n"
                             "SET TERM ; ^\n"
                             "UPDATE SISETUMST SET SIWAKECOUNT=%1 WHERE SCODE='01';\n"
                             "COMMIT;\n")
                  .arg(kJournalLines)
                  .toLatin1());
    sql.close();
    Fixture::RunIsql(FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(sysDir, 1)), script);
    ResetProcessState();
    TSystemDef& sd = SystemDef();
    sd.DATAROOT = FixtureLayout::DataRoot(root);
    sd.SYSDIR = sysDir;
    sd.DataDir = FixtureLayout::DataSetFolder(sysDir, 1);
    sd.TEMPDIR = sd.DATAROOT + QStringLiteral("/temp");
    sd.WINTEMPDIR = s.file("wintemp");
    sd.LOGDIR = s.file("log");
    sd.USER = Fixture::User();
    sd.PASSWORD = QStringLiteral("masterkey");
    sd.GROUPID = 10000;
    sd.OPNO = 10000 * 10000 + 10;
    for (const QString& f : {sd.TEMPDIR, sd.WINTEMPDIR, sd.LOGDIR})
        QDir().mkpath(f);
    s.dm = std::make_unique<TDM>();
    if (!s.dm->fnAccDefConnected(QString()) || !s.dm->fnAccDatConnected(QString(), sd.DataDir, false)
        || !s.dm->fnGetAccInfo())
        return false;
    AccInf().WEB_HOLDER = QStringLiteral("QX0001");
    AccInf().PASWORD = QStringLiteral("pw");
    AppInfo().FileKeyPrefix = QStringLiteral("Bench1");
    MessageHook = [&s](const TMessage& m) {
        s.shown << m.text;
        return m.results.empty() ? int(mrOk) : m.results.front();
    };
    SetTransferPause(std::chrono::milliseconds(0));
    return true;
}

Stand& stand()
{
    static Stand s;
    static const bool ok = s.Start() && startSystem(s);
    if (!ok)
        std::fprintf(stderr, "the stand could not be set up\n");
    return s;
}

std::unique_ptr<TfmDataTusin> openForm(int type)
{
    auto form = std::make_unique<TfmDataTusin>();
    form->RelaySettings = stand().settings;
    form->SetParams({QStringLiteral("SyoriType=%1").arg(type)});
    if (form->Relay.CheckServer(form->RelaySettings, type, 0, AccInf()) != 1)
        return nullptr;
    form->SetupFolderGrid();
    form->PerfectGrid1->SetCurrentCell(0, 0);
    return form;
}

// The work folder of the send's steps run one by one, as a send holds its own; made once the
// stand has set the temporary folder.
const WorkFolder& sendWork()
{
    static const WorkFolder work;
    return work;
}

QString sendFolder() { return sendWork().Path(); }

bool saveForSending()
{
    auto form = openForm(1);
    return form && form->SaveSendData(false, sendWork());
}

bool packAndEncipher()
{
    TArchiver lha(QStringLiteral("qxacc.fbk"), TRelaySettings().MaxDataBytes());
    const QString s = sendFolder();
    QFile::remove(s + QStringLiteral("/qxacc.lzh"));
    const TFileCipherKey key(AccInf().PASWORD);
    return lha.Unlha(nullptr, QStringLiteral("a \"%1/qxacc.lzh\" \"%1/qxacc.fbk\"").arg(s), nullptr, 0) == 0
           && EncryptFile(s + QStringLiteral("/qxacc.lzh"), s + QStringLiteral("/qxacc.wen"), key.Bytes());
}

bool upload()
{
    TFtpClient ftp(stand().settings);
    return ftp.Connect(QStringLiteral("localhost"), QStringLiteral("QX0001"), QStringLiteral("bench-secret"))
           && ftp.ChangeDir(RelayFolder(2)) && ftp.Put(sendFolder() + QStringLiteral("/qxacc.wen"), RelayFileName);
}

bool wholeSend()
{
    auto form = openForm(1);
    return form && !form->SendData();
}

bool wholeReceive()
{
    auto form = openForm(2);
    if (!form || form->ReceiveData())
        return false;
    // The receive leaves the data set closed; the form opens it again when it closes.
    form->FormCloseQuery();
    AccInf().WEB_HOLDER = QStringLiteral("QX0001");
    AccInf().PASWORD = QStringLiteral("pw");
    return true;
}

// The yardstick: gbak -b of the same database, then curl uploading that backup.
bool gbakAndCurl()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), Fixture::User());
    env.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("masterkey"));
    QFile::remove(stand().file("gbak.fbk"));
    QProcess gbak;
    gbak.setProcessEnvironment(env);
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), stand().database(), stand().file("gbak.fbk")});
    if (!gbak.waitForFinished(-1) || gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0)
        return false;
    const QString url = QStringLiteral("ftp://localhost:%1/03/curl.wen").arg(stand().settings.FtpPort);
    return QProcess::execute(QStringLiteral("curl"),
                             {QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("--cacert"),
                              stand().settings.CaFile, QStringLiteral("--netrc-file"), stand().file("netrc"),
                              QStringLiteral("-T"), stand().file("gbak.fbk"), url})
           == 0;
}

double onceMs(bool (*work)(), const char* what)
{
    const AssetBench::Run run = AssetBench::Timed(work)();
    if (!run.ok)
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(stand().shown.join(QLatin1Char('|'))));
    return run.seconds * 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    stand();
    const double save = onceMs(saveForSending, "save");
    const double pack = onceMs(packAndEncipher, "pack + encipher");
    const double up = onceMs(upload, "upload");
    const auto [send, yardstick] = AssetBench::Interleave(rounds, AssetBench::Timed(wholeSend), AssetBench::Timed(gbakAndCurl));
    const double receive = onceMs(wholeReceive, "receive");
    std::printf("%d journal lines (load average %.1f)\n", kJournalLines, AssetBench::LoadAverage());
    std::printf("send steps, one run: save %.0f ms, pack + encipher %.0f ms, upload %.0f ms\n", save, pack, up);
    std::printf("whole send %s against gbak -b + curl upload %s, %d interleaved rounds: ratio %.2f%s\n",
                send.Text().c_str(), yardstick.Text().c_str(), rounds, send.Median() / yardstick.Median(),
                send.Ok() && yardstick.Ok() ? "" : " (a run FAILED)");
    std::printf("whole receive, one run: %.0f ms\n", receive);
    stand().dm.reset();
    return send.Ok() && yardstick.Ok() ? 0 : 1;
}
