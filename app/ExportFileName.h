#pragma once
// Where the intermediate file goes. A name without a folder part lies in the documents
// folder; the summary, the save and "Velkarn.ini" all use the one path made here.
// Carries: ResolveExportFileName.

#include <QString>

// documentsFolder ends with a separator, so a bare name gets two in a row, as the summary
// has always shown it; any other name is kept as given.
QString ResolveExportFileName(const QString& name, const QString& documentsFolder);
