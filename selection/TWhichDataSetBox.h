#pragma once
// The carry-out and bring-back choice: whether the operator takes the data set of the
// server row out to this computer or brings one back. Set FChoice and FNoCarryOut, call
// Setup, run it modally; after OK FChoice holds the choice.
// Documented routines: Setup (the set-up), btnOKClick.

#include <cstdint>

#include "ui/dialogs/TBSDI.h"

class QLabel;
class QPushButton;
class QRadioButton;

class TWhichDataSetBox : public TBSDI
{
    Q_OBJECT
public:
    explicit TWhichDataSetBox(QWidget* parent = nullptr);

    uint8_t FMode = 0;       // the set-up argument; kept only
    int32_t FChoice = 0;     // 0 carry out, 1 bring back
    int32_t FNoCarryOut = 0; // 1: carrying out is not offered

    void Setup(uint8_t mode);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnOKClick();

    QLabel* HintArea;
    QRadioButton* btnMochidashi;
    QRadioButton* btnMochikaeri;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
