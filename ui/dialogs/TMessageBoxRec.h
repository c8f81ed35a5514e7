#pragma once
// The parameter record of TMessageBox's one-call form (TMessageBox::ShowMessageBox)
// and InitMessageBoxRec, which gives it its starting values.

#include <QString>
#include <QStringList>

#include <cstdint>

// Where a form is placed when shown: the toolkit's form-position values.
enum TFormPosition : uint8_t {
    poDesigned = 0, poDefault = 1, poDefaultPosOnly = 2, poDefaultSizeOnly = 3,
    poScreenCenter = 4, poDesktopCenter = 5, poMainFormCenter = 6, poOwnerFormCenter = 7,
};

struct TMessageBoxRec
{
    int32_t Kind = 0;                         // as TMessageBox::Kind
    TFormPosition Position = poOwnerFormCenter;
    QString Caption;
    QString Message;
    uint32_t MessageColor = 255;              // $BBGGRR; red
    QStringList MemoLines;                    // the caller's; copied into the dialog
    QString AgreeCaption;
};

inline void InitMessageBoxRec(TMessageBoxRec& rec)
{
    rec = TMessageBoxRec();
}
