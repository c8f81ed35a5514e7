#pragma once
// The version-up dialog "データベースの更新": the two step registries, the version check
// that finds the steps a database still needs, and the run that backs the database up,
// runs the pending steps through isql and restores the backup when one fails.
// Documented routines: MakeUpdateList, SetDbVersion, SetDbVersionText, RunDbUpdate,
// MakeLoginUserText, btnOkClick, btnCancelClick, cboxAgreeClick, ListView1SelectItem.
//
// The data-selection module creates one box for the version check and never shows it;
// the suite's other programs show it to bring a database up to date.

#include <QDialog>
#include <QString>

#include <memory>

#include "dbupdate/TDbUpdateBackup.h"
#include "dbupdate/StepDatabase.h"
#include "dbupdate/TDbUpdateListRec.h"

struct TDbUpdateRunRecord;
class TDbUpdateClaim;

class FbTransaction;
class QFrame;
class QLabel;
class QProgressBar;
class QTextEdit;
class QTreeWidget;
class TxAnimeProgressDialog;
class TxCheckBox;
class TxPlButton;

class TDbUpdateBox : public QDialog
{
    Q_OBJECT
public:
    // Fills both registries from the edition and product name in force. The backup and
    // restore go through `backup` (the data module's by default).
    explicit TDbUpdateBox(QWidget* parent = nullptr, std::unique_ptr<TDbUpdateBackup> backup = nullptr);
    ~TDbUpdateBox() override;

    TArrayDbUpdateListRec SystemList;
    TArrayDbUpdateListRec AccountingList;

    // Version state of the database last prepared for.
    int UpdateKind = 0;   // 0 system database, 1 accounting database
    int CurMajor = 0, CurMinor = 0, CurRevision = 0;
    int NewMajor = 0, NewMinor = 0, NewRevision = 0;
    int FirstPending = -1;
    int LastPending = -1;
    bool PendingFlag = false;
    int BackupFlagSum = 0;
    bool UpdateSucceeded = false;
    QString BackupFilePath; // the backup of the last run; kept only after a failed restore

    // Kind 0 system database, 1 accounting database. An empty version text reads the
    // current version from the database; otherwise the database is not touched.
    void MakeUpdateList(int kind, const QString& versionText);
    void SetDbVersion();
    void SetDbVersionText(const QString& text);
    // What MakeUpdateList (kind, versionText) reports as PendingFlag, answered from the
    // steps alone: the box, its list and its state stay as they are. The data selection
    // asks it for every row it shows.
    bool HasPendingSteps(int kind, const QString& versionText) const;

    const TArrayDbUpdateListRec& SelectedList() const { return UpdateKind == 0 ? SystemList : AccountingList; }

    // The run: backup when a pending step asks for one, the steps in order, a restore after
    // a failure. True when every pending step was done.
    bool RunDbUpdate();
    QString MakeLoginUserText();

    void btnOkClick();
    void btnCancelClick();
    void cboxAgreeClick();
    void ListView1SelectItem();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override; // the close box acts as Cancel

private:
    FbTransaction& transactionOfKind();
    void buildForm();
    void layOutForKind();
    void fillRows();
    void applyConsentRule();
    QString databaseFileOfKind() const;
    TDbUpdateBackupJob backupJob() const; // of this run's database and backup file
    // The job of a run's own backup, reached through the run's hold of its folder.
    TDbUpdateBackupJob runJob(const TDbUpdateRunRecord& record) const;
    bool runBackupJob(bool restore, const TDbUpdateBackupJob& job);
    bool refusedForAttachments();
    // Refusals before a run, each with one message of its own.
    bool refusedReadOnly();
    bool refusedForSpace();
    // A run with a backup in a folder where the restore would refuse to put it back.
    bool refusedForFolder();
    // Puts the job's backup back; empty on success, else the true reason for the operator
    // (the folder refused before anything is moved, another program attached meanwhile, or
    // the restore's failure kept in the error log).
    QString putBack(const TDbUpdateBackupJob& job);
    // The run's claim on its database (TDbUpdateClaim), refused with a message when another
    // run holds it.
    bool refusedByClaim(TDbUpdateClaim& claim);
    // The work area the runs keep their folders and records in must be this account's alone,
    // or another account could swap a run's folder or plant a record to put back.
    bool refusedForWorkArea();
    struct PutBackPlan
    {
        bool Planned = false; // a cut run's backup goes back before the steps
        TDbVersion To;        // the version it puts back, where the steps start
        QString Backup;       // the backup, for the operator
    };
    // The records of cut runs (TDbUpdateRecovery): a run of this very database that was cut
    // off is undone, its backup put back and the pending steps counted again; records not
    // proven this account's and this database's are named and left; a run whose process
    // cannot be judged is released by an administrator first. False (the operator told what
    // stands where) when a cut run cannot be undone, or when the put-back or the steps are not
    // those of the list agreed to (agreedPutBack, the steps from agreedFirst): no run goes over it.
    bool putBackUnfinishedRuns(const PutBackPlan& agreedPutBack, int agreedFirst);
    // The run stops because what it would do is no longer the list the operator agreed to: he
    // is told, and the list is drawn anew for a new agreement. untouched: nothing was changed.
    bool refusedForChangedPlan(bool untouched);
    // The pending range, and the backups it asks for, of the steps after `from`.
    void setPendingFrom(const TDbVersion& from);
    // Finds whether a cut run of this database is to be put back before the steps (as the
    // run will find it, once released where its process cannot be judged); the list then
    // shows the put-back first and the steps from the version it puts back.
    void planPutBack();
    int rowOffset() const { return m_putBack.Planned ? 1 : 0; }
    // The backup and the record of the run, before the first step; false when either fails.
    bool startWithBackup(TDbUpdateRunRecord& record);
    void reconnect(bool systemWasOpen);

    std::unique_ptr<TDbUpdateBackup> m_backup;
    std::unique_ptr<FbTransaction> m_transactionDEF; // made on first use, on the data module's connections
    std::unique_ptr<FbTransaction> m_transactionDAT;
    bool m_versionReadFailed = false;
    bool m_versionFromDatabase = false; // MakeUpdateList read the version (no version text given)
    bool m_rowsStale = false; // the rows follow the version state when the box is shown
    bool m_running = false;   // the running mark (btnOk's Tag)
    bool m_untouched = false; // refused for a read-only database or another run's claim
    bool m_replan = false;    // refused because the run's work changed: the list is drawn anew
    PutBackPlan m_putBack;    // shown in the list before the steps
    bool m_putBackDone = false;

    QFrame* pnlClient = nullptr;
    QLabel* ImageRed = nullptr;
    QLabel* ImageGrn = nullptr;
    QLabel* lblTitle1 = nullptr;
    QLabel* lblTitle2 = nullptr;
    QLabel* lblTitle3 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QTextEdit* RichEdit1 = nullptr;
    TxCheckBox* cboxAgree = nullptr;
    QFrame* pnlProgress = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TxPlButton* btnOk = nullptr;
    TxPlButton* btnCancel = nullptr;
    TxAnimeProgressDialog* xAnimeProgressDialog1 = nullptr;
};
