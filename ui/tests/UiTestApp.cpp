/*
 * Creates the application object the widget tests share and implements their helpers. The
 * environment is registered with GoogleTest during static initialization, and its SetUp runs
 * before the first test. ActWhen only starts a timer and returns, so it must be called before the
 * call that blocks.
 */
#include "UiTestApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            m_app = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));
    }

private:
    QApplication* m_app = nullptr;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

void ShowActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 1000);
}

void ActWhen(std::function<bool()> ready, std::function<void()> act, int timeoutMs)
{
    auto* look = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    look->setInterval(10);
    QObject::connect(look, &QTimer::timeout, [look, clock, ready = std::move(ready), act = std::move(act), timeoutMs] {
        const bool now = ready();
        if (!now && clock->elapsed() < timeoutMs)
            return;
        // Stopped before act runs, since an event loop inside act would let the timer fire again.
        // The running lambda belongs to the timer's connection, hence deleteLater.
        look->stop();
        look->deleteLater();
        if (now)
            act();
    });
    look->start();
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}
