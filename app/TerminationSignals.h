#pragma once
// SIGTERM, SIGINT and SIGHUP as an event of the main loop (a self-pipe), so that a request
// to end runs the program's normal close. The database client puts its own handlers in
// place at its first attach (they would close every connection under the close sequence):
// TakeBack() installs ours again after that. One instance at a time; the handlers that
// were in place before are restored when it is destroyed.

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

signals:
    void Received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] {};
};
