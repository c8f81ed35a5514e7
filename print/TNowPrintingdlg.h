#pragma once
// The progress dialog of a printing run ("印刷"): it starts the run from a 500 ms
// timer, shows the page being printed, and asks before cancelling; while a job is handed
// over (Handing) its Cancel is greyed and it says why. Esc and the close box take the
// Cancel's road; the window stays up until the run has ended, so nothing the run's window
// kept from the operator's reach can start meanwhile.

#include <QDialog>
#include <QTimer>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;

class TNowPrintingdlg : public QDialog
{
    Q_OBJECT
public:
    explicit TNowPrintingdlg(QWidget* parent = nullptr);

    void SetPageText(const QString& text);

    // While it lives, the job is being handed to the printer and cannot be cancelled.
    class Handing
    {
    public:
        explicit Handing(TNowPrintingdlg& dialog);
        ~Handing();
        Handing(const Handing&) = delete;
        Handing& operator=(const Handing&) = delete;

    private:
        TNowPrintingdlg& m_dialog;
    };

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The program's own dismissal (a request to end): the run stops at the next page
    // without a question; the window closes when the run has ended.
    void reject() override;

private:
    void PrintStart();
    void onCancel();
    // A page that could not be drawn in full: the operator is told and the run fails.
    void failForMemory(const QString& detail);

    QLabel* m_message;
    QLabel* m_page;
    QPushButton* m_cancel;
    QTimer m_timer;
};
