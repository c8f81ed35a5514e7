// The application's last guard: an exception out of an event handler is logged and shown
// once, and the program goes on.
#include "app/GuardedApplication.h"

#include <QEvent>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/AppTestApp.h"
#include "core/ProcessState.h"
#include "core/TSystemDef.h"
#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

// An event handler that fails with the text of a refused module parameter.
class Thrower : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        throw std::runtime_error("処理タイプに範囲外の値が設定されました。");
    }
    int handled = 0;
};

TEST(GuardedApplication, EscapedExceptionIsLoggedAndShownOnce)
{
    TestApp();
    ResetProcessState();
    QTemporaryDir dir;
    SystemDef().LOGDIR = dir.path();
    struct Case { const char* name; bool nested; int handled, boxes, logLines; };
    const Case cases[] = {
        {"one fault: one box, one record", false, 1, 1, 2},
        {"a fault while handling the first: still one box, both recorded", true, 2, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.filePath(QStringLiteral("ErrFbAccess.log")));
        MessageRecorder messages;
        Thrower thrower;
        messages.onShown = [&](const TMessage&) {
            QEvent again(QEvent::User);
            if (c.nested && thrower.handled == 1) // the second fault comes while the box is up
                QCoreApplication::sendEvent(&thrower, &again);
        };
        QEvent e(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &e));
        EXPECT_EQ(thrower.handled, c.handled);
        ASSERT_EQ(messages.shown.size(), size_t(c.boxes));
        EXPECT_EQ(messages.shown[0].first, QStringLiteral("処理タイプに範囲外の値が設定されました。"));
        EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
        const QStringList log = DmTest::logLines(dir.filePath(QStringLiteral("ErrFbAccess.log")));
        ASSERT_EQ(log.size(), c.logLines);
        EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=QApplication.notify [0] (0) ")));
        EXPECT_TRUE(log[1].endsWith(QStringLiteral("処理タイプに範囲外の値が設定されました。")));
    }
    ResetProcessState();
}

} // namespace
