#include "tools/e2e/ExchangeDemo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/MessageHook.h"
#include "core/TAppInfoRec.h"
#include "core/TBackupRestoreThread.h"
#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/relay/TxPzConv.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/LhaArchive.h"
#include "platform/db/FbServices.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"
#include "selection/TLogonBox.h"
#include "selection/TUpPasswordBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/DemoScripts.h"
#include "tools/e2e/DialogAnswer.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureCashBook.h"

namespace {

const QString kDataId = DemoEnvironment::kDataId;
const QString kCashBookId = DemoEnvironment::kCashBookId;
const QString kCashBookPassword = DemoEnvironment::kCashBookPassword;
// The demo operator's log-on password, also the password the confirmation of run modes
// 1-3 sets when none is stored yet.
const QString kPassword = QStringLiteral("pass");

QString stubFolder(const QString& workFolder)
{
    return QDir(workFolder).filePath(QStringLiteral("relaystub"));
}

QString appDataRoot(const ExchangeDemoOptions& o)
{
    return QDir(o.workFolder).filePath(QStringLiteral("appdata"));
}

// A folder row as a data send writes it: the data set's fiscal year as its term number
// (the year its period starts in) and the data version of the send (0.0, which the folder
// list shows as "8版").
QJsonObject folder(const QString& name, const QString& start, const QString& end, const QString& password)
{
    QJsonObject f;
    f[QStringLiteral("DataName")] = QString::fromLatin1(TxPzConv().EncodeBase64(Cp932::FromUnicode(name)));
    f[QStringLiteral("TermNo")] = name.isEmpty() ? QString() : start.left(4);
    f[QStringLiteral("PeriodStart")] = start;
    f[QStringLiteral("PeriodEnd")] = end;
    f[QStringLiteral("SentAt")] = QStringLiteral("2020-05-01 10:00:00");
    f[QStringLiteral("DataPassword")] = password;
    f[QStringLiteral("VersionCode")] = name.isEmpty() ? QString() : QStringLiteral("0000");
    f[QStringLiteral("ReceivedAt")] = QStringLiteral("0000-00-00 00:00:00");
    return f;
}

// Folders the demo shows: two data folders, a cash book sent from the cash-book side and
// masters of another fiscal year.
QByteArray folders()
{
    const QString start = QStringLiteral("2019-04-01 00:00:00"), end = QStringLiteral("2020-03-31 00:00:00");
    QJsonArray data{folder(QStringLiteral("テスト法人データ"), start, end, DemoEnvironment::kDataPassword),
                    folder(QString(), start, end, QString()),
                    folder(QStringLiteral("前期の法人データ"), QStringLiteral("2018-04-01 00:00:00"),
                           QStringLiteral("2019-03-31 00:00:00"), DemoEnvironment::kDataPassword)};
    QJsonArray cash{folder(QStringLiteral("株式会社髙橋商店"), start, end, kCashBookPassword),
                    folder(QString(), start, end, QString()),
                    folder(QStringLiteral("株式会社髙橋商店"), QStringLiteral("2018-04-01 00:00:00"),
                           QStringLiteral("2019-03-31 00:00:00"), kCashBookPassword)};
    QJsonObject root;
    QJsonObject a{{QStringLiteral("ftp_host"), QStringLiteral("localhost")},
                  {QStringLiteral("ftp_password"), QStringLiteral("ftp-demo")},
                  {QStringLiteral("folders"), data}};
    QJsonObject b = a;
    b[QStringLiteral("folders")] = cash;
    root[kDataId] = a;
    root[kCashBookId] = b;
    return QJsonDocument(root).toJson();
}

int s_shot = 0;

QString shotName(const QString& what)
{
    return QStringLiteral("%1-%2").arg(++s_shot, 2, 10, QLatin1Char('0')).arg(what);
}

// A data set put into a relay folder as a send leaves it there: its backup with the zone
// block, packed by the archiver and enciphered with the password.
void putRelayFile(const QString& workFolder, const FixtureCashBook& book, const QString& relayFolder,
                  const QString& password)
{
    QTemporaryDir scratch(QDir(workFolder).filePath(QStringLiteral("returned-XXXXXX")));
    if (!scratch.isValid())
        throw std::runtime_error("cannot make the relay file's folder");
    const QString database = FixtureCashBook::Create(scratch.path(), book);

    const QString backup = scratch.filePath(QStringLiteral("qxacc.fbk"));
    FbServices(QString(), Fixture::User(), QString()).Backup(database, backup);
    TBackupRestoreThread zone(true);
    const FixtureCompany& company = book.dataSet.company;
    zone.SHOUGOU = company.shougou;
    zone.KISHU = company.kishu.toString(QStringLiteral("yyyy/MM/dd"));
    zone.KIMATU = company.kimatu.toString(QStringLiteral("yyyy/MM/dd"));
    zone.TOTALSIWAKE = int(book.entries.size());
    zone.SIWAKE = int(std::count_if(book.entries.begin(), book.entries.end(),
                                    [](const FixtureCashEntry& e) { return e.delflg == 0; }));
    zone.DATAVARSION = QStringLiteral("0.0.0");
    if (!zone.WriteZoneInfo(backup))
        throw std::runtime_error("cannot write the relay file's zone block");

    const QString archive = scratch.filePath(QStringLiteral("qxacc.lzh"));
    if (!WriteLhaArchive(archive, backup))
        throw std::runtime_error("cannot pack the relay file");
    if (!QDir().mkpath(relayFolder))
        throw std::runtime_error("cannot make the relay folder");
    const TFileCipherKey key(password);
    if (!EncryptFile(archive, QDir(relayFolder).filePath(QStringLiteral("qxacc.wen")), key.Bytes()))
        throw std::runtime_error("cannot encipher the relay file");
}

// Folder 01 of the cash-book ID: the cash book the client's side returned. Folder 03 of the
// data ID: data set 1 as it stood in the fiscal year before, without journal lines, so that a
// receive over data set 1 meets the verification of a differing period.
void putRelayFiles(const QString& workFolder, const QString& relayRoot)
{
    putRelayFile(workFolder, FixtureCashBook::Received(),
                 QDir(relayRoot).filePath(QStringLiteral("ftp/%1/01").arg(kCashBookId)), kCashBookPassword);
    FixtureCashBook earlier = FixtureCashBook::OfficeSent();
    FixtureCompany& company = earlier.dataSet.company;
    company.nendo -= 1;
    company.kishu = company.kishu.addYears(-1);
    company.kimatu = company.kimatu.addYears(-1);
    company.kaisi = company.kaisi.addYears(-1);
    earlier.entries.clear();
    putRelayFile(workFolder, earlier, QDir(relayRoot).filePath(QStringLiteral("ftp/%1/03").arg(kDataId)),
                 DemoEnvironment::kDataPassword);
}

// The password setting of the confirmation in run modes 1-3 (no password stored yet):
// the new password typed into both fields and OK pressed, as the operator does.
int setPassword(TUpPasswordBox* box)
{
    box->open();
    for (const char* name : {"txtPasswordNew1", "txtPasswordNew2"})
        UiDriver::TypeKeys(box->findChild<QWidget*>(QLatin1String(name)), kPassword);
    UiDriver::ClickMouse(box->findChild<QWidget*>(QStringLiteral("btnOk")));
    return box->result();
}

// The import window of a cash book from folder 01 runs by itself once shown; it is closed
// with 閉じる when its run has ended (its log filled and the button enabled again).
int followImport(TCashBookLoaderBox* box, const QString& shots)
{
    box->open();
    auto* close = box->findChild<QWidget*>(QStringLiteral("btnCancel"));
    const bool ended = QTest::qWaitFor([box, close] { return !box->SyoriLog().empty() && close->isEnabled(); }, 300000);
    UiDriver::Shot(box, shots, shotName(box->objectName()));
    if (!ended) {
        std::printf("import: the run did not end\n");
        return mrOk;
    }
    std::printf("import: result %d\n", int(box->GetSyoriResult()));
    for (const TTalvineSyoriInfo& entry : box->SyoriLog())
        std::printf("import log: %d %d %s\n", int(entry.Kind), int(entry.Number), qPrintable(entry.Message));
    UiDriver::ClickMouse(close);
    return mrOk;
}

int resultOf(const QString& word)
{
    if (word == QLatin1String("no"))
        return mrNo;
    if (word == QLatin1String("ok"))
        return mrOk;
    return mrYes;
}

int keyOf(const QString& name)
{
    if (name.compare(QLatin1String("ESC"), Qt::CaseInsensitive) == 0)
        return Qt::Key_Escape;
    if (name.compare(QLatin1String("DOWN"), Qt::CaseInsensitive) == 0)
        return Qt::Key_Down;
    const int n = name.mid(1).toInt();
    return Qt::Key_F1 + n - 1;
}

// The module's window once it is up (for the data modes: once its folder list is in).
QWidget* moduleWindow()
{
    // While the step window is up a request runs beside the window, which takes no keys.
    if (UiDriver::Window(QStringLiteral("fmWaitMess")))
        return nullptr;
    for (const char* name : {"fmDataTusin", "fmWebMenuL"}) {
        QWidget* w = UiDriver::Window(QLatin1String(name));
        if (!w || QApplication::activeModalWidget() != w)
            continue;
        if (auto* grid = w->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
            name == QLatin1String("fmDataTusin") && grid && grid->Rows() == 0
            && w->windowTitle() != QLatin1String("サーバー確認"))
            continue; // the first activation's server check has not filled the grid yet
        return w;
    }
    return nullptr;
}

} // namespace

