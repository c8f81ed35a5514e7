#pragma once
// The main wizard form of the linkage-data program: the command-line protocol with a
// calling program, the start-up check, log-on on first showing, the pages of the export
// kind "HJ_G" (introduction, data, file, summary), the export run and the close sequence.
// Documented routines: FormCreate (the constructor), the start-up check (StartupCheck),
// FormShow, btnDataSentakuClick, CheckPage2, MakeSummaryText, MakeIntermediateFile,
// FormCloseQuery (CloseSequence), FormDestroy (the destructor).

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

#include "app/CallerArgs.h"

class CallerLink;
class DataConnection;
class DisplayLossAnswer;
class EndWatchdog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TerminationSignals;
class THojinZeiGenkaDataExport;
class TxAnimeProgressDialog;
class TxWizard;

// A halt while the form is created: the text has been shown, the program ends.
class EProgramHalt : public std::runtime_error
{
public:
    EProgramHalt() : std::runtime_error("halt") {}
};

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // args: the command line after the program name; programFile: the program whose
    // folder holds "AppInfo.ini". Raises EProgramHalt after showing the reason when the
    // program cannot go on (a caller is told result 2).
    TForm1(const QStringList& args, const QString& programFile, QWidget* parent = nullptr);
    // FormDestroy: re-enables the caller and posts it the result.
    ~TForm1() override;

    // Fills the environment, creates the data module. False after showing the reason.
    bool StartupCheck();
    // Closes the data set, removes the log-on record, closes the system database and
    // writes "Velkarn.ini". Runs once, when the form closes or the main loop ends; a
    // failure of one step is logged and the others still run: it never throws.
    void CloseSequence();

    // A calling window was named: it is disabled now and told the result at the end.
    bool HasCaller() const { return m_args.Window != 0; }
    TxWizard* Wizard() const { return Wizard1; }

    // Result codes of MakeIntermediateFile.
    enum { mifCreated = 1, mifInformation = 3, mifFailed = 4 };

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Busy;

    void buildForm();
    void buildLaterPage(QWidget* page);
    void buildPage2();
    void buildPage4();
    void buildPage5();
    void connectCaller();
    void loadAppInfo(const QString& programFile);
    void setPageTexts();
    void FormShow();
    void btnCancelClick();
    void btnDataSentakuClick();
    void BitBtn4aClick();
    void Wizard1NextClicking(bool finalState, bool& allowChange);
    void Wizard1NextClick(bool finalState);
    void Wizard1PageChanged();
    bool CheckPage2();
    bool CheckPage4();
    void MakeSummaryText();
    int MakeIntermediateFile();
    void endBusy();
    void boundCloseCalls();
    void terminationRequested();
    void endWhenIdle();
    void releaseCaller(int resultCode);
    // The result a request to end gives: 1 once started, unless Finish has fixed its own.
    int endRequestResult() const;
    [[noreturn]] void halt(const QString& message);

    TCallerArgs m_args;
    CallerLink* m_caller = nullptr;

    // 2 until the form closes: then 1, unless Finish has set 0 or 2 (m_resultFixed).
    int m_resultCode = 2;
    bool m_resultFixed = false;
    bool m_loggedOn = false;
    bool m_shownOnce = false;
    bool m_started = false; // the start-up check succeeded
    bool m_closed = false;
    // Operations that run with modal dialogs or the export: a close waits for their end.
    int m_busy = 0;
    bool m_closePending = false;
    // A termination signal or the caller's close: dialogs are dismissed, then the form closes.
    bool m_ending = false;
    QString m_documentsFolder;
    QString m_startupFailure;
    std::unique_ptr<THojinZeiGenkaDataExport> m_export;
    std::unique_ptr<DataConnection> m_data;
    TerminationSignals* m_signals = nullptr;
    // Goes with the form, also when its creation fails.
    std::unique_ptr<DisplayLossAnswer> m_displayLossAnswer;
    std::unique_ptr<EndWatchdog> m_endWatchdog;

    // Components.
    TxWizard* Wizard1 = nullptr;
    QWidget* page1 = nullptr;
    QWidget* page2 = nullptr;
    QWidget* page4 = nullptr;
    QWidget* page5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* Memo1a = nullptr;
    QLabel* Memo1b = nullptr;
    QLabel* Label2a = nullptr;
    QTableWidget* listDataInfo = nullptr;
    QPushButton* btnDataSentaku = nullptr;
    QLabel* Label4a = nullptr;
    QLineEdit* Edit4a = nullptr;
    QPushButton* BitBtn4a = nullptr;
    QLabel* Memo5a = nullptr;
    QPlainTextEdit* Memo5b = nullptr;
    TxAnimeProgressDialog* xAnimeProgressDialog1 = nullptr;
};
