/*
 * Sends message boxes through RouteMessage, which hands them to the installed hook or, with none,
 * logs the text and picks an answer itself. ShowMessageBox and AskMessageBox build the message,
 * and the latter turns the numeric result back into a TMsgResult. While a message is being
 * answered, the registered BoxStepAside objects are stepped aside.
 */
#include "core/MessageHook.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>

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

// The ones alive, oldest first; the main thread's, as the boxes are.
std::vector<BoxStepAside*> g_stepAside;

// Steps every live one aside for the box's life, the newest first, and back in turn.
class SteppedAside
{
public:
    SteppedAside() : m_those(g_stepAside)
    {
        std::for_each(m_those.rbegin(), m_those.rend(), [](BoxStepAside* s) { s->Aside(); });
    }
    ~SteppedAside()
    {
        // An entry can be destroyed while the box is up, or by another's Back, so each copied
        // pointer is looked up in the live list before use.
        for (BoxStepAside* s : m_those)
            if (std::find(g_stepAside.begin(), g_stepAside.end(), s) != g_stepAside.end()) // not gone meanwhile
                s->Back();
    }
    SteppedAside(const SteppedAside&) = delete;
    SteppedAside& operator=(const SteppedAside&) = delete;

private:
    const std::vector<BoxStepAside*> m_those;
};

} // namespace

BoxStepAside::BoxStepAside(std::function<void()> aside, std::function<void()> back)
    : m_aside(std::move(aside)), m_back(std::move(back))
{
    g_stepAside.push_back(this);
}

BoxStepAside::~BoxStepAside()
{
    g_stepAside.erase(std::remove(g_stepAside.begin(), g_stepAside.end(), this), g_stepAside.end());
}

int RouteMessage(const TMessage& message)
{
    // Lives until the answer is returned, so Back runs only after the hook has finished.
    const SteppedAside aside;
    if (MessageHook)
        return MessageHook(message);
    qWarning("%s", qUtf8Printable(message.text));
    return DefaultAnswer(message);
}

int DefaultAnswer(const TMessage& message)
{
    if (message.defaultResult != 0)
        return message.defaultResult;
    // Without a default the first button answers: YesNo gives mrYes, OKCancel gives mrOk.
    return message.results.empty() ? mrOk : message.results.front();
}

void ShowMessageBox(const QString& text, TMsgDlgType type)
{
    RouteMessage({type, text, resultsOf(TMsgButtons::OK), nullptr});
}

TMsgResult AskMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons, int defaultResult)
{
    switch (RouteMessage({type, text, resultsOf(buttons), nullptr, defaultResult})) {
    case mrYes: return TMsgResult::Yes;
    case mrNo: return TMsgResult::No;
    case mrOk: return TMsgResult::OK;
    // A result that is none of the three counts as the declining answer.
    default: return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Cancel;
    }
}

void fnShowSplitMessage(const QString& text, TMsgDlgType type)
{
    constexpr qsizetype maxLines = 51;
    // Commas become line breaks, and parts beyond the 51st are dropped.
    ShowMessageBox(text.split(u',').mid(0, maxLines).join(u'\r'), type);
}

void RequestTerminate()
{
    if (TerminateHook)
        TerminateHook();
}
