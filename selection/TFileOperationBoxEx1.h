#pragma once
// The file and folder choice with two ways in front of it: the place the operator chooses,
// or the program's default place, for which nothing is checked.
// Documented routines: the overridden Setup, InitControls and LoadCaptions, the two
// captions, the choice, OK and the radio click.

#include "selection/TFileOperationBox.h"

class QRadioButton;

class TFileOperationBoxEx1 : public TFileOperationBox
{
    Q_OBJECT
public:
    explicit TFileOperationBoxEx1(QWidget* parent = nullptr);

    int32_t Choice = 1; // result: 1 the chosen place, 2 the default place

    void Setup(int flag) override;
    void SetSelect1Caption(const QString& caption);
    void SetSelect2Caption(const QString& caption);
    void SelectChoice(int choice);

protected:
    void InitControls() override;
    void LoadCaptions() override;

private:
    void okClick();
    void updateEnabled();

    QRadioButton* btnSelect1;
    QRadioButton* btnSelect2;
};
