#pragma once
// The PDF printer of the print benchmarks (installed as the current printer by the
// caller), timed from a run's first job to its last, so that the progress dialog's
// start-up delay is left out, and as a whole, which is what the user waits.

#include <QElapsedTimer>

#include "print/PrintDataFile.h"
#include "print/QtPrinterBackend.h"
#include "print/TPPgvDEF.h"

class TimedPdfPrinter : public QtPrinterBackend
{
public:
    bool BeginJob(const QString& title) override
    {
        if (!m_timer.isValid())
            m_timer.start();
        return QtPrinterBackend::BeginJob(title);
    }
    bool EndJob() override
    {
        const bool ended = QtPrinterBackend::EndJob();
        Elapsed = m_timer.nsecsElapsed() / 1e6;
        return ended;
    }
    void Restart() { m_timer.invalidate(); }
    double Elapsed = 0; // ms, first job to last
    double Whole = 0;   // ms of the whole printing run, the progress dialog's wait included

    // Prints the data file (A4, no print dialog); its ms, or -1 when the run failed.
    double PrintTimed(const QString& dataFile, const QString& jobName)
    {
        TPPgvDEF def;
        def.DataFile = dataFile;
        def.JobName = jobName;
        def.PaperSize = 9;
        def.PrinterDialog = false;
        Restart();
        QElapsedTimer whole;
        whole.start();
        const bool printed = PrintDataFile(def) == -1;
        Whole = whole.nsecsElapsed() / 1e6;
        return printed ? Elapsed : -1;
    }

private:
    QElapsedTimer m_timer;
};
