// Escape in a window the data selection opens closes that window only: the box closes as the
// key goes down, and the release that then lands on the data selection does not cancel it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "selection/tests/SelectionCatalogueTest.h"
#include "ui/dialogs/HtmlHelp.h"

namespace {

// Runs act once the widget is on screen, from the event loop (a modal loop's included).
void whenShown(QWidget& widget, std::function<void()> act)
{
    QTimer::singleShot(0, &widget, [&widget, act] {
        if (widget.isVisible())
            act();
        else
            whenShown(widget, act);
    });
}

class SubWindowEscapeTest : public SelectionCatalogueTest
{
protected:
    // Escape goes down in the window and comes up where the operator's focus then is: on the
    // data selection, once the window has closed and its loop has ended.
    void escapeIn(QDialog& window, TDataSentakuBox& module)
    {
        whenShown(window, [&] {
            QTest::keyPress(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Escape);
            closedByThePress = !window.isVisible();
            if (window.isVisible())
                window.reject();
            QTimer::singleShot(0, &module, [&module] { QTest::keyRelease(gridOf(module), Qt::Key_Escape); });
        });
    }

    bool closedByThePress = false;
};

} // namespace

TEST_F(SubWindowEscapeTest, EscapeClosesOnlyTheWindowItWentDownIn)
{
    const QStringList suite = {QStringLiteral("SyoriType=1")};
    const QStringList wizard = {QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=-13"),
                                QStringLiteral("CodeType=0"), QStringLiteral("DataVerMajor=10")};
    const auto key = [](Qt::Key k) {
        return [k](TDataSentakuBox& module) { QTest::keyClick(gridOf(module), k); };
    };
    const auto infoButton = [](TDataSentakuBox& module) {
        module.findChild<QPushButton*>(QStringLiteral("btnDataInfo"))->click();
    };
    struct Case { const char* name; QStringList params; int rec; std::function<void(TDataSentakuBox&)> open; };
    const Case cases[] = {
        {"F1's help box", suite, 1, key(Qt::Key_F1)},
        {"F7's データの復元", suite, 2, key(Qt::Key_F7)},
        {"情報's データの詳細情報", suite, 1, infoButton},
        {"情報 in the wizard", wizard, 1, infoButton},
    };
    const auto savedOpener = HtmlHelpOpener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closedByThePress = false;
        std::unique_ptr<TDataSentakuBox> module = openModule(c.params);
        HtmlHelpOpener = [&](const QUrl&) { // the route's warning for a page not installed
            QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("ヘルプファイルが見つかりません。"),
                            QMessageBox::Ok, module.get());
            escapeIn(box, *module);
            box.exec();
            return 0;
        };
        messages.onDialog = [&](QObject* dialog) { // the route runs the suite's own windows so
            auto* window = qobject_cast<QDialog*>(dialog);
            escapeIn(*window, *module);
            return window->exec();
        };
        bool openAfterTheRelease = false;
        whenShown(*module, [&] {
            QApplication::setActiveWindow(module.get());
            selectRow(*module, c.rec);
            gridOf(*module)->setFocus();
            c.open(*module);
            QTimer::singleShot(0, module.get(), [&] { // after the release
                openAfterTheRelease = module->isVisible();
                if (openAfterTheRelease)
                    module->ESCClick();
            });
        });
        module->Run(1);
        EXPECT_TRUE(closedByThePress) << "the window did not open or did not close on Escape";
        EXPECT_TRUE(openAfterTheRelease);
        messages.onDialog = nullptr;
    }
    HtmlHelpOpener = savedOpener;
}
