#pragma once
// The summary page's text: where the data come from and, when nobody else names it, the
// intermediate file. Carries: SummaryText.

#include <QDate>
#include <QString>

// Lines joined by "\n". fileName: empty with a caller (the caller knows its file).
QString SummaryText(const QString& tradeName, int nendo, const QDate& kishu, const QDate& kimatu,
                    const QString& fileName);
