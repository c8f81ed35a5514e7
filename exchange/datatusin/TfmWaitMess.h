#pragma once
// The step window of the relay transfers: the transfer's steps as a column of up to
// five check boxes beside the busy animation. Pending steps are black and not
// ticked; the running one reads "<step>　実行中" in blue, ticked and focused; a
// finished one "<step>　終了" in grey. A plain window, one at a time, owned by the
// window in WaitMessParent; the caller creates, updates and frees it. Esc asks the
// running transfer to stop (CancelRequested); the window stays until it is freed.
// Carries: TfmWaitMess (FormCreate, FormActivate, Timer1Timer), WaitMessParent.

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class TxBusyIndicator;

// The window the next step window takes as its owner.
extern QPointer<QWidget> WaitMessParent;

class TfmWaitMess : public QDialog
{
    Q_OBJECT
public:
    explicit TfmWaitMess(QWidget* parent = nullptr);

    // CheckBox1 .. CheckBox5 by number (1-5).
    QCheckBox* Box(int number) const;
    // Height and width at 96 dots per inch, scaled to the caller's.
    void SetDesignSize(int height, int width, int callerDpi);
    void SetPending(int number, const QString& step);
    void SetRunning(int number, const QString& step);
    void SetDone(int number, const QString& step);
    // Hides every box but the listed ones.
    void ShowOnly(std::initializer_list<int> numbers);

    TxBusyIndicator* Animation() const { return m_animation; }
    const QString& AviFile() const { return m_aviFile; }

signals:
    void CancelRequested();

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormActivate();
    void Timer1Timer();
    void setBox(int number, const QString& caption, const QColor& colour, bool ticked);
    void repaintNow();

    QCheckBox* m_boxes[5];
    TxBusyIndicator* m_animation;
    QString m_aviFile;
    QTimer Timer1;
};
