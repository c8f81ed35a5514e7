#pragma once
// Money columns count ten-thousandths of a yen.

#include <QtGlobal>

constexpr qint64 yen(qint64 y) { return y * 10000; }
