#include "exchange/datatusin/TransferWatch.h"

#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/relay/TFtpClient.h"

namespace {
// An upload's bytes are counted as they go to the line, which may carry them to a slow server
// for long after: it is still sending until the server's answer. A download has all it will
// get once the server has closed its data connection.
QString stage(const TFtpClient& ftp)
{
    if (ftp.Uploading())
        return ftp.Expected() >= 0 && ftp.Moved() >= ftp.Expected() ? QStringLiteral("送信中") : QString();
    return ftp.AwaitingReply() ? QStringLiteral("サーバーの応答待ち") : QString();
}
} // namespace

TransferWatch::TransferWatch(TfmWaitMess* steps, TFtpClient& ftp)
    : m_steps(steps)
    , m_cancel(steps, [&ftp] { ftp.Cancel(); })
{
    if (!steps)
        return;
    steps->StartProgress();
    m_timer.setInterval(250);
    QObject::connect(&m_timer, &QTimer::timeout, steps, [this, &ftp] {
        if (m_steps)
            m_steps->ShowProgress(ftp.Moved(), ftp.Expected(), stage(ftp));
    });
    m_timer.start();
}

TransferWatch::~TransferWatch()
{
    if (m_steps)
        m_steps->ClearProgress();
}
