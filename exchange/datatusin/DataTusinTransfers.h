#pragma once
// The transfer routines the data-communication module calls and the outside state
// it asks about, set in one place so that each transfer plugs in where it is built.
// The module's own routines are set from the start: data send and receive, the
// cloud send after a data send, the cash-book and master send and the cash-book
// receive; a routine that is not set raises ETransferNotBuilt, which the module
// reports as any failed transfer.
// Carries: TDataTusinTransfers, DataTusinTransfers, ETransferNotBuilt.

#include <functional>
#include <stdexcept>

class TfmDataTusin;

class ETransferNotBuilt : public std::runtime_error
{
public:
    ETransferNotBuilt();
};

struct TDataTusinTransfers
{
    TDataTusinTransfers(); // TfmDataTusin's own routines; SendToCloud the upload

    // F12 of the data modes: true keeps the form open, false closes it.
    std::function<bool(TfmDataTusin&)> SendData;
    std::function<bool(TfmDataTusin&)> ReceiveData;
    // Cash-book and master send; the routine picks its folder by the mode. False when
    // the send did not complete (its message has been shown).
    std::function<bool(TfmDataTusin&)> SendCashBook;
    // Cash-book receive of folder entry 0, 1 or 2: true when the data were taken over.
    std::function<bool(TfmDataTusin&, int entry)> ReceiveCashBook;
    // The management-analysis cloud send after a data send: true when it succeeded
    // (a failure has shown its message).
    std::function<bool(TfmDataTusin&)> SendToCloud;
    // Whether the cash book's own version-up window is open (false when unset).
    std::function<bool()> CashBookVersionUpOpen;
};

// The process's routines; tests replace them.
TDataTusinTransfers& DataTusinTransfers();
