#pragma once
// The one route every message box of the process takes. A box is described as a
// TMessage and handed to MessageHook, which the application sets at start-up to its
// dialogs and tests set to a recorder that answers in place of the operator. Without a
// hook the text goes to the Qt log and the box answers its first button, so a message is
// never lost and nothing waits for an operator who is not there.
// Carries: ShowMessageBox, AskMessageBox, ShowInfo/ShowWarning/ShowError,
// fnShowSplitMessage, RequestTerminate, BoxStepAside.

#include <QString>

#include <functional>
#include <vector>

class QObject;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgButtons { OK, OKCancel, YesNo };
enum class TMsgResult { OK, Cancel, Yes, No };

// Modal results of the boxes' buttons.
enum : int { mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// One box on its way to the operator.
struct TMessage
{
    TMsgDlgType type = TMsgDlgType::mtInformation;
    QString text;              // the lines, "\r" between them
    std::vector<int> results;  // the modal result of each button, in order
    // The suite dialog, set up and ready, that shows this message; the application runs
    // it modally. Null for the plain message box, which the application draws.
    QObject* dialog = nullptr;
    // The result of the button that Return presses and that stands for the box when no one
    // answers it; 0 for the first button. A question whose "yes" loses work defaults to "no".
    int defaultResult = 0;
};

using MessageHookFn = std::function<int(const TMessage& message)>;
using TerminateFn = std::function<void()>;

// Shows the message and answers its modal result.
extern MessageHookFn MessageHook;
// Asks the application to terminate after the current event.
extern TerminateFn TerminateHook;

// While it lives, every box on the route has `aside` run before it shows and `back` after it
// is answered: a progress window steps out of the box's way, so that the box is never shown
// under it, and comes back for the work that goes on.
class BoxStepAside
{
public:
    BoxStepAside(std::function<void()> aside, std::function<void()> back);
    ~BoxStepAside();
    BoxStepAside(const BoxStepAside&) = delete;
    BoxStepAside& operator=(const BoxStepAside&) = delete;
    void Aside() const { m_aside(); }
    void Back() const { m_back(); }

private:
    std::function<void()> m_aside;
    std::function<void()> m_back;
};

// The route: the hook's answer, or without a hook the default button's result.
int RouteMessage(const TMessage& message);
// The result of the button a box nobody answers gives: its default, else its first.
int DefaultAnswer(const TMessage& message);

// A plain box with an OK button ("\r" in the text is a line break).
void ShowMessageBox(const QString& text, TMsgDlgType type);
// A plain box with a choice; answers the button pressed. defaultResult (mrNo, ...) names the
// button Return presses, 0 the first.
TMsgResult AskMessageBox(const QString& text, TMsgDlgType type, TMsgButtons buttons, int defaultResult = 0);
inline void ShowInfo(const QString& text) { ShowMessageBox(text, TMsgDlgType::mtInformation); }
inline void ShowWarning(const QString& text) { ShowMessageBox(text, TMsgDlgType::mtWarning); }
inline void ShowError(const QString& text) { ShowMessageBox(text, TMsgDlgType::mtError); }
// Shows the text with an OK button, each comma turned into a line break; only the first
// 51 lines are shown.
void fnShowSplitMessage(const QString& text, TMsgDlgType type);
void RequestTerminate();
