#pragma once
// The papers the engine knows by code (Windows paper codes, sizes in mm) and the
// fixed size ratios for printing one of them on another.
// Carries: GetPaperSizeMM, PaperPairRatios.

#include <QSize>

struct PaperSizeMm
{
    int Width = 0;
    int Height = 0;
    bool InTable = false;
};

// The table's size; any other code gives the printable width and the printable
// height plus 20 (mm), not in the table.
PaperSizeMm GetPaperSizeMM(int paperCode, QSize printableMm);
// The vertical and horizontal ratios (thousandths) of a job paper printed on
// another paper; false when the pair has none.
bool PaperPairRatios(int jobPaper, int printerPaper, int& vertical, int& horizontal);
