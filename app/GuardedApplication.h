#pragma once
// The program's application object with the last guard: an exception that escapes an
// event handler or slot is written to the error log and shown in one error box, and the
// program goes on with the next event. A fault raised while that box is up is only logged.

#include <QApplication>

class GuardedApplication : public QApplication
{
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool m_showing = false;
};
