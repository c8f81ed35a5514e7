#include "exchange/datatusin/TransferWatch.h"

#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/relay/TFtpClient.h"

TransferWatch::TransferWatch(TfmWaitMess* steps, TFtpClient& ftp)
    : m_steps(steps)
{
    if (!steps)
        return;
    m_cancel = QObject::connect(steps, &TfmWaitMess::CancelRequested, [&ftp] { ftp.Cancel(); });
    steps->StartProgress();
    m_timer.setInterval(250);
    QObject::connect(&m_timer, &QTimer::timeout, steps, [this, &ftp] {
        if (m_steps)
            m_steps->ShowProgress(ftp.Moved(), ftp.Expected());
    });
    m_timer.start();
}

TransferWatch::~TransferWatch()
{
    QObject::disconnect(m_cancel);
    if (m_steps)
        m_steps->ClearProgress();
}
