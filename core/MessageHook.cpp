#include "core/MessageHook.h"

#include <QtGlobal>

ShowMessageFn MessageHook;
TerminateFn TerminateHook;

void ShowMessageBox(const QString& text, TMsgDlgType type)
{
    if (MessageHook) {
        MessageHook(text, type);
        return;
    }
    qWarning("%s", qUtf8Printable(text));
}

void RequestTerminate()
{
    if (TerminateHook)
        TerminateHook();
}
