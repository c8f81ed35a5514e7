/*
 * Blocks the calling thread for a shared length that SetTransferPause replaces; zero or less skips
 * the sleep.
 */
#include "exchange/datatusin/TransferPause.h"

#include <thread>

namespace {
std::chrono::milliseconds& pauseLength()
{
    static std::chrono::milliseconds length{480};
    return length;
}
} // namespace

void TransferPause()
{
    if (pauseLength().count() > 0)
        std::this_thread::sleep_for(pauseLength());
}

void SetTransferPause(std::chrono::milliseconds pause)
{
    pauseLength() = pause;
}
