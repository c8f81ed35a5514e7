#pragma once
// Input the window system kept while the main thread was inside work that does not run the
// event loop (an attach waiting on another program's lock, the export): it would be delivered
// the moment the loop runs again, to a window that has become live by then, and act on a page
// the operator has never seen. Carries: DiscardQueuedInput.

class QWidget;

// Takes in what the window system holds for the program and drops the presses, clicks, keys
// (text from an input method too) and wheel turns among it that are meant for window (the one
// the work greyed); no timer and no socket (the caller's, the signal pipe) is served in it, and
// input for a window opened meanwhile is handled as usual.
void DiscardQueuedInput(QWidget* window);
