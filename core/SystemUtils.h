#pragma once
// Host facts and small window-side helpers.
// Carries: fnGetComputerName, fnGetUserName, HostIsThisComputer, fnGetWindowsVersion, fnForceForegroundWindow,
// fnClearInputMessages, SetBit, GetBit, fnScaleByDpi, fnAdjustFrameSize, fnWait, fnRunWhileWaiting,
// fnWaitForProcess.

#include <QString>

#include <cstdint>
#include <functional>

class QObject;
class QProcess;
class QWindow;

// The computer's name, or "PCNAME-ERROR" when it cannot be read.
QString fnGetComputerName();
// The log-on user name; empty on failure.
QString fnGetUserName();
// Whether a server name names this computer: a loopback name or address ("localhost",
// 127.x.x.x, "::1"), or this computer's own name or canonical name; a port after "/" is
// no part of the name.
bool HostIsThisComputer(const QString& host);

// The major version of the operating system.
int fnGetWindowsVersion();

// Brings the window to the front and makes it the active one. (The window system here
// has no input queues of other threads to attach to.)
void fnForceForegroundWindow(QWindow* window);
// Discards the mouse and key events still waiting for the object in the event queue.
void fnClearInputMessages(QObject* receiver);

// n from 1 to 24: bit n - 1.
void SetBit(int32_t& flags, int n);
bool GetBit(int32_t flags, int n);

// value * (current / base), halves to the even neighbour; unchanged when equal. A base of 0
// stands for the screen's dots per inch.
int fnScaleByDpi(int value, int currentDpi, int baseDpi);
// With f = FRAMEHEIGHT: unchanged when 2f < 9; mode 0 subtracts 2f - 8, mode 1 twice that.
int fnAdjustFrameSize(int size, int mode);
// Waits while the application processes its events; true. A timer ends the wait.
bool fnWait(int milliseconds);
// Runs `work` (which throws nothing) on a worker thread while the calling thread processes
// its events, and returns as soon as the worker has ended: its last act wakes the wait.
void fnRunWhileWaiting(const std::function<void()>& work);
// Waits while the application processes its events until the started process has ended:
// its end wakes the wait.
void fnWaitForProcess(QProcess& process);
