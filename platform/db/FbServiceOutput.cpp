#include "platform/db/FbServiceOutput.h"

#include <thread>

#include <ibase.h>

#include "platform/db/FbApi.h"
#include "platform/db/FbError.h"

FbServiceOutput::FbServiceOutput(Query query, std::chrono::milliseconds bound)
    : m_query(std::move(query))
    , m_bound(bound)
{
}

unsigned FbServiceOutput::ReplyNumber(const unsigned char* p, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void FbServiceOutput::Read(const LineSink& sink)
{
    m_due = std::chrono::steady_clock::now() + m_bound;
    for (;;) {
        const std::vector<unsigned char> reply = m_query(isc_info_svc_line);
        if (reply.size() < 3 || reply[0] != isc_info_svc_line)
            break;
        const unsigned len = ReplyNumber(&reply[1], 2);
        if (len == 0) {
            // An empty line ends the output only when the service has finished: a busy
            // engine may answer a wait with no line yet, flagged "not ready" or "timed out".
            if (reply.size() > 3 && (reply[3] == isc_info_data_not_ready || reply[3] == isc_info_svc_timeout)) {
                stallIfDue();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            break;
        }
        m_due = std::chrono::steady_clock::now() + m_bound;
        if (sink)
            sink(FbApi::DecodeMessage(QByteArray(reinterpret_cast<const char*>(&reply[3]),
                                                 static_cast<int>(qMin<size_t>(len, reply.size() - 3)))));
    }
    waitForTheEnd();
}

// The output ends before the action does: the engine's service thread still detaches from the
// database and, as its last user, writes and closes the file. Whoever goes on with the file
// (copies, compares or replaces it) must find the engine done with it.
void FbServiceOutput::waitForTheEnd()
{
    for (;;) {
        const std::vector<unsigned char> reply = m_query(isc_info_svc_running);
        if (reply.size() < 5 || reply[0] != isc_info_svc_running || ReplyNumber(&reply[1], 4) == 0)
            return;
        stallIfDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FbServiceOutput::stallIfDue() const
{
    if (std::chrono::steady_clock::now() < m_due)
        return;
    throw SilenceError(m_bound);
}

namespace {

// The silence error's text up to its number of seconds: it carries no engine code of its own.
QString silencePrefix()
{
    return QStringLiteral("データベースサービスが");
}

} // namespace

FbError FbServiceOutput::SilenceError(std::chrono::milliseconds bound)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    return FbError(silencePrefix()
                       + QStringLiteral("%1秒以上応答しないため、処理を中止しました。"
                                        "データベースサーバーの状態を確認してください。")
                             .arg(seconds),
                   0, 0);
}

bool FbServiceOutput::IsSilence(const FbError& e)
{
    return e.IscErrorCode() == 0 && e.Message().startsWith(silencePrefix());
}
