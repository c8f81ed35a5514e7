#include "app/FirstPaint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/tests/AppTestApp.h"

namespace {

// Longer than any of these tests runs: the work waits for the paint.
constexpr int kNoPaintMs = 600000;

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
    RunAfterFirstPaint(window, kNoPaintMs, [&] { ++runs; });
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
        RunAfterFirstPaint(neverPainted, 0, [&] { ++runs; });
    }
    {
        QWidget paintedThenClosed;
        RunAfterFirstPaint(paintedThenClosed, 0, [&] { ++runs; });
        paint(paintedThenClosed);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

// A window that is never painted (held unmapped, on another desktop) does not keep the work
// waiting: it runs once when the time is up, and a paint after that does not run it again.
TEST(FirstPaint, AWindowNeverPaintedGetsItsWorkRunWhenTheTimeIsUp)
{
    TestApp();
    QWidget window;
    int runs = 0;
    RunAfterFirstPaint(window, 100, [&] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    QElapsedTimer clock;
    clock.start();
    while (runs == 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(runs, 1);
    paint(window);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
