#pragma once
// The catalogue procedure SP_DATALIST_INSERT as a system database holds it: its stored
// body, compared by its code alone, and whether it still gives row 10,001 the folder of
// row 1 (the four-digit rule the suite's first builds defined).
// Carries: DataListProcedureSource, SameProcedureCode, HoldsFourDigitFolderRule.

#include <QString>

class FbTransaction;

// The highest row the four-digit rule gives a folder of its own.
constexpr int kFourDigitRowLimit = 9999;

// The stored body (the text after AS), empty when the procedure is missing; throws FbError.
QString DataListProcedureSource(FbTransaction& tr);
// Whether two bodies hold the same code: comments, white space and letter case aside, as
// the tool that stored a body and the character set of its comments vary.
bool SameProcedureCode(const QString& a, const QString& b);
// Whether the stored body is the known four-digit one; throws FbError.
bool HoldsFourDigitFolderRule(FbTransaction& tr);
