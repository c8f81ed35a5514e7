#include "app/DisplayLoss.h"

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
    ::_exit(1);
}

} // namespace

void InstallDisplayLossClose()
{
    if (!g_previous)
        g_previous = qInstallMessageHandler(onMessage);
}
