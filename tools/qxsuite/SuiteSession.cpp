#include "tools/qxsuite/SuiteSession.h"

#include <QApplication>

#include "app/AppDialogs.h"
#include "app/AttachWait.h"
#include "app/ModuleLauncher.h"
#include "app/ProgramStart.h"
#include "core/AppEnvironment.h"
#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/SystemDbUpdateCheck.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TLogonBox.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "ui/dialogs/TAppIniCreateBox.h"

namespace {

bool prepare(const QString& programFile)
{
    const int rc = fnLoadAppInfo(programFile, AppInfo());
    if (rc != appInfoLoaded) {
        ShowError(AppInfoLoadMessage(rc));
        return false;
    }
    CopyAppInfoToGlobals(AppInfo());
    try {
        // wait: the operator's own dialog; no work waits
        PrepareAppEnvironment(QApplication::font(), [] { return TAppIniCreateBox().exec() == QDialog::Accepted; });
    } catch (const std::exception& e) {
        ShowError(ExceptionText(e));
        return false;
    }
    if (!dmExists())
        new TDM(); // the data module lives until the program ends
    return true;
}

bool logOn()
{
    TLogonBox logon;
    // wait: the log-on is the operator's step; its waits hold their own WaitModality
    if (!logon.Ready() || logon.exec() != QDialog::Accepted)
        return false;
    // An older system database is brought up to date before anything reads it.
    if (!fnSystemDbUpdate()) {
        dm().DeleteLogonInfo();
        return false;
    }
    if (!dm().fnGetSysDef()) {
        dm().DeleteLogonInfo();
        return false;
    }
    dm().fnGetGengoTable();
    return true;
}

bool connectData(const QString& folder)
{
    TSystemDef& def = SystemDef();
    def.DataDir = folder;
    if (!dm().fnAccDatConnected(def.HOSTNAME, def.DataDir, true)) {
        def.DataDir.clear();
        return false; // the data module has shown why
    }
    if (!dm().fnGetAccInfo()) {
        dm().AccDatDisconnect(def.DataDir, true, true);
        def.DataDir.clear();
        return false;
    }
    return true;
}

// Whether the module is the data selection in a processing type that chooses the data set
// to work on (0, 1 and 3; 0 when no type is given): the others hand back a target row or
// carry a data set out, and leave the data set in use alone.
bool choosesDataSet(const SuiteArgs& args)
{
    if (args.ModuleId != QLatin1String("QmDataSenkaku"))
        return false;
    int type = syoriSelect;
    for (const QString& line : args.ParamLines)
        if (line.startsWith(QLatin1String("SyoriType=")))
            type = line.mid(10).trimmed().toInt();
    return type == syoriSelect || type == syoriSelectOrEnd || type == syoriSelectOnly;
}

// Opens the module. A data set chosen in the data selection whose accounting database is
// older than the newest registered step goes through the version-up dialog first, and the
// list opens again, so the operator sees the outcome and chooses once more.
int runModule(const SuiteArgs& args)
{
    const QString params = args.ParamLines.join(QStringLiteral("\r\n"));
    for (;;) {
        const int result = StartModule(args.ModuleId, 1, params);
        if (result != 1 || !choosesDataSet(args) || !fnAccountingDbUpdate())
            return result;
    }
}

} // namespace

int RunSuite(QApplication& app, const SuiteArgs& args, const QString& programFile)
{
    PrepareProcess(app);
    InstallProcessHooks();

    int result = -1;
    SystemDef().APPTITLE = QStringLiteral("Corvana財務"); // named by the start-up's refusals too
    if (prepare(programFile.isEmpty() ? QApplication::applicationFilePath() : programFile)) {
        RunMode = static_cast<uint8_t>(args.RunMode);
        // The log-on's attach waits on a thread of its own, the log-on window taking Cancel
        // meanwhile; a signal ends this program at once, so nothing else ends the wait.
        InstallAttachWait(kLogOnAttachBoundMs, [] { return false; });
        const bool loggedOn = logOn();
        RemoveAttachWait();
        if (loggedOn) {
            const bool connected = !args.DataFolder.isEmpty() && connectData(args.DataFolder);
            if (args.DataFolder.isEmpty() || connected)
                result = runModule(args);
            if (connected && dm().IBDatabaseDAT.Connected())
                dm().AccDatDisconnect(SystemDef().DataDir, true, true);
            if (dm().IBDatabaseDEF.Connected())
                dm().DeleteLogonInfo();
        }
        dm().IBDatabaseDEF.Close();
    }
    ClearProcessHooks();
    return result;
}
