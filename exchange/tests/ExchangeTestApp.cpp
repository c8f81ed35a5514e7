// The one QApplication of the exchange tests' widget cases.
#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace {

class ExchangeQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "exchange_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));
    }

    // The application ends before the exit handlers run, as in the programs: Qt's host-name
    // lookups finish with it, instead of racing the library's own teardown at exit.
    void TearDown() override { delete qApp; }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ExchangeQtEnvironment);

} // namespace
