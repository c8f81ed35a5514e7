/*
 * Changes the current printer's settings by read, modify and write: a setter copies the whole
 * device record, alters a few fields and hands the record back, so whatever it does not name
 * returns as it was read. The printer is looked up again on each call, and the class keeps no
 * state of its own. The bodies run inside guarded, which turns a std::exception into a log entry
 * and a fallback value.
 */
#include "print/TVDBPrint.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "print/PgvErrorLog.h"
#include "print/PrinterBackend.h"
#include "print/TPPgvDEF.h"

namespace {

// The fallback also fixes the return type, so the result of fn is converted to it. Setters have
// nothing to return and pass a dummy true. An exception not derived from std::exception still
// reaches the caller.
template <typename Fn>
auto guarded(const char* name, auto fallback, Fn fn) -> decltype(fallback)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("Vdb.") + QLatin1String(name), ExceptionText(e));
        return fallback;
    }
}

} // namespace

int TVDBPrint::GetPaperNumber(const QString& name, int length, int def, int width)
{
    return guarded("GetPaperNumber", def, [&] {
        const QList<PrinterPaper> papers = CurrentPrinter().Papers();
        // The names are searched to the end before a size is compared, so an exact name wins over
        // an earlier paper that merely fits.
        for (const PrinterPaper& p : papers) {
            if (p.Name == name)
                return p.Code;
        }
        if (length >= 1 && width >= 1) {
            for (const PrinterPaper& p : papers) {
                // In tenths of a millimetre and strict: a length of 2970 accepts 2961 to 2979.
                // Sides are not swapped, so a turned sheet does not match.
                if (qAbs(p.Length - length) < 10 && qAbs(p.Width - width) < 10)
                    return p.Code;
            }
        }
        return def;
    });
}

int TVDBPrint::GetPaper()
{
    return guarded("GetPaper", 0, [] { return CurrentPrinter().PaperCode(); });
}

void TVDBPrint::SetPaper(int code)
{
    guarded("SetPaper", true, [&] {
        PrinterDevMode dm = CurrentPrinter().DevMode();
        dm.PaperCode = code;
        dm.FieldMask |= kDmPaperSize;
        CurrentPrinter().SetDevMode(dm);
        return true;
    });
}

void TVDBPrint::SetTTOption(int value)
{
    guarded("SetTTOption", true, [&] {
        PrinterDevMode dm = CurrentPrinter().DevMode();
        dm.TrueTypeOption = value;
        CurrentPrinter().SetDevMode(dm);
        return true;
    });
}

void TVDBPrint::SetUserPaperSize(int length, int width)
{
    guarded("SetUserPaperSize", true, [&] {
        PrinterDevMode dm = CurrentPrinter().DevMode();
        dm.PaperLength = length;
        dm.PaperWidth = width;
        dm.FieldMask |= kDmPaperSize | kDmPaperLength | kDmPaperWidth;
        CurrentPrinter().SetDevMode(dm);
        return true;
    });
}

void TVDBPrint::ResetUserPaperSize()
{
    guarded("ResetUserPaperSize", true, [&] {
        PrinterDevMode dm = CurrentPrinter().DevMode();
        dm.PaperLength = 0;
        dm.PaperWidth = 0;
        // Only the two size bits go; the paper size bit that SetUserPaperSize also set stays, as
        // does the paper code.
        dm.FieldMask &= ~(kDmPaperLength | kDmPaperWidth);
        CurrentPrinter().SetDevMode(dm);
        return true;
    });
}

void TVDBPrint::GetDevMode(TPPgvDEF& def)
{
    guarded("GetDevMode", true, [&] {
        const PrinterBackend& printer = CurrentPrinter();
        // One copy serves all the device fields, so they belong to the same moment. Fields of def
        // not assigned here, ColorMode among them, keep what they held.
        const PrinterDevMode dm = printer.DevMode();
        def.DeviceName = dm.DeviceName;
        def.FormName = dm.FormName;
        def.PrinterIndex = printer.PrinterIndex();
        def.PaperLength = dm.PaperLength;
        def.PaperWidth = dm.PaperWidth;
        def.Orientation = dm.Orientation;
        def.Scale = dm.Scale;
        def.Copies = dm.Copies;
        def.PrintQuality = dm.PrintQuality;
        def.Duplex = dm.Duplex;
        def.Collate = dm.Collate;
        def.PaperSource = dm.DefaultSource;
        def.VerticalResolution = dm.YResolution;
        def.FieldMask = dm.FieldMask;
        return true;
    });
}

void TVDBPrint::SetDevMode(const TPPgvDEF& def)
{
    guarded("SetDevMode", true, [&] {
        PrinterDevMode dm = CurrentPrinter().DevMode();
        dm.FieldMask |= kDmCollate;
        dm.Scale = def.Scale;
        dm.Copies = def.Copies;
        // A 0 in the record means no choice was made, and the printer's present value stays.
        if (def.ColorMode != 0)
            dm.ColorMode = def.ColorMode;
        if (def.Duplex != 0)
            dm.Duplex = def.Duplex;
        if (def.PrintQuality != 0)
            dm.PrintQuality = def.PrintQuality;
        dm.Collate = def.Collate;
        CurrentPrinter().SetDevMode(dm);
        return true;
    });
}
