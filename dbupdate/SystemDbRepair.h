#pragma once
// Definitions that a system database at the newest version may still hold in an older
// form, because the suite corrected them after the step that made them and no later step
// defines them again: each is brought to its current form when the database is checked
// before use, without a version of its own.
// Carries: RepairSystemDb.

// Redefines the catalogue procedure SP_DATALIST_INSERT when its stored source is not the
// current one (the one that gives a row above 9,999 a folder of its own). Reads first and
// changes nothing on a current database. A failure is logged and answers false; the
// database stays usable as it was.
bool RepairSystemDb();
