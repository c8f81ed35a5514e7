#pragma once
// The events by which an edit gets pasted text or opens its edit menu: the paste
// keys, the context menu, and right or middle button presses (the middle button
// pastes the selection on X11). Edits that refuse paste drop them.

class QEvent;

bool IsPasteEvent(const QEvent* event);
