// The save and restore dialogs' folder box: folders that share their beginning keep their
// ends in view, and the chosen one shows whole on hover, with the box's hint after it.
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "selection/TPathComboBox.h"

TEST(TPathComboBox, ALongFolderKeepsItsEndAndShowsWholeOnHover)
{
    TPathComboBox box;
    const QString prefix = QStringLiteral("/home/yamada/Documents/quorin/riveruzuvaz/backup/");
    const QString folders[] = {prefix + QStringLiteral("2024-tokyo"), prefix + QStringLiteral("2024-osaka"),
                               QStringLiteral("/mnt/a")};
    for (const QString& folder : folders)
        box.addItem(folder);
    box.setToolTip(QStringLiteral("保存先の場所を選択します。"));
    box.resize(220, box.sizeHint().height());
    box.show();
    QCoreApplication::processEvents();

    struct Case { const char* name; int index; QString end; bool shortened; };
    const Case cases[] = {
        {"first folder", 0, QStringLiteral("tokyo"), true},
        {"second folder", 1, QStringLiteral("osaka"), true},
        {"a folder that fits", 2, QStringLiteral("/mnt/a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.setCurrentIndex(c.index);
        const QString shown = box.ShownText();
        EXPECT_TRUE(shown.endsWith(c.end)) << qPrintable(shown);
        EXPECT_EQ(shown != folders[c.index], c.shortened);
        EXPECT_EQ(box.itemData(c.index, Qt::ToolTipRole).toString(), folders[c.index]); // in the list
        QToolTip::hideText(); // hidden after its fading
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at = box.rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, box.mapToGlobal(at));
        QApplication::sendEvent(&box, &hover);
        const QString tip = c.shortened ? folders[c.index] + QStringLiteral("\n保存先の場所を選択します。")
                                        : QStringLiteral("保存先の場所を選択します。");
        EXPECT_EQ(QToolTip::text(), tip);
    }
}
