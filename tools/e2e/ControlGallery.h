#pragma once
// Pictures of the suite's controls and small dialogs that no window of the export
// road shows: each is set up with sample values, shown and saved into the demo's
// screenshot folder, so that their look (and any clipped text) can be checked.

#include <QString>

// Saves the pictures as <folder>/controls-*.png; the number saved.
int SaveControlShots(const QString& folder);
