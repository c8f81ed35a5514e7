#include "core/MessageHook.h"

#include <QStringList>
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

void fnShowSplitMessage(const QString& text, TMsgDlgType type)
{
    constexpr qsizetype maxLines = 51;
    ShowMessageBox(text.split(u',').mid(0, maxLines).join(u'\r'), type);
}

void RequestTerminate()
{
    if (TerminateHook)
        TerminateHook();
}