QString ExchangeShotsFolder(const ExchangeDemoOptions& options)
{
    return QDir(options.workFolder).filePath(QStringLiteral("screenshots"));
}

QString PrepareExchangeDemo(const ExchangeDemoOptions& options)
{
    const QString root = appDataRoot(options);
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // The installation's values: the cash-book application's folder, the file-cipher key's prefix.
    if (fnLoadAppInfo(QCoreApplication::applicationFilePath(), AppInfo()) != appInfoLoaded)
        throw std::runtime_error("cannot read the application information");
    const QString sysDir = options.runMode == 3
        ? QDir(FixtureLayout::DataRoot(root)).filePath(AppInfo().ZezuroruDataDir)
        : FixtureLayout::SysDir(root);
    DemoEnvironment::BuildCashBookSystem(sysDir);
    DemoEnvironment::Write(root, sysDir);
    const QString dataSet = FixtureLayout::DataSetFolder(sysDir, 1);

    DemoEnvironment::AddLoggedOnOperator(sysDir); // for the logged-in users' list
    StartDemoRelay(options.workFolder, root);
    return dataSet;
}

void StartDemoRelay(const QString& workFolder, const QString& appDataRoot)
{
    const QString stub = stubFolder(workFolder);
    if (QProcess::execute(DemoScript("relaystub"), {QStringLiteral("start"), stub}) != 0)
        throw std::runtime_error("the relay stand-ins did not start");
    const QMap<QString, QString> env = ReadEnvFile(QDir(stub).filePath(QStringLiteral("env")));
    TIniFile ini(QDir(FixtureLayout::DataRoot(appDataRoot)).filePath(QStringLiteral("qxzaimu.ini")));
    const QString section = QStringLiteral("EXCHANGE");
    ini.WriteString(section, QStringLiteral("RelayHost"), QStringLiteral("localhost"));
    ini.WriteString(section, QStringLiteral("RelayPort"), env.value(QStringLiteral("QX_RELAY_PORT")));
    ini.WriteString(section, QStringLiteral("FtpPort"), env.value(QStringLiteral("QX_FTP_PORT")));
    ini.WriteString(section, QStringLiteral("CaFile"), env.value(QStringLiteral("QX_RELAY_CA")));
    ini.WriteString(section, QStringLiteral("Serial"), QStringLiteral("DEMO0001"));
    const QString relayRoot = env.value(QStringLiteral("QX_RELAY_ROOT"));
    QSaveFile f(QDir(relayRoot).filePath(QStringLiteral("folders.json")));
    const QByteArray json = folders();
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size() || !f.commit())
        throw std::runtime_error("cannot write the relay folders");
    putRelayFiles(workFolder, relayRoot);
}

