#pragma once
// SIGTERM, SIGINT, SIGHUP and SIGQUIT as an event of the main loop, so that a request to end runs
// the program's normal close. The database client puts its own handlers in place at its
// first attach (they would shut the engine down on a thread of their own, under the attach
// still running and the close sequence): TakeBack() installs ours again after that. A
// program holds the signals back in every thread (HoldInThisThread, first thing in main, so
// every thread it starts inherits it) until the engine's first attach is over, so that no
// handler of the client ever runs; meanwhile the main loop reads them as they come (a
// signalfd), and no request to end waits for a person or for the engine. Open() then
// installs ours (a self-pipe) and lets the signals reach the main thread. One instance at a
// time; the handlers that were in place before are restored when it is destroyed.

#include <QObject>

#include <csignal>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    void TakeBack();
    // Once the engine's first attach is over, or when none will come: TakeBack, then the
    // signals reach the calling thread (the main thread).
    void Open();

    // The run has given its answer (the caller told its result): a request to end from now
    // on changes nothing, also once this instance is gone, so that the process's end and its
    // exit status stay those of the answer given.
    void IgnoreAfterAnswer() { m_ignoreAfter = true; }

    // Whether a request to end has come that the main loop has not read yet (also one held
    // and pending); async-signal-safe counting, for a watchdog on another thread.
    static bool RequestUnread();

    // The signals stay pending for the calling thread and every thread it starts afterwards.
    static void HoldInThisThread();
    // For a program that takes no signal of its own: a signal ends it at once, by the
    // signal, also after the database client's first attach. The client chains to a handler
    // already in place, so this one goes first thing in main; with the default action in
    // place the client would take the signal alone and leave the program running with its
    // attachments shut down.
    static void EndAtOnce();

signals:
    void Received(int signalNumber);

private:
    void drain();
    void readHeld();
    void stopReadingHeld();

    QSocketNotifier* m_notifier = nullptr;
    // Reads the signals held by the calling thread (a signalfd), until Open.
    QSocketNotifier* m_held = nullptr;
    struct sigaction m_previous[4] {};
    bool m_ignoreAfter = false;
};
