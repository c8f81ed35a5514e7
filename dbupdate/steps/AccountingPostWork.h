#pragma once
// What the accounting steps 8.0.2 to 9.0.5 change in the live accounting database once
// their scripts have run: the budget groups and evaluation rules of each data kind, the
// rounding of the budgets, the financial statements' settings and the day numbers.
// Carries: BudgetStatements802, BudgetStatements803, BudgetStatements902, kRoundBudgets,
// kClearDayNumbers, RunPostStatements, TKessanSettings, KessanSettingsOf, WriteKessanSettings.

#include <QStringList>

struct TSystemDef;

// 8.0.2: for corporation data (DATATYPE 1) the budget groups of the edition (none for an
// edition other than 0, 1 and 2), the twelve corporation rules and the four account-group
// updates; nothing for other data.
QStringList BudgetStatements802(int dataType, int edition);
// 8.0.3: for individual data (DATATYPE 2) the budget groups of the edition and code type,
// the ten individual rules and the two account-group updates; nothing for other data.
QStringList BudgetStatements803(int dataType, int codeType, int edition);
// 9.0.2: for medical-corporation data (DATATYPE 3) the twelve medical rules and the four
// account-group updates; nothing for other data.
QStringList BudgetStatements902(int dataType);

// 9.0.3: the budgets of the three years rounded to whole yen.
extern const char kRoundBudgets[];
// 9.0.5 (federation edition): the journal's day numbers cleared.
extern const char kClearDayNumbers[];

// Runs each statement by itself on one query of the accounting transaction; errors pass on.
void RunPostStatements(const QStringList& statements);

// The seven settings of KESSAN row 1 that 9.0.4 writes.
struct TKessanSettings
{
    int ZEROKAMOKUPRINT = 0, ZEROPRINT = 0, SONSHITUSANKAKU = 0, SOTOWAKUKAHEN = 0, FUSAINOBUKAIPAGE = 0,
        HANBAIHIKUMIIRE = 0, TEGATASOSAI = 0;
};

// Corporation data take the signed-on operator's statement settings; other data all 0.
TKessanSettings KessanSettingsOf(int dataType, const TSystemDef& operatorSettings);
// Writes them into KESSAN row 1, as bound parameters; errors pass on.
void WriteKessanSettings(const TKessanSettings& s);
