#pragma once
// The print dialog of the data-set lists: the suite's print dialog with the paper's
// orientation added ("縦" or "横", kept per operator as "P010"); colour, start page and
// two-sided options stay hidden.

#include <cstdint>

#include "print/TPrintDlgBox.h"

class QGroupBox;
class QLabel;
class TxRadioButton;

class TDataSentakuPrintDlg : public TPrintDlgBox
{
    Q_OBJECT
public:
    explicit TDataSentakuPrintDlg(QWidget* parent = nullptr);

    int32_t PaperOrientation = 0; // 0 portrait, 1 landscape

    void Setup(uint8_t mode) override;
    void InitControls() override;
    void LoadCaptions() override;

protected:
    void btnOKClick(int32_t choice) override;

private:
    QLabel* Label2;
    QGroupBox* GroupBox1;
    TxRadioButton* btnYousiTate;
    TxRadioButton* btnYousiYoko;
};
