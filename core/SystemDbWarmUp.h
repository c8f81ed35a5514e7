#pragma once
// Starts the embedded database engine ahead of the log-on's own attach. A process's first
// attach pays for the engine's one-time start (its plugins, the search for the ICU
// libraries, the lock tables); the program runs it once the log-on window is on the
// screen, on the main thread, while the operator types. Not on a worker beside the
// painting: the ICU search unmaps the loader's cache some 470 times, and each unmap stops
// every other running thread of the process for a cross-processor flush, which slowed the
// painting of the windows by about as much as the attach took.
// It attaches the system database the stand-alone settings name and detaches again at
// once. Nothing is kept and nothing is shown: the log-on's own attach reports every failure.

// A server connection has no engine in this process to start: nothing is done then.
void WarmUpSystemDb();
