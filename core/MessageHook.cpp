#include "core/MessageHook.h"

#include <QStringList>
#include <QtGlobal>

MessageHookFn MessageHook;
TerminateFn TerminateHook;

namespace {

std::vector<int> resultsOf(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::OKCancel: return {mrOk, mrCancel};
    case TMsgButtons::YesNo: return {mrYes, mrNo};
    case TMsgButtons::OK: break;
    }
    return {mrOk};
}

} // namespace

int RouteMessage(const TMessage& message)
{
    if (MessageHook)
        return MessageHook(message);
    qWarning("%s", qUtf8Printable(message.text));
    return message.results.empty() ? mrOk : message.results.front();
}

void ShowMessageBox(const QString& text, TMsgDlgType type)
{
    RouteMessage({type, text, resultsOf(TMsgButtons::OK), nullptr});
}

TMsgResult AskMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons)
{
    switch (RouteMessage({type, text, resultsOf(buttons), nullptr})) {
    case mrYes: return TMsgResult::Yes;
    case mrNo: return TMsgResult::No;
    case mrOk: return TMsgResult::OK;
    default: return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Cancel;
    }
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
