#pragma once
// What the steps of a cash-book import share with the import dialog's run: the two views
// of the run's one transaction, the dialog's wording and kind, its processing log and the
// result the log gives, the facility list, and the received data version that the account
// check reads for the later steps.

#include <QString>

#include <functional>

class FbTransaction;
class TSitenList;

struct TCashBookStepContext
{
    FbTransaction* Local = nullptr;    // the open data set's database
    FbTransaction* Received = nullptr; // the received database
    quint8 TextKind = 0;               // 0 the cash-book side, 1 the sending office
    quint8 ImportKind = 1;             // 1 cash-book import
    TSitenList* SitenList = nullptr;   // list kind 4, opened for all facilities
    // Appends an entry (kind 1 information, 2 warning, 3 error) to the processing log.
    std::function<void(quint8 kind, qint32 number, const QString& message)> AddLog;
    // The result the processing log gives now (its rule: the first error, else 1 once the
    // success entry is in, else the last number).
    std::function<qint32()> Result;

    // The received data version, read by the account check.
    int RecvMajor = 0;
    int RecvMinor1 = 0;
    int RecvMinor2 = 0;
};
