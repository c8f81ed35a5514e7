#pragma once
// Ties the step window's cancel to a running request while the object lives: Esc or
// キャンセル calls `cancel` (which may be called from the window's thread only as a request to
// stop: the request itself ends on its own thread). A cancel already asked calls it at once.

#include <QMetaObject>

#include <functional>

class TfmWaitMess;

class StepWindowCancel
{
public:
    // steps may be null: then nothing cancels.
    StepWindowCancel(TfmWaitMess* steps, std::function<void()> cancel);
    ~StepWindowCancel();
    StepWindowCancel(const StepWindowCancel&) = delete;
    StepWindowCancel& operator=(const StepWindowCancel&) = delete;

private:
    QMetaObject::Connection m_link;
};
