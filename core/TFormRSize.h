#pragma once
// The remembered bounds of a form per operator: table FORMRSIZE of the system
// database. Used by the base dialog form; errors go to FbErrorLog and the
// routine reports false, the form keeps whatever size it has.

#include <QString>

class FbTransaction;

struct TFormRSizeRec
{
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
};

class TFormRSize
{
public:
    explicit TFormRSize(FbTransaction& tr) : m_tr(tr) {}

    // The stored bounds of (operator, form); when there is no row, inserts one
    // with the given defaults (also as the default height and width) and returns them.
    bool GetFormSize(int opCode, const QString& fmName, const TFormRSizeRec& defaults, TFormRSizeRec& rec);
    bool PutFormSize(int opCode, const QString& fmName, const TFormRSizeRec& rec);

private:
    FbTransaction& m_tr;
};
