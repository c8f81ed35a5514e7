// The operator's driver: a key done again when its window did not come opens that window
// without holding the driver, so the next step still answers it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "tools/e2e/UiDriver.h"

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "qxe2e_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

TEST(UiDriver, AWindowOpenedByTheSecondTryIsAnsweredByTheNextStep)
{
    ensureApplication();
    QDialog dialog;
    int tries = 0;
    bool answered = false;
    UiDriver driver(nullptr, 10);
    // The first key is lost; the second opens a modal window that waits for an operator.
    driver.Step(QStringLiteral("key"), [] { return true; }, [&tries] { ++tries; });
    driver.Step(QStringLiteral("window"),
                UiDriver::OrAgain([&dialog] { return QApplication::activeModalWidget() == &dialog; },
                                  [] { return true; },
                                  [&] {
                                      ++tries;
                                      dialog.exec();
                                  },
                                  100, 2),
                [&] {
                    answered = true;
                    dialog.reject();
                },
                3000);
    // Whatever still waits is closed, so that a driver held by the window ends the test too.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&dialog] { dialog.reject(); });
    rescue.start(4000);
    driver.Start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return driver.Finished() || !driver.Failure().isEmpty(); }, 6000));
    EXPECT_TRUE(driver.Finished()) << driver.Failure().toStdString();
    EXPECT_TRUE(answered);
    EXPECT_EQ(tries, 2);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(UiDriver, NothingIsDoneAgainWhileTheProgramIsBusyOrOnceTheTriesAreSpent)
{
    ensureApplication();
    struct Case { const char* name; bool idle; int times; int expected; };
    const Case cases[] = {
        {"busy", false, 2, 0},
        {"idle, two tries", true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int again = 0;
        UiDriver driver(nullptr, 10);
        driver.Step(QStringLiteral("never"),
                    UiDriver::OrAgain([] { return false; }, [&c] { return c.idle; }, [&again] { ++again; }, 50,
                                      c.times),
                    [] {}, 600);
        driver.Start();
        EXPECT_TRUE(QTest::qWaitFor([&driver] { return !driver.Failure().isEmpty(); }, 3000));
        QCoreApplication::processEvents(); // a try posted before the end still runs
        EXPECT_EQ(again, c.expected);
    }
}

} // namespace
