#pragma once
// The pause of the transfer routines after each step-window change and each
// archiver or cipher call: 0.48 s (0.05/9000 of a day) by the clock, during
// which no window message is handled. Tests set it to 0.

#include <chrono>

void TransferPause();
void SetTransferPause(std::chrono::milliseconds pause);
