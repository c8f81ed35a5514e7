#include "app/AttachWait.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/db/FbDatabase.h"

namespace {

// How often the waiting main thread looks whether the attach is over.
constexpr int kPollMs = 20;

FbDatabase::WaitEnd await(int boundMs, const std::function<bool()>& ending, const std::function<bool()>& over)
{
    // A box the operator closes ends the wait; one already closing when the attach began (a
    // choice that attaches as its dialog goes) is no such sign.
    const QPointer<QWidget> modal = QApplication::activeModalWidget();
    const bool hadModal = !modal.isNull() && modal->isVisible();
    // An end already under way (the close's own attach) is no reason to leave.
    const bool endingAtStart = ending();
    const QDeadlineTimer deadline(boundMs);
    FbDatabase::WaitEnd end = FbDatabase::wgOver;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (over())
            end = FbDatabase::wgOver;
        else if ((hadModal && (modal.isNull() || !modal->isVisible())) || (!endingAtStart && ending()))
            end = FbDatabase::wgLeft;
        else if (deadline.hasExpired())
            end = FbDatabase::wgOverdue;
        else
            return;
        loop.quit();
    });
    poll.start(kPollMs);
    loop.exec();
    return end;
}

} // namespace

void InstallAttachWait(int boundMs, std::function<bool()> ending)
{
    FbDatabase::SetAttachWait([boundMs, ending = std::move(ending)](const std::function<bool()>& over) {
        return await(boundMs, ending, over);
    });
}

void RemoveAttachWait()
{
    FbDatabase::SetAttachWait({});
}
