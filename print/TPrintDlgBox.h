#pragma once
// The suite's print dialog: how a report is printed (black and white or colour, the
// first page number, margins for two-sided printing) and whether it is printed,
// previewed or copied. It works on the caller's TPrintJyokenRec and keeps the report's
// form colours and the last choices per operator and report in STYLECOLOR. A report's
// own dialog derives from it and overrides its set-up steps.
// Carries: Setup, InitControls, LoadCaptions, HozonFukugen, btnOKClick, GetStyleColorRec,
// PutStyleColorRec, SetPrintColorMode.

#include <QColor>
#include <QStringList>

#include <cstdint>

#include "core/TPrintJyokenRec.h"
#include "ui/dialogs/TBSDI.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class TPagivent;
class TxCheckBox;
class TxEdit;
class TxPlButton;
class TxRadioButton;

// Black-and-white printing on the engine when colourFlag is 0: the user and OCR colours
// black, the shading colours their grey; a colour flag of 1 changes nothing.
void SetPrintColorMode(int32_t colorFlag, TPagivent& pagivent);

class TPrintDlgBox : public TBSDI
{
    Q_OBJECT
public:
    // The choice the dialog ended with.
    enum : int32_t { prCancel = 0, prPrint = 1, prPreview = 2, prCopy = 3 };

    explicit TPrintDlgBox(QWidget* parent = nullptr);

    // Set by the caller before Setup.
    TPrintJyokenRec* PrintJyoken = nullptr;
    bool UseStyleColor = false;
    QString Caption;
    QString Message;
    QColor MessageColor;
    QString HintText;
    bool ShowColor = false;
    bool ShowStartPage = false;
    bool ShowBothSides = false;
    bool ShowPreview = false;
    bool ShowCopy = false;

    uint8_t Mode = 0;
    int32_t Result = prCancel;
    QString KeyPrefix = QStringLiteral("020-");
    QString StyleName;
    QStringList SavedChoices; // "name=value" lines

    virtual void Setup(uint8_t mode);
    virtual void InitControls();
    virtual void LoadCaptions();
    // "HOZON" saves the choices into the record, "FUKUGEN" restores them (any case).
    virtual void HozonFukugen(const QString& what);

    void GetStyleColorRec();
    void PutStyleColorRec();

    // The modal run through the message route; the answer is the modal result.
    int ShowModal();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    // OK, preview and copy: the record takes the choices, which are saved; then closes.
    virtual void btnOKClick(int32_t choice);
    // The value of name in the saved choices; empty when missing.
    QString savedValue(const QString& name) const;

    QWidget* pnlOptions;
    QGroupBox* grpColor;
    TxRadioButton* btnMono;
    TxRadioButton* btnColor;
    TxPlButton* btnColorSelect;
    QWidget* pnlStartPage;
    TxEdit* txtStartPage;
    TxCheckBox* chkBothSides;
    QLabel* lblMessage;
    QPlainTextEdit* HintArea;
    TxPlButton* btnPreview;
    TxPlButton* btnCopy;
    TxPlButton* btnOK;
    TxPlButton* btnCancel;

private:
    void btnColorSelectClick();

    bool m_rowWritten = false;
};
