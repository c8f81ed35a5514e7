#pragma once
// The operator's road through the program, as driver steps: log on, open the data
// selection, choose a data set, name the intermediate file (without a caller) and
// press Finish. Pictures of every window go to the shots folder when one is given.

#include <QString>

#include <functional>

class QWidget;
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
    std::function<void()> beforeChoice; // done in the data-selection list before the row is chosen
    // Where the road ends instead, with what is done there: "logon" (the log-on box),
    // "page1", "page2", "selection" (the data-selection list), "page4" or "page5".
    QString stopAt;
    std::function<void()> atStop;
};

// Up to the summary page (and Finish when asked).
void AddExportSteps(UiDriver& driver, const ExportScriptOptions& options);
// Presses OK on the message box the program shows at the end (real boxes only).
void AddAcknowledgeStep(UiDriver& driver, const QString& shotsFolder, const QString& shotName);

// Pieces of the road for tests that leave it: the main form idle on a page ("page2"), a
// control of the main form, and the data-selection list on top and loaded.
bool OnWizardPage(const char* pageName);
QWidget* FormChild(const char* name);
bool DataSelectionReady();
// Chooses a row of the data-selection list on top (F12).
void ChooseDataSetRow(int row);
