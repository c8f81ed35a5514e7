/*
 * Connects a cancel callback to the step window until destruction.
 */
#include "exchange/datatusin/StepWindowCancel.h"

#include "exchange/datatusin/TfmWaitMess.h"

StepWindowCancel::StepWindowCancel(TfmWaitMess* steps, std::function<void()> cancel)
{
    if (!steps)
        return;
    // Must come before the connect, which moves the callback away.
    if (steps->Cancelled())
        cancel();
    m_link = QObject::connect(steps, &TfmWaitMess::CancelRequested, std::move(cancel));
}

StepWindowCancel::~StepWindowCancel()
{
    QObject::disconnect(m_link);
}
