#pragma once
// Definitions that a system database at the newest version may still hold in an older
// form, because the suite corrected them after the step that made them and no later step
// defines them again: each is brought to its current form when the database is checked
// before use, without a version of its own.
// Carries: RepairSystemDb.

// Redefines the catalogue procedure SP_DATALIST_INSERT when it holds the known four-digit
// body (row 10,001 given the folder of row 1). A current body, and a body of another build
// (a newer program sharing the database), are left as they are; nothing is written then.
// When the account may not redefine it, the operator is told once in the run, naming the
// account and the database, and the data places refuse rows past 9,999 while it stays.
// A failure is logged and answers false; the database stays usable as it was.
bool RepairSystemDb();
