#pragma once
// The parameter record of TMessageBox2 and the catalogue of fixed messages:
// free text (message number 0) or a catalogue message filled in by number.

#include <QString>

#include <cstdint>

// Button kinds of the record's button set, bit n for kind n.
enum TMsgBox2Button : uint16_t {
    mb2Yes = 1 << 0, mb2No = 1 << 1, mb2OK = 1 << 2, mb2Cancel = 1 << 3, mb2Abort = 1 << 4,
    mb2Retry = 1 << 5, mb2Ignore = 1 << 6, mb2All = 1 << 7, mb2NoToAll = 1 << 8,
    mb2YesToAll = 1 << 9, mb2Help = 1 << 10,
};
constexpr int kMsgBox2ButtonKinds = 11;

struct TMessageBox2Line
{
    QString Text;
    uint32_t Color = 0; // $BBGGRR
    QString Link;       // opened when the line is clicked; empty for none
};

struct TMessageBox2Rec
{
    int32_t MsgNo = 0;   // 0 free text, else a catalogue message
    uint8_t Kind = 0;    // 0 warning, 1 error, 2 information, 3 confirmation; above 3 no icon
    uint16_t Buttons = 0;
    QString Caption;
    TMessageBox2Line Lines[10];
    int32_t AgreeMode = 0; // 0 none; 1 the first button only while ticked; other: no effect
    QString AgreeCaption;
    bool AgreeTicked = false; // in: initial state; out: state when the dialog closed
};

// Caption and modal result of button kind n (0-10).
QString MessageBox2ButtonCaption(int kind);
int MessageBox2ButtonResult(int kind);

void InitMessageBox2Rec(int kind, TMessageBox2Rec& rec);
// Refills the record from the catalogue by its message number; an unknown
// number leaves an empty information box with an OK button.
void FillMessageBox2FromCatalogue(TMessageBox2Rec& rec);
