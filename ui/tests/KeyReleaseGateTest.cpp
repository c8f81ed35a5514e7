// A key's release acts only in the window that saw its press: Escape that closes a box as it
// goes down does not close the window beneath the box as it comes up.

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/dialogs/TBSDI.h"

TEST(KeyReleaseGate, AWindowActsOnlyOnAReleaseWhosePressItSaw)
{
    enum class PressIn { TheWindow, ABoxClosedByThePress, NoWindow };
    struct Case { const char* name; PressIn press; bool windowCloses; };
    const Case cases[] = {
        {"press and release in the window", PressIn::TheWindow, true},
        {"press closes a box over it, release lands on it", PressIn::ABoxClosedByThePress, false},
        {"press in another program, release lands on it", PressIn::NoWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBSDI window(nullptr, TBSDI::bsDialog); // Esc closes it on release
        window.ProcessHistory = window.SizeSaving = window.CompanyReload = false;
        ShowActive(&window);
        if (c.press == PressIn::TheWindow)
            QTest::keyPress(&window, Qt::Key_Escape);
        if (c.press == PressIn::ABoxClosedByThePress) {
            QDialog box(&window); // a plain dialog closes as Esc goes down
            QTimer::singleShot(0, &box, [&box] { QTest::keyPress(&box, Qt::Key_Escape); });
            EXPECT_EQ(box.exec(), QDialog::Rejected);
        }
        QTest::keyRelease(&window, Qt::Key_Escape);
        EXPECT_EQ(window.isVisible(), !c.windowCloses);
    }
}
