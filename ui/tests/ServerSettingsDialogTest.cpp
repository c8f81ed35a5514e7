// The database-server settings dialog and the folder and computer choice dialogs, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "UiTestApp.h"
#include "core/AppGlobals.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"
#include "ui/dialogs/SelectFolder.h"
#include "ui/dialogs/TAppIniCreateBox.h"
#include "ui/dialogs/TSelectComputerDialog.h"

namespace {

// Works the settings dialog through its real buttons against a settings file in a temporary
// folder, then checks the messages, the dialog's result and what the file holds. The fixture
// writes a new file for each test, and this reader fetches its raw bytes for before-and-after
// comparison, giving an empty array if it cannot be opened. The computer and folder choices block
// while they are up, so each test arranges the answer before it starts the dialog.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ServerSettingsDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        ConnectMode = cmClientServer;
        RunMode = 0;
        DefaultDbUser = QStringLiteral("AMBREL");
        DefaultDbPassword = QStringLiteral("tovimu");
        SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
        QFile f(SystemDef().INIFILE);
        // Opened without the Text flag, so the CRLF line ends reach the disk unchanged; the check
        // on the [LOCAL] bytes relies on that.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp932::FromUnicode(kIni));
        f.close();
    }
    void TearDown() override
    {
        // ConnectMode is global and outlasts the fixture, so later tests would otherwise start in
        // client/server mode.
        ConnectMode = cmStandAlone;
        ResetSystemDef();
    }
    // [LOCAL] and [SERVER] share the keys HOSTNAME and SYSDIR but hold different values, so a read
    // or write in the wrong section shows up.
    const QString kIni = QStringLiteral("[APPLICATION]\r\nCONNECT=1\r\n[LOCAL]\r\nHOSTNAME=\r\nSYSDIR=/l\r\n"
                                        "[SERVER]\r\nHOSTNAME=olddb\r\nGOGLOBAL=NO\r\nSYSDIR=/riveruzuvaz/data\r\n"
                                        "USER=AMBREL\r\nPASSWORD=Pw1\r\n");
    QTemporaryDir dir;
    MessageRecorder messages;
};

TEST_F(ServerSettingsDialogTest, ShowsTheServerSection)
{
    TAppIniCreateBox box;
    EXPECT_TRUE(box.Created);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("データサーバーの設定"));
    ShowActive(&box);
    EXPECT_EQ(box.findChild<QLineEdit*>("txtHostName")->text(), QStringLiteral("olddb"));
    auto* drive = box.findChild<QComboBox*>("cmbDrive");
    // A single root "/" is expected, as on a Unix file system; drive letters would not match.
    ASSERT_EQ(drive->count(), 1);
    EXPECT_EQ(drive->currentText(), QStringLiteral("/"));
    EXPECT_FALSE(box.findChild<QLineEdit*>("txtDataPath")->isEnabled());
    EXPECT_EQ(box.findChild<QLineEdit*>("txtPassWord")->text(), QStringLiteral("Pw1"));
    EXPECT_EQ(box.findChild<QLineEdit*>("txtPassWord")->echoMode(), QLineEdit::Password);
    SaveScreenshot(&box, QStringLiteral("TAppIniCreateBox"));
}

TEST_F(ServerSettingsDialogTest, OkRefusesAMissingHostAndWritesNothing)
{
    // Read before the dialog is built, so a write during construction would be noticed as well as
    // one on OK.
    const QByteArray before = readAll(SystemDef().INIFILE);
    TAppIniCreateBox box;
    ShowActive(&box);
    auto* host = box.findChild<QLineEdit*>("txtHostName");
    // A name of blanks alone counts as missing, just like an empty one.
    host->setText(QStringLiteral("   "));
    QTest::mouseClick(box.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), QStringLiteral("コンピュータ名が指定されていません。\r入力してください。"));
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(readAll(SystemDef().INIFILE), before);
}

