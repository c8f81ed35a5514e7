#pragma once
// The module forms of data exchange, registered with the form registry.
// Carries: RegisterExchangeModules.

// Registers "QmDataTusin" and "WebMenuL". The application calls it at start-up: a static
// library drops an object that would register itself, because nothing refers to it.
void RegisterExchangeModules();
