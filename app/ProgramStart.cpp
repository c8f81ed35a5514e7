#include "app/ProgramStart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QtDebug>

#include <memory>

#include "app/AppDialogs.h"
#include "app/CallerArgs.h"
#include "app/TForm1.h"
#include "app/TerminationSignals.h"
#include "core/FbErrorLog.h"
#include "core/SharedMachineIdNotice.h"
#include "core/SystemDbWarmUp.h"
#include "dbupdate/DbUpdateHooks.h"
#include "platform/ondemand/LibraryFailures.h"
#include "platform/win/CallerLink.h"
#include "platform/win/NamedMutex.h"
#include "exchange/ExchangeModules.h"
#include "exchange/datatusin/Unlha32.h"
#include "selection/SelectionModules.h"
#include "ui/dialogs/TBSDI.h"

namespace {

struct MutexRule
{
    const char* name;
    const char* message;
};

// How often a box is looked for once a request to end has come.
constexpr int kDismissPollMs = 50;
// How long the end waits for the engine's start once the form is gone.
constexpr int kEngineStartEndMs = 5000;

const MutexRule kOtherPrograms[] = {
    {"TALVINE000", "Corvana財務が起動しています。同時に起動することは出来ません。"},
    {"TALVINE_TOOLS", "Corvana財務ツールが起動しています。同時に起動することは出来ません。"},
    {"VELKARN_RENDO", "アプリケーションは既に起動しています。"},
};

// A start refused before the form exists still answers a caller named on the command
// line, as every other end does: enabled again, with result 2.
void releaseRefusedCaller(const QStringList& args)
{
    const TCallerArgs caller = ParseCallerArgs(args);
    if (caller.Window == 0)
        return;
    CallerLink link;
    if (!link.Connect(caller.Window))
        return;
    link.SetForegroundWindow();
    link.EnableWindow(true);
    link.PostMessage(caller.MessageNo, caller.FunctionId, 2);
}

// Answers the box that waits, and every one after it, as if closed.
void dismissBoxes(QObject* context)
{
    DismissModalBox();
    QTimer::singleShot(kDismissPollMs, context, [context] { dismissBoxes(context); });
}

} // namespace

void PrepareProcess(QApplication& app)
{
    static QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    InstallMessageRoute();
    InstallSharedMachineIdNotice();
    RegisterSelectionModules();
    RegisterExchangeModules();
    RegisterDbUpdateHooks();
    LoadUnlhaDll(); // the archiver's entry table, bound for the life of the process
}

int RunProgram(QApplication& app, const QStringList& args, const QString& programFile)
{
    PrepareProcess(app);

    // A request to end while a refusal's box waits answers the box: the refusal then ends
    // as it would, the caller told 2. The form takes the signals over from here.
    auto refusal = std::make_unique<TerminationSignals>();
    QObject::connect(refusal.get(), &TerminationSignals::Received, refusal.get(),
                     [context = refusal.get()] { dismissBoxes(context); });
    for (const MutexRule& rule : kOtherPrograms) {
        if (NamedMutex::Exists(QString::fromLatin1(rule.name))) {
            ShowInfo(QString::fromUtf8(rule.message));
            releaseRefusedCaller(args);
            return 0;
        }
    }
    NamedMutex own(QStringLiteral("VELKARN_RENDO"));
    if (!own.Error().isEmpty()) {
        // Without its lock file the program cannot keep a second instance out.
        ShowError(QStringLiteral("多重起動を防ぐためのロックファイルを作成できませんでした。\r") + own.Error()
                  + QStringLiteral("\r\rアプリケーションを強制終了します。"));
        releaseRefusedCaller(args);
        return 1;
    }
    if (!own.Owned()) { // another instance took it between the test and now
        ShowInfo(QString::fromUtf8(kOtherPrograms[2].message));
        releaseRefusedCaller(args);
        return 0;
    }
    refusal.reset(); // a signal no box took is still held: the form reads it

    QApplication::setApplicationDisplayName(QStringLiteral("連動ﾃﾞｰﾀの作成"));
    int exitCode = 0;
    try {
        TForm1 form(args, programFile.isEmpty() ? QApplication::applicationFilePath() : programFile);
        TBSDI::SetApplicationMainForm(&form);
        if (form.StartupCheck()) {
            form.show();
            // wait: the program's main loop
            exitCode = app.exec();
        } else {
            exitCode = 1;
        }
        // The loop also ends without a close (log-on refused, connection lost): what the
        // close sequence has not done yet is done now.
        form.CloseSequence();
    } catch (const EProgramHalt&) {
        exitCode = 1;
    } catch (const std::exception& e) {
        // The form is gone by now, and with it the caller has been told the result.
        qCritical("the program ends on an error: %s", e.what());
        exitCode = 1;
    }
    TBSDI::SetApplicationMainForm(nullptr);
    // The caller has its answer. A client library still loading holds the dynamic loader's
    // lock, which the steps below may need (a library's release, a thread's first encoding
    // for the error log): the process ends now, without them.
    if (FbClientLibraryLoading()) {
        own.Release();
        return exitCode;
    }
    // The engine's start, left waiting on another process's lock, holds up the end only so
    // long.
    if (!EndSystemDbWarmUp(kEngineStartEndMs))
        WriteErrorLog(QStringLiteral("TForm1.FormDestroy"), SystemDbWarmUpOverdue(kEngineStartEndMs));
    FreeUnlhaDll();
    own.Release();
    return exitCode;
}