void StopDemoRelay(const QString& workFolder)
{
    QProcess::execute(DemoScript("relaystub"), {QStringLiteral("stop"), stubFolder(workFolder)});
}

void StopExchangeDemo(const ExchangeDemoOptions& options)
{
    StopDemoRelay(options.workFolder);
}

void InstallScriptedAnswers(const ExchangeDemoOptions& options)
{
    auto answers = std::make_shared<QStringList>(options.answers);
    const QString shots = ExchangeShotsFolder(options);
    MessageHook = [answers, shots](const TMessage& message) {
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" / ")).replace(QLatin1Char('\r'), QStringLiteral(" / "));
        std::printf("message: %s\n", qPrintable(text));
        std::fflush(stdout);
        if (auto* box = qobject_cast<TUpPasswordBox*>(message.dialog))
            return setPassword(box);
        if (auto* box = qobject_cast<TCashBookLoaderBox*>(message.dialog))
            return followImport(box, shots);
        // A box with its own buttons (the verification's agree tick among them) is answered
        // on the box, with the mouse.
        if (auto* box = qobject_cast<QDialog*>(message.dialog); box && IsMessageWindow(box) && message.results.size() > 1) {
            const QString word = answers->isEmpty() ? QStringLiteral("yes") : answers->takeFirst();
            box->open();
            QApplication::processEvents();
            UiDriver::Shot(box, shots, shotName(box->objectName()));
            AnswerMessageWindow(box, word != QLatin1String("no"));
            std::printf("answer: %d\n", box->result());
            return box->result();
        }
        if (auto* dialog = qobject_cast<QDialog*>(message.dialog)) {
            dialog->show();
            QApplication::processEvents();
            UiDriver::Shot(dialog, shots, shotName(dialog->objectName()));
            dialog->hide();
        }
        if (message.results.size() < 2)
            return message.results.empty() ? int(mrOk) : message.results.front();
        const int result = answers->isEmpty() ? message.results.front() : resultOf(answers->takeFirst());
        std::printf("answer: %d\n", result);
        return result;
    };
}

