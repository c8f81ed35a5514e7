#include "app/AttachWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/HideWake.h"
#include "platform/db/FbDatabase.h"
#include "ui/dialogs/WaitModality.h"

namespace {

// The loop of the wait under way, if any: a request to end wakes it to look.
QPointer<QEventLoop> g_waiting;

FbDatabase::WaitEnd await(int boundMs, const std::function<bool()>& ending, FbDatabase::AttachWatch& attach)
{
    // A box the operator closes ends the wait; one already closing when the attach began (a
    // choice that attaches as its dialog goes) is no such sign.
    const QPointer<QWidget> modal = QApplication::activeModalWidget();
    const bool hadModal = !modal.isNull() && modal->isVisible();
    // An end already under way (the close's own attach) is no reason to leave.
    const bool endingAtStart = ending();
    // Modal from its start: only that box takes a press meanwhile, and only a way out.
    const WaitModality modality(hadModal ? modal.data() : nullptr, WaitWindowRole::WaitsForItsWork);
    QEventLoop loop;
    // Every source of an end quits the loop; what ended it is looked at below.
    attach.SetWake([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    const HideWake boxGone(hadModal ? modal.data() : nullptr, loop);
    bool overdue = false;
    QTimer::singleShot(boundMs, &loop, [&loop, &overdue] {
        overdue = true;
        loop.quit();
    });
    const QPointer<QEventLoop> outer = g_waiting;
    g_waiting = &loop;
    FbDatabase::WaitEnd end = FbDatabase::wgOver;
    for (;;) {
        if (attach.Over()) {
            end = FbDatabase::wgOver;
            break;
        }
        if ((hadModal && (modal.isNull() || !modal->isVisible())) || (!endingAtStart && ending())) {
            end = FbDatabase::wgLeft;
            break;
        }
        if (overdue) {
            end = FbDatabase::wgOverdue;
            break;
        }
        loop.exec();
    }
    g_waiting = outer;
    attach.SetWake({});
    return end;
}

} // namespace

void InstallAttachWait(int boundMs, std::function<bool()> ending)
{
    FbDatabase::SetAttachWait([boundMs, ending = std::move(ending)](FbDatabase::AttachWatch& attach) {
        return await(boundMs, ending, attach);
    });
}

void RemoveAttachWait()
{
    FbDatabase::SetAttachWait({});
}

void WakeAttachWait()
{
    if (g_waiting)
        g_waiting->quit();
}
