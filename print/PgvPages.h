#pragma once
// Page structure of a print data or form file: pages are separated by lines that
// begin with "E;", and a page may carry its own "ORIENTATION" record.

#include <QStringList>

#include "print/PgvTextFile.h"

// Lines that begin with "E;" plus one.
int PgvPageCount(const QStringList& lines);
// One entry per page of the file's index, "0" portrait or "1" landscape: the page's
// last ORIENTATION record, else defaultOrientation.
QStringList PgvPageOrientations(const PgvTextFile::Index& index, int defaultOrientation);
