#pragma once
// The suite's message dialog for messages that need room: a caption, the main
// message in its own colour, an optional read-only list of detail lines, one or
// two buttons and, for kinds 2 and 3, an agree box (kind 2: OK only while it is
// ticked). Carries SetMemoLines, SetupControls and ShowMessageBox.
//
// Direct use: create, set the fields, SetMemoLines, SetupControls(true), ShowModal();
// the same instance may be set up and shown again. The result is 1 for OK and
// 2 for Cancel, Esc or the close box.

#include <QColor>
#include <QStringList>

#include <cstdint>

#include "ui/dialogs/TBSDI.h"
#include "ui/dialogs/TMessageBoxRec.h"

class QLabel;
class QPlainTextEdit;
class TxCheckBox;
class TxPlButton;

class TMessageBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TMessageBox(QWidget* parent = nullptr);

    // 0 (and any value but 1-3): OK and キャンセル; 1: a single OK in the place of
    // キャンセル; 2: OK and キャンセル with the agree box, OK only while ticked;
    // 3: the agree box without effect on OK.
    int32_t Kind = 0;
    QString CaptionText;
    QString Message;
    QColor MessageColor;       // the form font's colour at creation
    QStringList MemoLines;
    bool AgreeVisible = false; // set by SetupControls
    QString AgreeCaption = QStringLiteral("同意する");
    bool AgreeTicked = false;
    int DesignWidth;           // the size at creation, restored by SetupControls
    int DesignHeight;
    uint8_t FocusButton = 3;   // 2: the first focus goes to OK; other values to the right-hand button

    void SetMemoLines(const QStringList& lines) { MemoLines = lines; }
    void SetupControls(bool setup);

    // The one-call form: a dialog owned by the application's main form, set up from
    // the record and shown modally; the modal result. The record's lines stay the caller's.
    static int ShowMessageBox(TMessageBoxRec& rec);

    // Shows the dialog as set up modally through the message route (so a test's recorder
    // answers in its place); the modal result.
    int ShowModal();

    void reject() override; // Esc and the close box end with 2

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    void placeByPosition(TFormPosition position);

    bool m_setup = false;
    QWidget* pnlClient;
    QLabel* lblMain;
    QPlainTextEdit* MessageArea;
    TxCheckBox* cboxAgree;
    QWidget* pnlBottom;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
};
