#pragma once
// The PDF printer of the print benchmarks, timed from a run's first job to its last, so
// that the progress dialog's start-up delay is left out.

#include <QElapsedTimer>

#include "print/QtPrinterBackend.h"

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
    double Elapsed = 0; // ms

private:
    QElapsedTimer m_timer;
};
