#pragma once
// The operator's road through the program, as driver steps: log on, open the data
// selection, choose a data set, name the intermediate file (without a caller) and
// press Finish. Pictures of every window go to the shots folder when one is given.

#include <QString>

class UiDriver;

struct ExportScriptOptions
{
    QString opCode = QStringLiteral("10");
    QString password = QStringLiteral("pass");
    int dataRow = 0;          // row of the data-selection list to choose
    QString exportFile;       // typed on the file page (empty: the page is not expected)
    QString shotsFolder;      // where pictures go; empty: none
    bool pressFinish = true;  // false: stop on the summary page
    bool chooseAgainAndCancel = false; // open the data selection a second time and cancel it
};

// Up to the summary page (and Finish when asked).
void AddExportSteps(UiDriver& driver, const ExportScriptOptions& options);
// Presses OK on the message box the program shows at the end (real boxes only).
void AddAcknowledgeStep(UiDriver& driver, const QString& shotsFolder, const QString& shotName);
