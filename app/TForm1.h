#pragma once
// The main wizard form of the linkage-data program: the command-line protocol with a
// calling program, the start-up check, log-on on first showing, the pages of the export
// kind "HJ_G" (introduction, data, file, summary), the export run and the close sequence.
// Documented routines: FormCreate (the constructor), the start-up check (StartupCheck),
// FormShow, btnDataSentakuClick, SelectAndConnectData, ReceiveShareData, SendShareData,
// CheckPage2, MakeSummaryText, MakeIntermediateFile, FormCloseQuery, FormDestroy.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

class CallerLink;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TDataInfomation;
class TDataSentakuListCtl;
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
    // args: the command line after the program name. Raises EProgramHalt after showing
    // the reason when the program cannot go on.
    explicit TForm1(const QStringList& args, QWidget* parent = nullptr);
    ~TForm1() override; // FormDestroy: writes "Velkarn.ini" and tells the caller the result

    // Fills the environment, creates the data module. False after showing the reason.
    bool StartupCheck();

    bool HasCaller() const { return m_callerWindow != 0; }
    TxWizard* Wizard() const { return Wizard1; }

    // Result codes of MakeIntermediateFile.
    enum { mifCreated = 1, mifInformation = 3, mifFailed = 4 };

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void parseCommandLine(const QStringList& args);
    void loadAppInfo();
    void setPageTexts();
    void prepareEnvironment();
    void FormShow();
    void btnCancelClick();
    void btnDataSentakuClick();
    void BitBtn4aClick();
    void Wizard1NextClicking(bool finalState, bool& allowChange);
    void Wizard1NextClick(bool finalState);
    void Wizard1PageChanged();
    bool SelectAndConnectData(int syoriType, bool ask);
    int ReceiveShareData(bool automate);
    int SendShareData();
    bool CheckPage2();
    bool CheckPage4();
    void MakeSummaryText();
    int MakeIntermediateFile();
    void disconnectData();
    void showProgress(const QString& caption, const QString& text);
    TDataSentakuListCtl& listCtl();
    [[noreturn]] void halt(const QString& message);

    // Command line.
    qint64 m_callerWindow = 0;
    int m_messageNo = 0;
    int m_functionId = 0;
    QString m_exportFileName;
    CallerLink* m_caller = nullptr;

    int m_resultCode = 2;
    bool m_dataConnected = false;
    bool m_loggedOn = false;
    bool m_shownOnce = false;
    QString m_documentsFolder;
    QString m_startupFailure;
    std::unique_ptr<THojinZeiGenkaDataExport> m_export;
    std::unique_ptr<TDataSentakuListCtl> m_listCtl;
    std::unique_ptr<TDataInfomation> m_dataInfo;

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
