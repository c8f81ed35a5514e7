#pragma once
// Stamps the cash journal lines of the open data set for the cash-book exchange:
// full stamping (mode 0) marks every cash line as sent before the masters go out;
// link stamping (mode 1) marks the unlinked cash lines as linked after a cash-book
// send. Keeps a processing log whose result tells the caller how it went.
// Documented routines: Create, Execute, GetSyoriResult, AddSyoriLog, ResetSyoriLog.

#include <QtGlobal>

#include "exchange/cashbook/TTalvineSyoriLog.h"

class TCashBookSender
{
public:
    TCashBookSender();
    virtual ~TCashBookSender() = default;

    // Stamps SIWAKE as Mode says; never lets an error out: the outcome is the log's
    // (1 success, -100 failure, shown to the operator).
    virtual void Execute();
    int GetSyoriResult();
    void AddSyoriLog();
    void ResetSyoriLog();

    bool ForceLink = false; // Execute runs in mode 1 whatever Mode holds
    quint8 Mode = 1;        // 0 full stamping, 1 link stamping, others: no database work
    int SyoriResult = 0;
    int Count = 0;          // journal lines stamped by the last Execute, halved
    TTalvineSyoriInfo CurrentInfo;
    TTalvineSyoriLog SyoriLog;

private:
    void logEntry(quint8 kind, int number, const QString& message);
    void stampAll(const QString& cashCode);
    void stampLinks(const QString& cashCode);
};
