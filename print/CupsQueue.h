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
    NoScheduler, // no scheduler is set up on this machine (nothing names one, no socket)
    Unusable,    // a scheduler is set up, but its client library cannot be loaded or lacks functions
    Unreachable, // a scheduler set up refuses the connection (down, killed)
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

// A paper a queue offers, as its scheduler names it; sizes and the margins the printer
// cannot print in, in hundredths of a millimetre.
struct CupsPaper
{
    QString Media;
    int Width = 0;
    int Length = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    int Top = 0;
};

struct CupsPapers
{
    QList<CupsPaper> Papers;
    CupsPaper Default; // no Media when the scheduler names none
};

// True when this machine is set up to reach a scheduler: CUPS_SERVER, a ServerName in
// the client.conf files libcups reads, or, where none is named, the scheduler's socket.
// Only where none is set up, or QX_NO_PRINTER is 1, is there no scheduler; one set up that
// cannot be reached (also one named by a socket that is gone) is a fault to tell.
bool SchedulerConfigured();
// The scheduler's queues.
CupsOutcome ListCupsQueues(CupsQueues& queues);
// The papers of a queue ("queue" or "queue/instance") and its default paper.
CupsOutcome ReadCupsPapers(const QString& queue, CupsPapers& papers);
// Answered when the scheduler accepted the job.
CupsOutcome SubmitToCups(const CupsJob& job);
