/*
 * Splits a calling program's single argument at its commas and converts the items, leaving the
 * verdict in Valid.
 */
#include "app/CallerArgs.h"

TCallerArgs ParseCallerArgs(const QStringList& args)
{
    TCallerArgs a;
    if (args.isEmpty())
        return a;
    a.Given = true;
    if (args.size() > 1) {
        a.Valid = false;
        return a;
    }
    const QStringList items = args.first().split(QLatin1Char(','));
    // A missing item reads as an empty string, which fails the number conversion, so "5,7" is
    // refused with Window still 5.
    const auto item = [&](int i) { return i < items.size() ? items.at(i) : QString(); };
    bool windowOk = false;
    bool messageOk = false;
    bool functionOk = false;
    a.Window = item(0).trimmed().toLongLong(&windowOk, 10);
    a.MessageNo = item(1).trimmed().toInt(&messageOk, 10);
    a.FunctionId = item(2).trimmed().toInt(&functionOk, 10);
    a.ExportFileName = item(3);
    if (!windowOk)
        a.Window = 0;
    a.Valid = items.size() >= 4 && windowOk && messageOk && functionOk && !a.ExportFileName.trimmed().isEmpty();
    return a;
}
