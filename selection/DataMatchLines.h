#pragma once
// The differences between the data set an operation copies or restores from and the one
// it writes over, as the lines of the agreement box.
// Carries: DataMatchLines.

#include <QString>
#include <QStringList>

struct TDataInfomationRec;

// For each difference (company name, first and last day of the fiscal year, fewer
// journals in the source) its heading, the source's and the target's value under the
// operation word ("【貼り付け元】：...") and an empty line; afterCompany follows the company
// lines. Empty when the two agree.
QStringList DataMatchLines(const QString& word, const TDataInfomationRec& source, const TDataInfomationRec& target,
                           const QStringList& afterCompany);
