#pragma once
// Small Windows metafiles for the tests, written record by record: on a drawing of
// 1000 x 500 units, a blue square with a black frame at (50, 50)-(450, 450), a black
// line from (550, 50) to (950, 450) and the bold text "XYZ" 120 units high with its
// baseline at about (550, 420).

#include <QByteArray>

QByteArray TestWmf();
QByteArray TestEmf();
