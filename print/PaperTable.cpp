/*
 * Answers from constant tables, by linear search, how large a paper code is and how a job for one
 * paper scales onto another.
 */
#include "print/PaperTable.h"

namespace {

struct Paper
{
    int code;
    int width;
    int height;
};

const Paper kPapers[] = {
    {8, 297, 420},  {9, 210, 297},  {11, 148, 210}, {12, 250, 354}, {13, 182, 257}, {16, 254, 356},
    {17, 280, 432}, {44, 229, 280}, {45, 254, 280}, {46, 381, 280}, {90, 305, 280},
};

enum : int { A3 = 8, A4 = 9, A5 = 11, B4 = 12, B5 = 13 };

struct Pair
{
    int job;
    int printer;
    int vertical;
    int horizontal;
};

// Direction matters: A4 on B4 enlarges by 1192 and 1190, B4 on A4 reduces by 839 and 840. A paper
// paired with itself has no row.
const Pair kPairs[] = {
    {A3, A4, 707, 707},   {A3, B4, 843, 842},   {A4, A5, 707, 705},   {A4, B5, 865, 867},
    {B4, B5, 726, 728},   {B4, A4, 839, 840},   {B5, A4, 1156, 1154}, {A4, B4, 1192, 1190},
    {A4, A3, 1414, 1414}, {B4, A3, 1186, 1188},
};

} // namespace

PaperSizeMm GetPaperSizeMM(int paperCode, QSize printableMm)
{
    for (const Paper& p : kPapers) {
        if (p.code == paperCode)
            return {p.width, p.height, true};
    }
    return {printableMm.width(), printableMm.height() + 20, false};
}

bool PaperPairRatios(int jobPaper, int printerPaper, int& vertical, int& horizontal)
{
    for (const Pair& p : kPairs) {
        if (p.job == jobPaper && p.printer == printerPaper) {
            vertical = p.vertical;
            horizontal = p.horizontal;
            return true;
        }
    }
    // Both outputs are left untouched here, so a caller must test the result before using them.
    return false;
}
