#pragma once
// Hands a finished PDF to a CUPS queue, with the settings of the job, and answers whether
// the scheduler took it: a queue that rejects jobs, or a scheduler out of reach, is a job
// that did not reach the printer. libcups is loaded at the first job.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct CupsJob
{
    QString Queue; // the printer's name, with or without "/instance"
    QString File;  // the PDF
    QString Title;
    QList<QPair<QByteArray, QByteArray>> Options; // IPP attribute names and values
};

// True when the scheduler accepted the job; else false with the scheduler's answer.
bool SubmitToCups(const CupsJob& job, QString& error);
