#pragma once
// The one application object of the app tests, the program's own. It is never destroyed:
// torn down among the process's static objects it would outlive the platform that owns
// its input devices.

#include <QApplication>

#include "app/GuardedApplication.h"

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "qxrendo";
    static char* argv[] = {name, nullptr};
    static auto* app = qApp ? qobject_cast<QApplication*>(qApp) : new GuardedApplication(argc, argv);
    return *app;
}