TEST_F(ServerSettingsDialogTest, OkWritesOnlyTheServerSection)
{
    TAppIniCreateBox box;
    ShowActive(&box);
    // Typed in capitals to show that the name is stored in lower case, as the read below expects.
    box.findChild<QLineEdit*>("txtHostName")->setText(QStringLiteral("DBHOST"));
    QTest::mouseClick(box.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    const TIniFile ini(SystemDef().INIFILE);
    EXPECT_EQ(ini.ReadString("SERVER", "HOSTNAME", ""), QStringLiteral("dbhost"));
    EXPECT_EQ(ini.ReadString("SERVER", "SYSDIR", ""), QStringLiteral("/riveruzuvaz/data"));
    EXPECT_EQ(ini.ReadString("SERVER", "PASSWORD", ""), QStringLiteral("Pw1"));
    // Compared as raw bytes, so even the order of the keys and the empty HOSTNAME in [LOCAL] must
    // survive the write.
    EXPECT_TRUE(readAll(SystemDef().INIFILE).contains("[LOCAL]\r\nHOSTNAME=\r\nSYSDIR=/l\r\n"));
}

TEST_F(ServerSettingsDialogTest, UnwritableSettingsFileIsReportedInJapaneseAndTheDialogStays)
{
    // Built while the file still exists, so the settings load normally and only the later write
    // fails.
    TAppIniCreateBox box;
    ShowActive(&box);
    // A folder stands where the file should go: no one can write it, not even root.
    QFile::remove(SystemDef().INIFILE);
    ASSERT_TRUE(QDir().mkpath(SystemDef().INIFILE));
    box.findChild<QLineEdit*>("txtHostName")->setText(QStringLiteral("dbhost"));
    QTest::mouseClick(box.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), QStringLiteral("設定ファイルに書き込めませんでした。\r") + SystemDef().INIFILE);
    EXPECT_TRUE(box.isVisible());
    EXPECT_NE(box.result(), QDialog::Accepted);
}

TEST_F(ServerSettingsDialogTest, CancelChangesNothingOnDisk)
{
    const QByteArray before = readAll(SystemDef().INIFILE);
    TAppIniCreateBox box;
    ShowActive(&box);
    box.findChild<QLineEdit*>("txtHostName")->setText(QStringLiteral("other"));
    QTest::mouseClick(box.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_EQ(readAll(SystemDef().INIFILE), before);
}

TEST(ComputerChoice, KnownNamesAndChoice)
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    QFile f(hosts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("127.0.0.1 localhost\n# 10.0.0.9 hidden\n10.0.0.5 dbserver db # comment\n");
    f.close();
    // The file is closed by now, so its buffered text is on disk. Both names after an address
    // count, dbserver as well as db, while a line starting with # gives none.
    const QStringList names = KnownComputerNames(hosts);
    EXPECT_TRUE(names.contains(QStringLiteral("dbserver")));
    EXPECT_TRUE(names.contains(QStringLiteral("db")));
    EXPECT_FALSE(names.contains(QStringLiteral("hidden")));

    TSelectComputerDialog dialog(QStringLiteral("選んで"), names);
    // Queued before exec() and run by its event loop, because exec() does not return until the
    // dialog is closed.
    QTimer::singleShot(0, &dialog, [&dialog] {
        auto* list = dialog.findChild<QListWidget*>("lstComputers");
        // The last row is db, the last name in the hosts file.
        list->setCurrentRow(list->count() - 1);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenName(), QStringLiteral("db"));
}

TEST(FolderChoice, ChosenFolderAndTooLongPath)
{
    QTemporaryDir dir;
    MessageRecorder messages;
    // Called before fnSelectFolder, which blocks while its dialog is up. The path is captured by
    // copy, since the action runs after this lambda has returned.
    const auto chooseOnce = [](const QString& path) {
        // Once the folder choice is up.
        ActWhen([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }, [path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog->setDirectory(path);
            // The cast only gets round the access rule: accept() is virtual, so QFileDialog's own
            // version still runs.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        });
    };
    QString folder;
    chooseOnce(dir.path());
    EXPECT_TRUE(fnSelectFolder(QString(), QStringLiteral("/"), folder));
    EXPECT_EQ(folder, dir.path());

    QString deep = dir.path();
    // Each pass adds 27 characters, a slash and 26 letters, until the path is longer than 255.
    // From a start of 20, eight passes give 236 and the ninth 263. Splitting it into short folder
    // names lets mkpath create it.
    while (deep.size() <= 255)
        deep += QStringLiteral("/abcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(QDir().mkpath(deep));
    chooseOnce(deep);
    // A non-empty start value shows that a refused choice leaves the caller's string as it was.
    QString unchanged = QStringLiteral("keep");
    EXPECT_FALSE(fnSelectFolder(QString(), dir.path(), unchanged));
    EXPECT_EQ(unchanged, QStringLiteral("keep"));
    // The recorder covers both choices, so one message also means that the first, accepted choice
    // gave none.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(),
              QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。\r別の場所を選択して下さい。\r"));
}

} // namespace
