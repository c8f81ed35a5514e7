#include "app/FirstPaint.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/tests/AppTestApp.h"

namespace {

void paint(QWidget& window)
{
    QPaintEvent event(window.rect());
    QCoreApplication::sendEvent(&window, &event);
}

TEST(FirstPaint, TheWorkRunsOnceAfterTheFirstPaintFromTheEventLoop)
{
    TestApp();
    QWidget window;
    int runs = 0;
    RunAfterFirstPaint(window, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0); // not painted yet
    paint(window);
    EXPECT_EQ(runs, 0); // queued behind the paint, not inside it
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    paint(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(FirstPaint, AWindowGoneBeforeTheRunTakesItsWorkAlong)
{
    TestApp();
    int runs = 0;
    {
        QWidget neverPainted;
        RunAfterFirstPaint(neverPainted, [&] { ++runs; });
    }
    {
        QWidget paintedThenClosed;
        RunAfterFirstPaint(paintedThenClosed, [&] { ++runs; });
        paint(paintedThenClosed);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

} // namespace
