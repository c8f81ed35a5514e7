#pragma once
// The module forms of the data-set selection, registered with the form registry.
// Carries: RegisterSelectionModules.

// Registers "QmDataSenkaku". The application calls it at start-up: a static library drops
// an object that would register itself, because nothing refers to it.
void RegisterSelectionModules();
