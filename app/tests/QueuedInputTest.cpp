// Input the window system kept while the main thread worked without its event loop: when the
// work ends it is taken in and dropped, keys and clicks meant for the window alike, without a
// timer served on the way; what the operator types afterwards arrives. On a real X server.

#include "app/QueuedInput.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

#include "app/tests/AppTestApp.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/XInputChild.h"

namespace {

// xdotool on this process's display; true once the X server has taken the input.
bool xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(XInputChild::XdotoolPath(), args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

TEST(QueuedInputChild, Run)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the queued-input test";
    TestApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("次へ"), &window);
    layout->addWidget(edit);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    const QPoint at = button->mapToGlobal(button->rect().center());

    // A timer that falls due during the work: it is the event loop's to serve, after the drop.
    bool timerRan = false;
    QTimer::singleShot(1, [&] { timerRan = true; });
    // The work: the main thread busy, its event loop not running, while the operator types and
    // clicks.
    bool typed = false;
    std::thread typist([&] {
        typed = xdotool({QStringLiteral("type"), QStringLiteral("abc")})
                && xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")});
    });
    typist.join();
    ASSERT_TRUE(typed);
    DiscardQueuedInput(&window);
    EXPECT_FALSE(timerRan) << "a timer was served inside";
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(clicks, 0);

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("d")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QLatin1String("d"); }, 10000)) << qPrintable(edit->text());
    EXPECT_TRUE(timerRan);
}

TEST(QueuedInput, WhatWasTypedAndClickedDuringTheWorkIsDroppedAndNothingElseRuns)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XInputChild child(xserver, QStringLiteral("QueuedInputChild.Run"));
    EXPECT_TRUE(child.Finish()) << child.Output().constData();
}

} // namespace
