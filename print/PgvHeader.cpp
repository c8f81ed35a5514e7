/*
 * Writes the settings block of a print data file and reads single settings back from lines already
 * loaded. Writer and readers share a plain "*KEY=value" form, one setting a line, so the order of
 * the lines matters only when a key occurs twice. Colours are written in hexadecimal behind a "$",
 * which the integer reader recognises.
 */
#include "print/PgvHeader.h"

#include <QFile>

namespace {

QString boolText(bool b)
{
    return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString hex6(int color)
{
    // The mask keeps the low 24 bits, so a negative colour still fits six digits; 255 is written
    // as "$0000FF".
    return QStringLiteral("$%1").arg(static_cast<uint>(color) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QStringList PgvHeaderLines(const PgvHeaderFields& h)
{
    // The opening line is 10 + 60 characters. The closing one is 61 stars and 9 characters, so it
    // ends with the marker but does not begin with it.
    const QString& marker = kPgvMarker;
    return {
        marker + QString(60, QLatin1Char('*')),
        QStringLiteral("*[SETTING]"),
        QStringLiteral("*PATH=") + h.Path,
        QStringLiteral("*VERSION=") + kPgvVersion,
        QStringLiteral("*DATE=") + h.Date,
        QStringLiteral("*TITLE=") + h.Title,
        QStringLiteral("*FORMFILE=") + h.FormFile,
        QStringLiteral("*PAPERSIZE=%1").arg(h.PaperSize),
        QStringLiteral("*OUTPUTPAPER=%1").arg(h.OutputPaper),
        QStringLiteral("*ORIENTATION=%1").arg(h.Orientation),
        QStringLiteral("*TOPMARGIN=%1").arg(h.TopMargin),
        QStringLiteral("*LEFTMARGIN=%1").arg(h.LeftMargin),
        QStringLiteral("*FORMTOPMARGIN=%1").arg(h.FormTopMargin),
        QStringLiteral("*FORMLEFTMARGIN=%1").arg(h.FormLeftMargin),
        QStringLiteral("*NETC1=") + hex6(h.NetColor1),
        QStringLiteral("*NETC2=") + hex6(h.NetColor2),
        QStringLiteral("*USERC1=") + hex6(h.UserColor1),
        QStringLiteral("*USERC2=") + hex6(h.UserColor2),
        QStringLiteral("*FORMPRINT=") + boolText(h.FormPrint),
        QStringLiteral("*COPIES=%1").arg(h.Copies),
        QStringLiteral("*PAGENOSWITCH=") + boolText(h.PageNoSwitch),
        QStringLiteral("*PAGENOLEFT=%1").arg(h.PageNoLeft),
        QStringLiteral("*PAGENOTOP=%1").arg(h.PageNoTop),
        QStringLiteral("*PAGENOALIGNMENT=%1").arg(h.PageNoAlignment),
        QStringLiteral("*PAGENOFORMAT=") + h.PageNoFormat,
        QString(61, QLatin1Char('*')) + QStringLiteral("PAGIVENT*"),
    };
}

bool HasPgvMarker(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than the marker yields fewer bytes and so compares unequal.
    return f.read(10) == "*PAGIVENT*";
}

QString PgvHeaderValue(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines) {
        // The key is a bare prefix and must include the star and the equals sign: "*PAGENO" would
        // stop at the PAGENOSWITCH line.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

int PgvHeaderInt(const QStringList& lines, const QString& key, int def)
{
    const QString value = PgvHeaderValue(lines, key);
    bool ok = false;
    const int v = value.startsWith(QLatin1Char('$')) ? value.mid(1).toInt(&ok, 16) : value.toInt(&ok, 10);
    return ok ? v : def;
}
