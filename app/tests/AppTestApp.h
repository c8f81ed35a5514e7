#pragma once
// The one QApplication of the app tests. It is never destroyed: torn down among the
// process's static objects it would outlive the platform that owns its input devices.

#include <QApplication>

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "qxrendo";
    static char* argv[] = {name, nullptr};
    static auto* app = qApp ? qobject_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *app;
}
