#pragma once
// The header block of a print data file (26 lines between two 70-character markers),
// the marker test every reader applies, and the look-up of one header value.

#include <QString>
#include <QStringList>

inline const QString kPgvMarker = QStringLiteral("*PAGIVENT*");
inline const QString kPgvVersion = QStringLiteral("VCL.2.5");

struct PgvHeaderFields
{
    QString Path; // folder of the data file, no trailing separator
    QString Date; // "yyyy/mm/dd"
    QString Title;
    QString FormFile;
    int PaperSize = 9;
    int OutputPaper = 0;
    int Orientation = 0;
    int TopMargin = 0;
    int LeftMargin = 0;
    int FormTopMargin = 0;
    int FormLeftMargin = 0;
    int NetColor1 = 0;
    int NetColor2 = 0;
    int UserColor1 = 0;
    int UserColor2 = 0;
    bool FormPrint = true;
    int Copies = 1;
    bool PageNoSwitch = false;
    int PageNoLeft = 0;
    int PageNoTop = 0;
    int PageNoAlignment = 2;
    QString PageNoFormat;
};

QStringList PgvHeaderLines(const PgvHeaderFields& h);
// Whether the file's first 10 characters are "*PAGIVENT*".
bool HasPgvMarker(const QString& path);
// The rest of the first line that begins with key, trimmed; empty when none does.
QString PgvHeaderValue(const QStringList& lines, const QString& key);
// The value as a number ("$" marks hexadecimal); def when missing or not a number.
int PgvHeaderInt(const QStringList& lines, const QString& key, int def);
