#pragma once
// How the main thread waits for the log-on's database attach (FbDatabase::WaitedAttaches): the attach
// runs on a thread of its own while the main thread handles its events, so that a window
// takes Cancel and the loop takes a request to end while another program's lock or a server
// that never answers holds the attach. The wait is left when the window that was modal at
// its start goes (Cancel, Esc, a request to end dismissing it) or `ending` turns true, and
// given up once boundMs have passed; the attach left behind detaches itself when it ends.
// The wait sleeps until one of these happens: the attaching thread wakes it as it ends, and
// whoever turns `ending` true calls WakeAttachWait.
// Carries: InstallAttachWait, RemoveAttachWait, WakeAttachWait.

#include <functional>

// How long the log-on's attach may take (another program's lock, a server that does not
// answer) before it is given up.
inline constexpr int kLogOnAttachBoundMs = 30000;

void InstallAttachWait(int boundMs, std::function<bool()> ending);
void RemoveAttachWait();
// Has the wait under way, if any, look again at `ending`.
void WakeAttachWait();
