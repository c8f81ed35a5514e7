#pragma once
// The engine's settings record: what a job hands to the preview and the printing
// run. One shared instance per process (PgvDef); a print may also run on a record
// of its own, whose settings the run copies into the shared one.

#include <QString>

#include "print/PgvVocabulary.h"
#include "print/TPAGEBANGO.h"

struct TPPgvDEF
{
    QString FormFile;
    QString DataFile;
    QString Title;
    QString DeviceName; // from the printer's device mode
    QString FormName;   // idem
    QString JobName;
    int PrinterIndex = -1;
    int PaperSize = 0;
    int OutputPaper = 0;
    int VRatio = 1000;
    int HRatio = 1000;
    QString PaperName = QStringLiteral("A4");
    int Orientation = 0;
    int TopMargin = 0;
    int LeftMargin = 0;
    int EvenLeftMargin = 0; // extra left margin of even pages
    int TopCorrect = 0;
    int LeftCorrect = 0;
    int FormTopMargin = 0;
    int FormLeftMargin = 0;
    int PaperSource = 7;
    PgvJobColors Colors; // shading, user and OCR colours
    bool FormPrint = true;
    bool PrinterDialog = true;
    int Zoom = 10;
    bool SizeChange = false;
    bool ImageOut = false;
    bool CurrentPageButton = true;
    bool PrevFormButton = false;
    bool NextFormButton = false;
    bool ModeSwitch = true;
    int PaperLength = 2970;
    int PaperWidth = 2100;
    int Scale = 100;
    int Copies = 1;
    int PrintQuality = -4;
    int ColorMode = 0;
    int Duplex = 1;
    int Collate = 0;
    int VerticalResolution = 0;
    bool Permit = true;
    bool GrayScale = false;
    int FieldMask = 0;
    TPAGEBANGO PageBango;
};

// The process's shared record.
TPPgvDEF& PgvDef();
inline bool IsSharedPgvDef(const TPPgvDEF& def)
{
    return &def == &PgvDef();
}
