#pragma once
// The step window of the relay transfers: the transfer's steps as a column of up to
// five check boxes beside the busy animation. Pending steps are black and not
// ticked; the running one reads "<step>　実行中" in blue, ticked and focused; a
// finished one "<step>　終了" in grey. A plain window, one at a time, owned by the
// window in WaitMessParent; the caller creates, updates and frees it. Esc and the
// キャンセル button ask the running transfer to stop (CancelRequested, Cancelled); the
// window stays until it is freed. It stays enabled when its owner is disabled for the
// transfer, so that the cancel always reaches it. Below the steps, a transfer shows its
// bytes and rate, so that the operator can judge a slow line. While it is shown the transfer's
// wait is modal (WaitModality): a press reaches this window alone.
// Carries: TfmWaitMess (FormCreate, FormActivate, Timer1Timer), WaitMessParent.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class TxBusyIndicator;
class WaitModality;

// The window the next step window takes as its owner.
extern QPointer<QWidget> WaitMessParent;

class TfmWaitMess : public QDialog
{
    Q_OBJECT
public:
    explicit TfmWaitMess(QWidget* parent = nullptr);
    ~TfmWaitMess() override;

    // CheckBox1 .. CheckBox5 by number (1-5).
    QCheckBox* Box(int number) const;
    // Height and width at 96 dots per inch, scaled to the caller's.
    void SetDesignSize(int height, int width, int callerDpi);
    void SetPending(int number, const QString& step);
    void SetRunning(int number, const QString& step);
    void SetDone(int number, const QString& step);
    // Hides every box but the listed ones.
    void ShowOnly(std::initializer_list<int> numbers);

    // Whether the operator asked to stop (Esc or キャンセル).
    bool Cancelled() const { return m_cancelled; }
    // A step that must not be broken off (the relay's file or the open data set being
    // replaced) takes the cancel away while it runs and says why; ReleaseCancel gives it back.
    void HoldCancel(const QString& why);
    void ReleaseCancel();
    // The running transfer's bytes so far, of `expected` (-1 unknown), its mean rate since
    // StartProgress, and the stage it is in when that is more than moving bytes.
    void StartProgress();
    void ShowProgress(qint64 moved, qint64 expected, const QString& stage = {});
    void ClearProgress();

    TxBusyIndicator* Animation() const { return m_animation; }
    const QString& AviFile() const { return m_aviFile; }

signals:
    void CancelRequested();

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormActivate();
    void Timer1Timer();
    void setBox(int number, const QString& caption, const QColor& colour, bool ticked);
    void repaintNow();

    QCheckBox* m_boxes[5];
    QLabel* m_progress;
    QPushButton* m_cancel;
    QElapsedTimer m_progressClock;
    bool m_cancelled = false;
    bool m_cancellable = true;
    TxBusyIndicator* m_animation;
    QString m_aviFile;
    QTimer Timer1;
    std::unique_ptr<WaitModality> m_modality;
};
