// A service's output read from a scripted engine: lines reach the sink, and an engine that
// stalls (answers "not ready" or "timed out" for ever, or never says the service has ended)
// stops the read with an error within the bound instead of holding it or letting it go on.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <ibase.h>

#include "platform/db/FbError.h"
#include "platform/db/FbServiceOutput.h"

namespace {

using Reply = std::vector<unsigned char>;

Reply line(const char* text)
{
    const QByteArray bytes(text);
    Reply r(size_t(bytes.size()) + 4, isc_info_end);
    r[0] = isc_info_svc_line;
    r[1] = static_cast<unsigned char>(bytes.size());
    r[2] = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        r[size_t(i) + 3] = static_cast<unsigned char>(bytes[i]);
    return r;
}

const Reply kEndOfOutput{isc_info_svc_line, 0, 0, isc_info_end};
const Reply kNotReady{isc_info_svc_line, 0, 0, isc_info_data_not_ready, isc_info_end};
const Reply kTimedOut{isc_info_svc_line, 0, 0, isc_info_svc_timeout, isc_info_end};
const Reply kRunning{isc_info_svc_running, 1, 0, 0, 0, isc_info_end};
const Reply kEnded{isc_info_svc_running, 0, 0, 0, 0, isc_info_end};

// An engine playing a script per query item; the last answer of a script repeats for ever.
struct ScriptedEngine
{
    std::vector<Reply> lines, running;
    size_t nextLine = 0, nextRunning = 0;

    Reply operator()(unsigned char item)
    {
        std::vector<Reply>& script = item == isc_info_svc_line ? lines : running;
        size_t& next = item == isc_info_svc_line ? nextLine : nextRunning;
        const Reply r = script[std::min(next, script.size() - 1)];
        ++next;
        return r;
    }
};

struct Case
{
    const char* name;
    std::vector<Reply> lines, running;
    bool stalls;
};

TEST(FbServiceOutput, ReadsToTheEndOrStopsAStallWithAnError)
{
    const Case cases[] = {
        {"lines, then the end", {line("gbak: one"), kNotReady, line("gbak: two"), kEndOfOutput}, {kRunning, kEnded}, false},
        {"no line ever ready", {line("gbak: one"), kNotReady}, {kEnded}, true},
        {"every wait timed out", {line("gbak: one"), kTimedOut}, {kEnded}, true},
        {"the output ends, the service never does", {line("gbak: one"), kEndOfOutput}, {kRunning}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedEngine engine{c.lines, c.running};
        QStringList got;
        FbServiceOutput output(std::ref(engine), std::chrono::milliseconds(200));
        if (c.stalls) {
            try {
                output.Read([&](const QString& l) { got << l; });
                ADD_FAILURE() << "a stalled service was read as ended";
            } catch (const FbError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("応答しない"))) << e.Message().toStdString();
            }
            EXPECT_EQ(got, QStringList{QStringLiteral("gbak: one")});
        } else {
            output.Read([&](const QString& l) { got << l; });
            EXPECT_EQ(got, (QStringList{QStringLiteral("gbak: one"), QStringLiteral("gbak: two")}));
            EXPECT_EQ(engine.nextRunning, 2u); // asked until it said it had ended
        }
    }
}

// A long service that keeps reporting is no stall: each line moves the bound on.
TEST(FbServiceOutput, ALongServiceThatKeepsReportingIsReadToItsEnd)
{
    ScriptedEngine engine;
    for (int i = 0; i < 12; ++i) {
        engine.lines.push_back(line("gbak: restoring"));
        engine.lines.insert(engine.lines.end(), 5, kNotReady); // about 50 ms of waiting each
    }
    engine.lines.push_back(kEndOfOutput);
    engine.running = {kEnded};
    int lines = 0;
    FbServiceOutput(std::ref(engine), std::chrono::milliseconds(300)).Read([&](const QString&) { ++lines; });
    EXPECT_EQ(lines, 12);
}

} // namespace
