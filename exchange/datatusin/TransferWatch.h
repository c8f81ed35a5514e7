#pragma once
// Ties a relay transfer to the step window while the transfer runs: the window's cancel
// stops the FTP client at once, and the client's bytes and mean rate show on the window
// four times a second, so that the operator can judge a slow line and cancel it.

#include <QPointer>
#include <QTimer>

#include "exchange/datatusin/StepWindowCancel.h"

class TFtpClient;
class TfmWaitMess;

class TransferWatch
{
public:
    // steps may be null: then nothing is shown and nothing cancels.
    TransferWatch(TfmWaitMess* steps, TFtpClient& ftp);
    ~TransferWatch();
    TransferWatch(const TransferWatch&) = delete;
    TransferWatch& operator=(const TransferWatch&) = delete;

private:
    QPointer<TfmWaitMess> m_steps;
    StepWindowCancel m_cancel;
    QTimer m_timer;
};
