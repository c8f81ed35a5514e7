#pragma once
// The base dialog form of the suite: hints from the operator's setting, the
// focused control's hint in a status label, Esc (dialog border) or F12 (other
// borders) closing, the operator's font through the first-show scaling, and,
// where switched on, a process-history row per opening and the form's size per
// operator. Carries SetOwnerWindow, ShowControlHint, SetFormPosition,
// GetFormSize, PutFormSize, PutProcRirekiInfo and SetGridColors.

#include <QDialog>
#include <QPointer>

#include <memory>

#include "ui/dialogs/TDialogScaler.h"

class FbTransaction;
class TPerfectGrid;

class TBSDI : public QDialog
{
    Q_OBJECT
public:
    enum TFormBorderStyle { bsDialog, bsSizeable };

    explicit TBSDI(QWidget* parent = nullptr, TFormBorderStyle borderStyle = bsSizeable);
    ~TBSDI() override;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }

    // Option flags: on unless the border is the dialog border; derived forms may
    // change them in their constructor.
    bool ProcessHistory;
    bool CheckOtherWindows;
    bool SizeSaving;
    bool CompanyReload;
    // Set by derived forms at the end of their construction.
    bool Ready = false;
    bool FirstLayoutPending = true;
    // Shows the focused control's hint (a QLabel, QPlainTextEdit or QTextEdit).
    QPointer<QWidget> StatusLabel;
    // The HTML help page that the form's F1 opens; empty for none.
    QString HelpFile;

    bool ShownOnce() const { return m_shownOnce; }
    QWidget* OwnerWindow() const { return m_ownerWindow; }
    const QString& OwnerCaption() const { return m_ownerCaption; }

    void SetOwnerWindow(QWidget* owner);
    // The hint's part after the first "|", or the whole hint without one.
    static void ShowControlHint(QWidget* control, QWidget* status);
    void SetFormPosition(int x, int y, int areaWidth, int areaHeight, int mode);
    void GetFormSize();
    void PutFormSize();
    void PutProcRirekiInfo(int endFlag);
    void SetGridColors(TPerfectGrid* grid, int mode);

    // The application's main form, for placing forms and sizing maximised ones;
    // set by the application at start-up. Without it the screen stands in.
    static void SetApplicationMainForm(QWidget* form);
    static QWidget* ApplicationMainForm();

    void done(int result) override;

protected:
    // The company's closing day and fiscal dates for the period selectors named
    // "KikanPanel16", "KikanPanel12", "KikanPanel4" and "KikanPanel2"; derived forms
    // call it once their controls exist. A control of such a name but of another
    // class throws std::bad_cast.
    void SetKikanPanelDefaults();
    // For a derived form's showing: when its construction did not complete (Ready
    // unset) the failure is reported, the form closes and the answer is false.
    bool ConfirmReady();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void firstShow();
    // The application's focus signal; cut in the destructor, before the children are
    // destroyed (a child losing its focus then emits it into a half-destroyed form).
    QMetaObject::Connection m_focusConnection;
    void formClose();
    int screenDpi() const;
    FbTransaction* accountingTransaction();

    TFormBorderStyle m_borderStyle;
    bool m_shownOnce = false;
    bool m_closing = false;
    QPointer<QWidget> m_ownerWindow;
    QString m_ownerCaption;
    TDialogScaler m_scaler;
    std::unique_ptr<FbTransaction> m_transactionDAT; // the form's own, on the accounting database
};
