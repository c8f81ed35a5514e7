#pragma once
// The printer's scheduler (CUPS): its queues, and a finished PDF handed to a queue with
// the settings of the job. Every call is bounded and can be cancelled by the operator
// (see print/SchedulerWait.h), and the scheduler's own answer is kept for the log: a
// queue that rejects jobs, a scheduler out of reach or silent, is a job that did not
// reach the printer. libcups is loaded at the first call.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct CupsJob
{
    QString Queue; // the printer's name, with or without "/instance"
    QString File;  // the PDF
    QString Title;
    QList<QPair<QByteArray, QByteArray>> Options; // IPP attribute names and values
};

enum class CupsEnd {
    Answered,    // the scheduler answered and took the request
    NoScheduler, // no scheduler on this machine: where it would listen there is nothing
    Unreachable, // a scheduler's socket is there but refuses the connection (killed)
    Refused,     // the scheduler answered no
    NoAnswer,    // the scheduler did not answer within the bound
    Cancelled,   // the operator cancelled the wait
};

struct CupsOutcome
{
    CupsEnd End = CupsEnd::Refused;
    QString Error; // the scheduler's own answer, or why there was none
};

struct CupsQueues
{
    QStringList Names; // "queue" or "queue/instance"
    QString Default;   // empty when the scheduler names none
};

// The scheduler's queues.
CupsOutcome ListCupsQueues(CupsQueues& queues);
// Answered when the scheduler accepted the job.
CupsOutcome SubmitToCups(const CupsJob& job);
