// The one QApplication of the version-up tests: isql is waited for with the event loop
// running, and the dialog cases need widgets.
#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace {

class DbUpdateQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "dbupdate_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DbUpdateQtEnvironment);

} // namespace
