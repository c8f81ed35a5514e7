#pragma once
// The dialog "現金出納帳の取り込み": takes a received accounting database and merges it
// into the open data set (cash-book import) or prepares it and puts it in the place of the
// open data set's database file (data import). Every step reports to the processing log
// shown in the list; the result code comes from that log. The whole run reads and writes
// both databases in one transaction (ReceiveIBTransaction) committed in two phases.
// Carries: TCashBookLoaderBox (FormCreate, SetReceiveDatabase, SetAutoRun, SetTransaction,
// RunSilent, GetSyoriResult, AddSyoriLog, ResetSyoriLog, Timer1Timer, btnOkClick,
// btnCancelClick, btnOutputClick, ListView1SelectItem, FormDestroy, RunImport).
//
// The steps of the run report by filling CurrentInfo (Kind, Number, Message) and calling
// AddSyoriLog; between steps the run tests GetSyoriResult() < 0. Statements of a step are
// made on LocalTransaction() (the open data set) or ReceiveTransaction() (the received
// database); during a run both are the one receive transaction.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/TSWKREC.h"
#include "core/TSitenList.h"
#include "exchange/cashbook/TTalvineSyoriLog.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbTransaction.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QTextEdit;
class QTreeWidget;
class QWidget;
class TJisyoLoader;
class TSiwakeWrite;
class TxBusyIndicator;
class TxPlButton;

class TCashBookLoaderBox : public QDialog
{
    Q_OBJECT
public:
    explicit TCashBookLoaderBox(QWidget* parent = nullptr); // FormCreate
    ~TCashBookLoaderBox() override;                         // FormDestroy

    // Set by the caller before the run.
    quint8 TextKind = 0;   // wording: 0 the cash-book side ("顧問先"), 1 the sending office ("送信元")
    quint8 ImportKind = 1; // 1 cash-book import, 0 data import (the received data set replaces the open one)

    // Stores the path; when the file exists the receive connection is set to it with the
    // environment's database user and password.
    void SetReceiveDatabase(const QString& path);
    const QString& ReceivePath() const { return m_receivePath; }
    // Auto-run: OK hidden and disabled, Cancel disabled as "閉じる", the timer stopped.
    void SetAutoRun();
    // Puts the dialog's local statements and the journal writer on tr's view of the open
    // data set's database.
    void SetTransaction(FbTransaction& tr);
    // With TextKind 1 only: runs at once without showing the dialog; a failed run shows
    // the dialog modally before this returns.
    void RunSilent();
    // The result rule of the processing log; also kept as SyoriResult.
    qint32 GetSyoriResult();
    // Appends CurrentInfo's kind, number and message to the log and the list.
    void AddSyoriLog();
    // Empties the log, the list and the detail text; progress 0 of 7; "準備中です…".
    void ResetSyoriLog();
    // The run over both databases; btnOkClick calls it once the connections are open.
    void RunImport();

    const TTalvineSyoriLog& SyoriLog() const { return m_syoriLog; }
    TTalvineSyoriInfo CurrentInfo; // the entry being prepared; Name "CashBookLoader"

    struct TDataVersion
    {
        int Major = 0;
        int Minor1 = 0;
        int Minor2 = 0;
    };
    // The lowest version a received cash book may have; nothing in this system raises it
    // from 0.0.0, so every received cash book passes.
    static TDataVersion MinimumDataVersion;
    // The received data's version as the account check reads it; 0.0.0 until then.
    TDataVersion ReceivedVersion;

    // The statements' transactions: the open data set's and the received database's.
    FbTransaction& LocalTransaction() const { return *m_localTransaction; }
    FbTransaction& ReceiveTransaction() { return ReceiveIBTransaction; }
    FbDatabase& ReceiveDatabase() { return ReceiveIBDatabase; }
    TSitenList& SitenList() { return m_sitenList; }
    TJisyoLoader& JisyoLoader() { return *m_jisyoLoader; }
    // The journal writer, always on LocalTransaction(), and the record it reads and writes.
    TSiwakeWrite& SiwakeWrite() { return *m_siwakeWrite; }
    TSWKREC& SwkRec() { return m_swkRec; }

    // The delay of the auto-run after showing (1500 ms); tests shorten it.
    void SetAutoRunDelay(int ms) { Timer1.setInterval(ms); }
    // Asks for the log file: the chosen path and the filter (1 CSV, 2 TXT), or an empty
    // path for Cancel. Tests replace it.
    struct SaveChoice
    {
        QString path;
        int filterIndex = 1;
    };
    std::function<SaveChoice(QWidget* parent)> ChooseLogFile;

signals:
    // After each caption or progress change, for tests that follow the run.
    void stepShown(const QString& caption, int progress);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc and the window's close act as "閉じる"

private:
    void Timer1Timer();
    void btnOkClick();
    void btnCancelClick();
    void btnOutputClick();
    void ListView1SelectItem();
    void setupTexts();
    void setResultTexts();
    void showCaption(const QString& caption);
    void advanceProgress();
    void addEntry(quint8 kind, qint32 number, const QString& message);
    bool runInProgress() const;

    // The run and its steps. runSteps runs them in the receive transaction; an error a
    // step raises ends it and RunImport discards the transaction.
    void runSteps();
    bool CheckReceivedData();
    bool CheckDataVersion();
    bool AlignGenkinSiwake();
    bool MoveJisyo();
    bool tellSkippedJisyo(const QStringList& skipped);
    bool MoveDataListName();
    bool CleanupReceiveData();
    // The cash-book import's rows: account check, sub-accounts, opening balances, cash
    // journal and, for TextKind 0, the cash balances. False when the account schemes
    // differ: the run then discards at once, without a final entry.
    bool RunCashBookSteps();
    void FinishImport(bool commit);
    void MakeFinalInfo();
    void ReplaceDataFile();
    // Logs (3, -100, failure + "原因: " + the error) and passes the error on.
    [[noreturn]] void failStep(const QString& failure, const std::exception& e);

    QString m_receivePath;
    quint8 AutoRun = 1;
    quint8 ShownOnFailure = 0;
    quint8 TxWasActive = 0;
    qint32 SyoriResult = 0;
    TTalvineSyoriLog m_syoriLog;

    FbTransaction IBTransactionDAT;
    FbTransaction* m_localTransaction;
    FbDatabase ReceiveIBDatabase;
    FbTransaction ReceiveIBTransaction{ReceiveIBDatabase, FbTransaction::ReadCommitted};
    TSitenList m_sitenList;
    std::unique_ptr<TJisyoLoader> m_jisyoLoader;
    std::unique_ptr<TSiwakeWrite> m_siwakeWrite;
    TSWKREC m_swkRec;

    QLabel* lblTitle1;
    QLabel* lblTitle2;
    TxPlButton* btnOutput;
    QTreeWidget* ListView1;
    QTextEdit* RichEdit1;
    QWidget* pnlProgress;
    TxBusyIndicator* Animate1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    TxPlButton* btnOk;
    TxPlButton* btnCancel;
    QTimer Timer1;
    int m_runTag = 0; // btnOk's tag: 1 while a run is in progress
};
