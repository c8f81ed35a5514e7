/*
 * Fills the environment part of the shared SystemDef() record at start-up: folders, machine and
 * user names, fonts and the connection settings. PrepareAppEnvironment drives the sequence,
 * repeating the settings dialog and InitAppEnvironment until the connection mode has what it needs
 * or the start is refused by an exception. The data root is judged before any folder is created.
 * Paths are built from HomeDir and AppName, so those globals must have their final values first.
 */
#include "core/AppEnvironment.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SettingsIni.h"
#include "core/SystemUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"
#include "platform/win/SystemInfo.h"

// A frame height of 8 gives 8, 5 gives 2, and 4 or less gives 0.
int fnFrameExtra(int frameHeight)
{
    return frameHeight > 4 ? (frameHeight - 4) * 2 : 0;
}

namespace {

[[noreturn]] void refuse(const QString& format)
{
    // The message travels as UTF-8 inside the exception, so whoever catches it has to decode it
    // that way.
    throw std::runtime_error(format.arg(SystemDef().APPTITLE).toStdString());
}

// The data root and the folders the program keeps in it, judged before anything is made or
// written there: every later run works in folders no one else can swap under it.
void judgeDataRoot(const QString& dataRoot)
{
    // These must stay the same paths as INIDIR, LOGDIR and TEMPDIR in InitAppEnvironment, or a
    // folder would be used unjudged.
    const QStringList folders{JoinPath(dataRoot, QStringLiteral("ini")), JoinPath(dataRoot, QStringLiteral("log")),
                              JoinPath(dataRoot, QStringLiteral("temp"))};
    if (const QString refusal = DataRootRefusal(dataRoot, folders, SystemDef().APPTITLE); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
}

bool localSectionEmpty(const TIniFile& ini)
{
    // A missing file and a file without LOCAL entries count as the same state.
    return !ini.Exists() || ini.ReadSection(QStringLiteral("LOCAL")).isEmpty();
}

// Needs INIFILE to be set. A missing key replaces the earlier default with an empty text, and a
// switch is on only for YES in any letter case.
void readLocalSection(TSystemDef& def)
{
    const TIniFile ini(def.INIFILE);
    const QString local = QStringLiteral("LOCAL");
    const auto yes = [&](const char* key) {
        return ini.ReadString(local, QString::fromLatin1(key), QString()).toUpper() == QLatin1String("YES");
    };
    def.HOSTNAME = ini.ReadString(local, QStringLiteral("HOSTNAME"), QString());
    def.GOGLOBAL = yes("GOGLOBAL");
    def.GROUP = yes("GROUP");
    def.SYSDIR = ToHostPath(ini.ReadString(local, QStringLiteral("SYSDIR"), QString()));
    def.USER = ini.ReadString(local, QStringLiteral("USER"), QString()).toUpper();
    def.PASSWORD = ini.ReadString(local, QStringLiteral("PASSWORD"), QString());
}

} // namespace

void InitAppEnvironment(const QFont& mainFont, const TSystemMetrics& metrics)
{
    TSystemDef& def = SystemDef();
    // APPTITLE stays as the program set it before the start-up: the refusals below name it.
    def.WINVER = fnGetWindowsVersion();
    def.MENUHEIGHT = metrics.menuHeight;
    def.MENUEXTRA = 0;
    def.CAPTIONHEIGHT = metrics.captionHeight;
    def.FRAMEHEIGHT = metrics.frameHeight;
    def.FRAMEEXTRA = fnFrameExtra(metrics.frameHeight);
    RunMode = 0;

    def.WINUSER = fnGetUserName();
    def.PCNAME = fnGetComputerName();

    def.PROGDIR = fnExcludeBackslash(SystemInfo::ProgramFolder());
    // absolutePath gives the parent only because the trailing separator is gone: /opt/app/bin
    // yields /opt/app, while /opt/app/bin/ would yield /opt/app/bin.
    def.BASEDIR = fnExcludeBackslash(QFileInfo(def.PROGDIR).absolutePath());
    def.PRINTDIR = JoinPath(def.BASEDIR, QStringLiteral("print"));
    def.HELPDIR = JoinPath(def.BASEDIR, QStringLiteral("help"));
    def.SQLDIR = JoinPath(def.BASEDIR, QStringLiteral("sql"));

    const QString appData = fnExcludeBackslash(SystemInfo::CommonAppDataFolder());
    if (appData.isEmpty())
        refuse(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。"));
    def.DATAROOT = JoinPath(appData, HomeDir);
    judgeDataRoot(def.DATAROOT);

    def.INIDIR = JoinPath(def.DATAROOT, QStringLiteral("ini"));
    def.LOGDIR = JoinPath(def.DATAROOT, QStringLiteral("log"));
    def.TEMPDIR = JoinPath(def.DATAROOT, QStringLiteral("temp"));
    def.WINTEMPDIR = fnGetEnvironment(QString());
    def.WINSYSDIR = fnGetSystemFolder();
    def.DOCDIR = JoinPath(fnGetMyDocumentsFolder(), HomeDir);
    def.VIEWDIR = JoinPath(def.WINTEMPDIR, ViewDirName);
    def.SYSDIR = JoinPath(def.DATAROOT, QStringLiteral("data"));
    def.DataDir.clear();
    // These defaults have to stand before WriteIniFile runs below; readLocalSection then
    // overwrites them from the file.
    def.HOSTNAME = def.PCNAME;
    def.USER = DefaultDbUser;
    def.PASSWORD = DefaultDbPassword;

    def.BASEFONT = mainFont;
    def.SCREENFONT = mainFont;

    for (const QString& folder : {def.INIDIR, def.LOGDIR, def.TEMPDIR, def.DOCDIR})
        fnForceDirectories(folder);

    def.INIFILE = JoinPath(def.DATAROOT, AppName + QStringLiteral(".ini"));

    const QString notSetUp = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。");
    if (localSectionEmpty(TIniFile(def.INIFILE))) {
        try {
            WriteIniFile(true);
        } catch (const std::exception&) {
            refuse(notSetUp);
        }
    }
    readLocalSection(def);

    // Undoes part of what was just read, giving the stand-alone state. PrepareAppEnvironment sets
    // these fields again for the other modes.
    def.HOSTNAME.clear();
    def.GOGLOBAL = false;
    def.GROUPID = 10000;
}

void PrepareAppEnvironment(const QFont& mainFont, const std::function<bool()>& runSettingsDialog)
{
    TSystemDef& def = SystemDef();
    const QString notSetUp = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。");
    const QString appData = fnExcludeBackslash(SystemInfo::CommonAppDataFolder());
    if (appData.isEmpty())
        refuse(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。"));
    // Comes before the settings dialog, which may create the data root.
    judgeDataRoot(JoinPath(appData, HomeDir));
    const QString iniFile = JoinPath(JoinPath(appData, HomeDir), AppName + QStringLiteral(".ini"));
    // The dialog can run before InitAppEnvironment, so the folder and INIFILE are provided here. A
    // refusal by the operator ends the start-up.
    const auto settingsDialog = [&] {
        fnForceDirectories(QFileInfo(iniFile).absolutePath());
        def.INIFILE = iniFile;
        if (!runSettingsDialog())
            refuse(notSetUp);
    };

    // Each pass starts again from the file, since the dialog may have changed any setting. The
    // loop ends by a return or an exception.
    for (;;) {
        if (RunMode == 0 && !TIniFile(iniFile).Exists())
            settingsDialog();
        if (localSectionEmpty(TIniFile(iniFile)))
            settingsDialog();
        // Still nothing after the dialog: stop here, before InitAppEnvironment would write a fresh
        // ini by itself.
        if (localSectionEmpty(TIniFile(iniFile)))
            refuse(notSetUp);
        // Called without metrics, so the menu, caption and frame heights are set to 0.
        InitAppEnvironment(mainFont);
        ConnectMode = static_cast<TConnectMode>(ReadConnectMode());
        const TIniFile ini(def.INIFILE);
        // InitAppEnvironment has cleared HOSTNAME, so it is read once more before the mode is
        // applied.
        def.HOSTNAME = ini.ReadString(QStringLiteral("LOCAL"), QStringLiteral("HOSTNAME"), QString());
        switch (ConnectMode) {
        case cmStandAlone:
            def.HOSTNAME.clear();
            def.GOGLOBAL = false;
            def.ConnectFlag3 = false;
            def.GROUPID = 10000;
            return;
        case cmServerBased:
            // GROUP comes from the LOCAL section; with it on the group number is 0, otherwise
            // 10000.
            def.GROUPID = def.GROUP ? 0 : 10000;
            return;
        default:
            // The remaining mode needs a server name. Without one the operator is told, the dialog
            // opens and the loop reads everything again.
            if (!def.HOSTNAME.isEmpty()) {
                def.GOGLOBAL = false;
                def.GROUP = false;
                def.GROUPID = 10000;
                return;
            }
            ShowMessageBox(QStringLiteral("データベースサーバーのコンピュータ名が設定されていません。\r初期設定画面を開きます。"),
                           TMsgDlgType::mtInformation);
            settingsDialog();
        }
    }
}
