#pragma once
// The process-wide state of core put back as a fresh process has it before start-up:
// an empty environment record, the built-in application information and the globals
// taken from it, connection and run modes 0, no lost connection and no procedure hooks.
// The message route is left alone: whoever set it (the application, a test's recorder)
// clears it.

void ResetProcessState();
