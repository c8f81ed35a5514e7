#pragma once
// The cash-book import's steps around the journal merge: the account-scheme check of the
// received data against the open data set, the migration of sub-accounts and of the cash
// account's opening balances, and the comparison of both cash balances.
// Carries: CheckKamokuTaikei, MapGroupCode, MoveHojoKamoku, MoveKaisiZandaka,
// CompareGenkinZandaka.
//
// Every step reports through the context's processing log. A database error is logged as
// (3, -100, the step's failure text + "原因: " + the error) and passed on, so that the run
// discards its transaction.

#include <QString>

#include "exchange/cashbook/TCashBookStepContext.h"

class TCashBookMasterSteps
{
public:
    explicit TCashBookMasterSteps(TCashBookStepContext& ctx) : m_ctx(ctx) {}

    // True when the received account scheme matches the open data set's; errors -103 to
    // -107 and warning 101 go to the log. Also reads the received data version.
    bool CheckKamokuTaikei();
    // The group code a received account is compared with: "5685" for the accounts that
    // older received data (major version below 6) kept under another group.
    QString MapGroupCode(const QString& groupm0, const QString& kcode) const;
    // Inserts the received sub-accounts the open data set lacks (with their balance rows)
    // and updates the names and tax codes of the others, their BPFLG kept.
    void MoveHojoKamoku();
    // The cash account's opening balances of the received data, into existing rows only.
    void MoveKaisiZandaka();
    // Warning 201 when the cash balances of both databases differ.
    void CompareGenkinZandaka();

private:
    void log(quint8 kind, qint32 number, const QString& message) { m_ctx.AddLog(kind, number, message); }
    [[noreturn]] void fail(const QString& failure, const std::exception& e);
    bool receivedBelow6() const { return m_ctx.RecvMajor < 6; }
    qint64 cashBalance(FbTransaction& tr, bool received, int dac);

    TCashBookStepContext& m_ctx;
};
