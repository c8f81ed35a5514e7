#pragma once
// Compares two secrets without an early exit, so the time taken tells nothing of how
// much of them matched (only whether the lengths differ).
// Carries: SameSecret.

#include <QByteArray>

bool SameSecret(const QByteArray& a, const QByteArray& b);
