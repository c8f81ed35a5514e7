#pragma once
// What the accounting steps 3.0.4 to 7.0.4 look at or change in the live accounting
// database before they write their scripts, and the frame of that work.
// Carries: AccountingQuery, WithLiveAccountingDatabase, TriggerExists, MedicalAccountKind,
// MarkSystemAccountsWithoutSubAccounts, OpeningBalanceSlot, CopyOpeningBalances,
// CreateEmptyKamokuSzDeleteTrigger, HasTaxCode116, ConvertDataPassword.

#include <QString>

#include <functional>
#include <memory>

class FbQuery;

// A query of the data module's accounting transaction (CreateAccSQL "ACCDAT"); throws
// when none can be made.
std::unique_ptr<FbQuery> AccountingQuery();

// Connects the chosen data set's accounting database (recording nothing), runs the work in
// the data module's accounting transaction (started here when idle), commits it when it
// started it and the work answered true, rolls it back otherwise, and disconnects in every
// case. Errors pass on (std::runtime_error when the database cannot be connected); the
// version-up run catches them and restores its backup. The work's answer.
bool WithLiveAccountingDatabase(const std::function<bool()>& work);

// Whether the accounting database has the trigger.
bool TriggerExists(const QString& name);

// 3.0.6: for medical-corporation data 1 when KAMOKUMST holds 377 accounts, 2 for 567;
// 0 for any other count and for other data (no query then).
int MedicalAccountKind(bool medical);

// 3.0.6: the four system accounts that keep no sub-accounts get the mark '×'.
void MarkSystemAccountsWithoutSubAccounts();

// The period slot of fiscal month k (1-12): (k - 1) + (k - 1) div 3; 0 for any other k.
int OpeningBalanceSlot(int kaisino);

// 3.0.6, converted data: the opening balances become the balances of the first month's
// slot; balance-sheet rows, and profit-and-loss rows unless the year starts in month 1,
// where the copy ends at the first of them (individual data then also skips the owner's
// contributions, drawings and capital).
void CopyOpeningBalances(int dataType, int kaisino, const QString& contributions, const QString& drawings,
                         const QString& capital);

// 3.0.7: KAMOKUSZ_AFTER_DELETE2 with an empty body, when it is missing.
void CreateEmptyKamokuSzDeleteTrigger();

// 4.0.0: whether the cash-flow statement already has its exchange-difference line
// (group 40, so its last line lies in group 70).
bool HasCashExchangeLine();

// 7.0.4: whether TAXMST already holds tax code 116.
bool HasTaxCode116();

// 7.0.0: "データパスワード" becomes "データパスワードV2" (scrambled). The old form is
// deleted only once the new one reads back as the company-information reader will read
// it. Anything but Converted leaves the old form as it was.
enum class PasswordConversion {
    Converted,     // or there was no password
    NotConvertible, // its first character lies outside the scrambler's table: it would read back empty
    NotReadBack,   // the stored second form did not read back as the password
};
PasswordConversion ConvertDataPassword();
