#pragma once
// The one-value input dialog: a line of text (kind 0), a password with its unmask
// box (kind 1, never empty), a choice from an editable list (kind 2) or an amount
// (kind 3, empty meaning "0"). The caller sets the fields, optionally a key filter,
// calls SetupControls(true), runs it modally and reads Value after a result of 1.
// Carries SetInputFilter, SetupControls and btnOKClick.

#include <QColor>
#include <QStringList>

#include <cstdint>

#include "ui/dialogs/TBSDI.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TAmbrelEdit;
class TxCheckBox;
class TxComboBox;
class TxEdit;
class TxPlButton;

// The toolkit's input-method modes; only imDisable changes what an edit does here.
enum TImeMode : uint8_t {
    imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
    imSHanguel, imHanguel,
};

class TInputDlgBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TInputDlgBox(QWidget* parent = nullptr);

    int32_t Kind = 0;            // 0 text, 1 password, 2 list choice, 3 amount
    QString CaptionText;
    QString Prompt;
    QColor PromptColor;          // the form font's colour at creation
    QString Value;               // in: the starting value; out: the entry after OK
    QString Hint;                // hint of the input control
    int32_t MaxLength = 0;       // 0 for no limit
    TImeMode ImeMode = imDontCare; // imDisable also refuses paste and the menu in txtInput
    bool Required = false;       // an empty entry is refused; always for kind 1
    QStringList ListItems;       // the choices of kind 2

    // 0 everything; 10 digits, "-", "." and Backspace; 20 letters and Backspace;
    // 30 digits, letters and Backspace; 40 everything but "*,/:;<>?\| and the double quote.
    void SetInputFilter(int32_t filter);
    int32_t InputFilter() const { return m_keyFilter; }
    void SetupControls(bool setup);

    void reject() override; // Cancel, Esc and the close box end with 2

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnOKClick();
    void btnFusejiClick();
    bool filterAccepts(char16_t ch) const;

    int32_t m_keyFilter = 0;
    QWidget* pnlClient;
    QLabel* lblMain;
    QWidget* pnlText;
    TxEdit* txtInput;
    TxCheckBox* btnFuseji;
    QWidget* pnlCombo;
    TxComboBox* cmbInput;
    QWidget* pnlKingaku;
    TAmbrelEdit* txtKingaku;
    QLabel* lblKingakuTani;
    QWidget* pnlBottom;
    QWidget* PanelHint;
    QPlainTextEdit* HintArea;
    QPushButton* F1;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;
};
