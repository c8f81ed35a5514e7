#pragma once
// Reading what a database service reports, to the end of the service itself, within one bound:
// each line of output goes to a sink, then the service is asked until it says it has ended. An
// engine that gives neither a line nor its end for as long as the bound (answers flagged "not
// ready" or "timed out", or a service that never says it has ended) stops the read with an
// error, so no caller goes on to copy or replace a file the engine may still hold. Each line
// moves the bound on: a long backup that keeps reporting is no stall.
// Carries: FbServiceOutput::Read.

#include <QString>

#include "platform/db/FbError.h"

#include <chrono>
#include <functional>
#include <vector>

class FbServiceOutput
{
public:
    // The engine's answer to one query item (isc_info_svc_line, isc_info_svc_running).
    using Query = std::function<std::vector<unsigned char>(unsigned char item)>;
    using LineSink = std::function<void(const QString&)>;

    FbServiceOutput(Query query, std::chrono::milliseconds bound);

    // Throws FbError when the bound passes; errors of the service itself come from the query.
    void Read(const LineSink& sink);

    // The error of a service silent for as long as the bound.
    static FbError SilenceError(std::chrono::milliseconds bound);
    // Whether the error is that of a silent service: its server stopped answering.
    static bool IsSilence(const FbError& e);

    // A number in the engine's answers: little-endian, of the given bytes.
    static unsigned ReplyNumber(const unsigned char* p, int bytes);

private:
    void waitForTheEnd();
    void stallIfDue() const;

    Query m_query;
    std::chrono::milliseconds m_bound;
    std::chrono::steady_clock::time_point m_due;
};
