#include "app/DisplayLoss.h"

#include <csignal>
#include <exception>
#include <unistd.h>

#include <QtGlobal>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"

namespace {

QtMessageHandler g_previous = nullptr;
bool g_closing = false;
std::function<void()> g_answer;

// The databases' part of the program's close: the data set's use recorded as ended, the
// log-on taken back, every connection detached.
void closeDatabases()
{
    MessageHook = nullptr; // no box can be drawn now
    if (!dmExists())
        return;
    TDM& d = dm();
    try {
        if (d.IBDatabaseDAT.Connected())
            d.AccDatDisconnect(SystemDef().DataDir, true, true);
        if (d.IBDatabaseDEF.Connected())
            d.DeleteLogonInfo();
    } catch (const std::exception& e) {
        LogFailure(e, QStringLiteral("DisplayLoss.closeDatabases"));
    }
    d.IBDatabaseDAT.Close();
    d.IBFileMan.Close();
    d.IBDatabaseDEF.Close();
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previous)
        g_previous(type, context, text);
    if (g_closing || type != QtWarningMsg || !text.startsWith(QLatin1String("The X11 connection broke")))
        return;
    g_closing = true;
    closeDatabases();
    if (g_answer)
        g_answer();
    ::_exit(1);
}

// A write to a display that is gone fails (EPIPE) instead of ending the process by SIGPIPE
// before the window system can warn. A handler, not SIG_IGN: an ignored signal would stay
// ignored in the tools the program starts, a handler goes back to the default at their exec.
void onBrokenPipe(int) {}

} // namespace

DisplayLossAnswer::DisplayLossAnswer(std::function<void()> answer)
{
    g_answer = std::move(answer);
}

DisplayLossAnswer::~DisplayLossAnswer()
{
    g_answer = nullptr;
}

void InstallDisplayLossClose()
{
    if (g_previous)
        return;
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
    g_previous = qInstallMessageHandler(onMessage);
}