void AddExchangeSteps(UiDriver& driver, const ExchangeDemoOptions& options)
{
    const QString shots = ExchangeShotsFolder(options);
    // In run modes 1-3 the box confirms a password, whose OK is enabled once one is stored.
    driver.Step(QStringLiteral("log-on box"),
                [] {
                    auto* box = qobject_cast<TLogonBox*>(QApplication::activeModalWidget());
                    return box && box->findChild<QWidget*>(QStringLiteral("OKBtn"))->isEnabled();
                },
                [shots] {
                    auto* box = qobject_cast<TLogonBox*>(QApplication::activeModalWidget());
                    if (QWidget* code = box->findChild<QWidget*>(QStringLiteral("txtOpCode")); code->isVisible())
                        UiDriver::Type(code, QStringLiteral("10"));
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), kPassword);
                    UiDriver::Shot(box, shots, shotName(QStringLiteral("logon")));
                    UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
                });
    if (!options.expectWindow)
        return;
    driver.Step(QStringLiteral("module window"), [] { return moduleWindow() != nullptr; }, [shots] {
        QWidget* w = moduleWindow();
        UiDriver::Shot(w, shots, shotName(w->objectName()));
    });
    // A key's work may wait for the relay in a loop of the window's: the next key waits until
    // that work has ended, as an operator's would.
    auto pressing = std::make_shared<bool>(false);
    for (const QString& key : options.keys) {
        driver.Step(QStringLiteral("key ") + key, [pressing] { return !*pressing && moduleWindow() != nullptr; },
                    [key, shots, pressing] {
            QPointer<QWidget> w = moduleWindow();
            // The arrows move in the folder list; the function keys go to the window.
            const int k = keyOf(key);
            QWidget* list = w->findChild<QWidget*>(QStringLiteral("PerfectGrid1"));
            *pressing = true;
            UiDriver::Key(k == Qt::Key_Down && list ? list : w.data(), k);
            *pressing = false;
            if (w && w->isVisible())
                UiDriver::Shot(w, shots, shotName(w->objectName() + QStringLiteral("-after-") + key));
        });
    }
}
