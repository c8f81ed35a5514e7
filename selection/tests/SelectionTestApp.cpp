// The one QApplication of the selection tests' widget cases.
#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace {

class SelectionQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QApplication keeps a reference to argc and the argv pointers, so they must outlive this
        // call.
        static int argc = 1;
        static char name[] = "selection_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));
    }
};

// Registers during static initialisation, before the tests run; GoogleTest then owns the
// environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SelectionQtEnvironment);

} // namespace
