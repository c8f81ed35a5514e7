#pragma once
// A key's release acts only in the window that saw its press. Windows of the suite act on a
// key when it is released, while a box closes on the press (its Cancel button takes Escape as
// it goes down): without this rule the release of that Escape lands on the window beneath
// the box and closes it too. A release whose press reached another window, or no window of
// the program, is dropped. The rule holds for every window of the program once one window
// that acts on releases has asked for it. Carries: KeepReleasesWithTheirPresses.

void KeepReleasesWithTheirPresses();
