#pragma once
// The current printer's device settings as the engine reads and writes them: paper
// codes and user sizes, the settings of a job's record. Every method logs its
// failure as "Vdb." and its name instead of raising.

#include <QString>

struct TPPgvDEF;

class TVDBPrint
{
public:
    // The paper with that exact name; else, with a length and width of 1 or more,
    // the first paper whose length and width both lie within 1 mm of them; else def.
    int GetPaperNumber(const QString& name, int length, int def, int width);
    int GetPaper();
    void SetPaper(int code);
    void SetTTOption(int value);
    void SetUserPaperSize(int length, int width);
    void ResetUserPaperSize();
    // Device name, paper, orientation, copies and the other device settings into the record.
    void GetDevMode(TPPgvDEF& def);
    // Scale, copies, collation, and colour mode, duplex and quality when not 0.
    void SetDevMode(const TPPgvDEF& def);
};
