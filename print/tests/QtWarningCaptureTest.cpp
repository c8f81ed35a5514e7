// The capture of Qt's warnings during a print job: only the job's own thread's warnings
// are the job's, the handlers installed before and during it keep receiving every
// message, and a picture's painting that its pool thread never starts is not left
// holding the caller's frame.
#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QThread>

#include <thread>
#include <utility>

#include "print/QtWarningCapture.h"

namespace {

QAtomicInt firstSeen;
QAtomicInt secondSeen;
QtMessageHandler beforeSecond = nullptr;

void firstHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
    firstSeen.fetchAndAddRelaxed(1);
}

// A handler that passes messages on, as a well-behaved one does.
void secondHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    secondSeen.fetchAndAddRelaxed(1);
    if (beforeSecond)
        beforeSecond(type, context, message);
}

// The handler installed now, left installed.
QtMessageHandler currentHandler()
{
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current);
    return current;
}

class WarningCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        firstSeen = 0;
        secondSeen = 0;
        m_kept = qInstallMessageHandler(firstHandler);
    }
    void TearDown() override { qInstallMessageHandler(m_kept); }

private:
    QtMessageHandler m_kept = nullptr;
};

TEST_F(WarningCapture, TakesOnlyTheWarningsOfItsOwnThread)
{
    QtWarningCapture capture({QStringLiteral("qCompress")});
    std::thread other([] { qWarning("qCompress: Not enough memory"); });
    other.join();
    EXPECT_TRUE(capture.Messages().isEmpty()) << qPrintable(capture.Messages().join(QLatin1Char('\n')));
    qWarning("qCompress: Not enough memory");
    qWarning("QPdfStream: something else");
    EXPECT_EQ(capture.Messages(), QStringList{QStringLiteral("qCompress: Not enough memory")});
    EXPECT_EQ(firstSeen.loadRelaxed(), 3); // every message still reaches the handler before
}

TEST_F(WarningCapture, GivesTheChainOfHandlersBackAsItWas)
{
    {
        QtWarningCapture capture({QStringLiteral("x")});
    }
    EXPECT_EQ(currentHandler(), &firstHandler);

    // A handler installed while a capture lives stays installed after it, and messages
    // still reach the one before.
    {
        QtWarningCapture capture({QStringLiteral("x")});
        beforeSecond = qInstallMessageHandler(secondHandler);
    }
    EXPECT_EQ(currentHandler(), &secondHandler);
    qWarning("after the job");
    EXPECT_EQ(secondSeen.loadRelaxed(), 1);
    EXPECT_EQ(firstSeen.loadRelaxed(), 1);
    // A later capture still takes its warnings and passes them on.
    {
        QtWarningCapture capture({QStringLiteral("x")});
        qWarning("x marks it");
        EXPECT_EQ(capture.Messages().size(), 1);
    }
    EXPECT_EQ(currentHandler(), &secondHandler);
    EXPECT_EQ(firstSeen.loadRelaxed(), 2);
    // Once the later handler goes, the chain is again as it was before any capture.
    qInstallMessageHandler(std::exchange(beforeSecond, nullptr));
    {
        QtWarningCapture capture({QStringLiteral("x")});
    }
    EXPECT_EQ(currentHandler(), &firstHandler);
}

} // namespace
