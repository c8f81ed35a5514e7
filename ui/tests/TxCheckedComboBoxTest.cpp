// The checked combo box: what the closed control shows, single and multiple
// choice, the menu, the drop-down's lines and place, and the closing click.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/TxCheckedComboBox.h"

namespace {

// The list sits in the drop-down, a window of its own, but stays among the box's descendants. It
// can therefore be found and used while the drop-down is closed, and its window() is the
// drop-down.
QListWidget* list(TxCheckedComboBox& box)
{
    return box.findChild<QListWidget*>(QStringLiteral("CheckList"));
}

QLabel* textPanel(TxCheckedComboBox& box)
{
    return box.findChild<QLabel*>(QStringLiteral("TextPanel"));
}

QLabel* dropButton(TxCheckedComboBox& box)
{
    return box.findChild<QLabel*>(QStringLiteral("DropDownButton"));
}

// Ticks or clears item i as a click on its check box would.
void click(TxCheckedComboBox& box, int i)
{
    QListWidgetItem* item = list(box)->item(i);
    // Changing the state makes the list report the item as changed, just as a user's tick does, so
    // the control's own handling runs without opening the drop-down. An index outside the list
    // would give a null item here.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

const QStringList kItems = {QStringLiteral("法人"), QStringLiteral("個人"), QStringLiteral("医療法人"),
                            QStringLiteral("不動産")};

} // namespace

TEST(TxCheckedComboBox, DisplayByStyleAndChoice)
{
    // shown is the text on the closed control and selected is what SelectedText() returns. They
    // are kept apart because the style and the sorting alter only the first.
    struct Case {
        const char* name;
        TxCheckedComboBox::TCHBDispStyle style;
        bool sortDisplay;
        std::vector<int> clicks;
        QString shown;
        QString selected;
        int count;
    };
    // Trace of {3, 0, 3}: item 3 is ticked, then item 0, then item 3 is cleared, so one item is
    // left and its name is shown instead of a count. With {3, 0} and sorting on, the panel shows
    // list order while SelectedText() keeps the order of ticking.
    const Case cases[] = {
        {"count: none", TxCheckedComboBox::dsKensu, false, {}, QStringLiteral("未選択"), QString(), 0},
        {"count: one shows the item", TxCheckedComboBox::dsKensu, false, {2}, QStringLiteral("医療法人"),
         QStringLiteral("医療法人"), 1},
        {"count: three", TxCheckedComboBox::dsKensu, false, {3, 0, 1}, QStringLiteral("3件選択"),
         QStringLiteral("不動産,法人,個人"), 3},
        {"count: ticked and cleared again", TxCheckedComboBox::dsKensu, false, {3, 0, 3}, QStringLiteral("法人"),
         QStringLiteral("法人"), 1},
        {"items in ticking order", TxCheckedComboBox::dsItems, false, {3, 0}, QStringLiteral("不動産,法人"),
         QStringLiteral("不動産,法人"), 2},
        {"items in list order", TxCheckedComboBox::dsItems, true, {3, 0}, QStringLiteral("法人,不動産"),
         QStringLiteral("不動産,法人"), 2},
        {"items: none", TxCheckedComboBox::dsItems, false, {}, QStringLiteral("未選択"), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxCheckedComboBox box;
        box.SetItems(kItems);
        box.SetDispStyle(c.style);
        box.SetSortDisplay(c.sortDisplay);
        // The spies are attached after the setters have run, so only signals caused by the clicks
        // are counted.
        QSignalSpy changes(&box, &TxCheckedComboBox::Change);
        QSignalSpy checks(&box, &TxCheckedComboBox::ClickCheck);
        for (int i : c.clicks)
            click(box, i);
        EXPECT_EQ(textPanel(box)->text(), c.shown);
        EXPECT_EQ(box.SelectedText(), c.selected);
        EXPECT_EQ(box.CheckedCount(), c.count);
        // Clearing counts like ticking: {3, 0, 3} gives three signals of each sort although only
        // one item stays chosen.
        EXPECT_EQ(changes.count(), int(c.clicks.size()));
        EXPECT_EQ(checks.count(), int(c.clicks.size()));
    }
}

TEST(TxCheckedComboBox, SingleChoiceKeepsOnlyTheLastTicked)
{
    TxCheckedComboBox box;
    box.SetItems(kItems);
    box.SetMultiSelect(false);
    click(box, 0);
    click(box, 1);
    EXPECT_EQ(box.SelectedText(), QStringLiteral("個人"));
    EXPECT_EQ(box.CheckedCount(), 1);
    // Ticking item 1 has to clear the check mark of item 0 in the list as well, not just drop it
    // from the text.
    EXPECT_EQ(list(box)->item(0)->checkState(), Qt::Unchecked);
    // The menu is reached through the list's parent, since it belongs to the drop-down and not to
    // the list itself.
    const QList<QAction*> menu = list(box)->parentWidget()->findChild<QMenu*>()->actions();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("&全て選択"));
    EXPECT_FALSE(menu[0]->isEnabled());
    EXPECT_EQ(menu[1]->text(), QStringLiteral("&選択解除"));
}

TEST(TxCheckedComboBox, MenuChecksAndClearsAllAndNewItemsClearTheChoice)
{
    TxCheckedComboBox box;
    box.SetItems(kItems);
    const QList<QAction*> menu = list(box)->parentWidget()->findChild<QMenu*>()->actions();
    QSignalSpy changes(&box, &TxCheckedComboBox::Change);
    menu[0]->trigger();
    EXPECT_EQ(box.SelectedText(), kItems.join(QLatin1Char(',')));
    EXPECT_EQ(textPanel(box)->text(), QStringLiteral("4件選択"));
    menu[1]->trigger();
    EXPECT_EQ(box.SelectedText(), QString());
    EXPECT_EQ(textPanel(box)->text(), QStringLiteral("未選択"));
    // Each menu action reports a single Change for the whole list. One per item would give 8 here
    // instead of 2.
    EXPECT_EQ(changes.count(), 2);
    click(box, 1);
    // The old tick was at index 1, which exists in the new list too. It must still be gone,
    // because a choice does not carry over to other items.
    box.SetItems({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(box.CheckedCount(), 0);
    EXPECT_EQ(textPanel(box)->text(), QStringLiteral("未選択"));
    EXPECT_EQ(list(box)->count(), 2);
}

TEST(TxCheckedComboBox, DropDownLinesAndPlace)
{
    struct Case { const char* name; int items; int columns; int lines; int expected; bool nearBottom; };
    // The values 0 and 25 leave the default of 15 lines in force. For 30 items in two columns an
    // even split would be 15, but 16 lines are expected, one more.
    const Case cases[] = {
        {"lines up to the item count", 4, 0, 15, 4, false},
        {"DropDownLines 0 ignored", 30, 0, 0, 15, false},
        {"DropDownLines 25 ignored", 30, 0, 25, 15, false},
        {"DropDownLines 5", 30, 0, 5, 5, false},
        {"30 items in two columns: 16 lines", 30, 2, 15, 16, false},
        {"near the bottom it opens upwards", 4, 0, 15, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(300, 200);
        // The form owns the box and deletes it at the end of each round.
        auto* box = new TxCheckedComboBox(&form);
        box->move(10, 10);
        QStringList items;
        for (int i = 0; i < c.items; ++i)
            items << QStringLiteral("項目%1").arg(i + 1);
        box->SetItems(items);
        box->SetColumns(c.columns);
        box->SetDropDownLines(c.lines);
        const int screenHeight = form.screen()->geometry().height();
        // Near the bottom the form starts 60 above the screen's end and the box 10 further down,
        // so less than 50 remains below its top edge, too little for four lines under it.
        form.move(0, c.nearBottom ? screenHeight - 60 : 0);
        ShowActive(&form);
        box->setFocus();
        QSignalSpy clicks(box, &TxCheckedComboBox::Click);
        QTest::keyClick(box, Qt::Key_F4);
        ASSERT_TRUE(box->DroppedDown());
        EXPECT_EQ(box->DropDownLineCount(), c.expected);
        EXPECT_EQ(clicks.count(), 1);
        const QRect dropDown = list(*box)->window()->geometry();
        const QPoint below = box->mapToGlobal(QPoint(0, box->height()));
        if (c.nearBottom) {
            // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge.
            // The list has to end exactly where the control begins.
            EXPECT_EQ(dropDown.bottom() + 1, box->mapToGlobal(QPoint(0, 0)).y());
        } else {
            EXPECT_EQ(dropDown.topLeft(), below);
        }
        EXPECT_GE(dropDown.width(), box->width());
        // Framed by a single line, and every line it opens for shown whole inside the frame.
        EXPECT_EQ(list(*box)->frameWidth(), 1);
        const QRect inside = list(*box)->viewport()->rect();
        // The loop does nothing when columns are set, since items then no longer stand one to a
        // line and i would not be a line number.
        for (int i = 0; c.columns == 0 && i < c.expected; ++i)
            EXPECT_TRUE(inside.contains(list(*box)->visualItemRect(list(*box)->item(i)))) << "line " << i + 1;
        if (!c.nearBottom && c.columns == 0 && c.items == 4)
            SaveScreenshot(list(*box)->window(), QStringLiteral("TxCheckedComboBox_list"));
        QTest::keyClick(list(*box), Qt::Key_Escape);
        EXPECT_FALSE(box->DroppedDown());
    }
}

TEST(TxCheckedComboBox, TheClickThatClosesTheListDoesNotReopenIt)
{
    QWidget form;
    form.resize(300, 200);
    auto* box = new TxCheckedComboBox(&form);
    box->move(10, 10);
    box->SetItems(kItems);
    ShowActive(&form);
    QSignalSpy closes(box, &TxCheckedComboBox::CloseUp);
    QSignalSpy buttonClicks(box, &TxCheckedComboBox::ButtonClick);
    // Clicks go through the window, so that an open list sees them first.
    QWindow* window = form.windowHandle();
    // Mapped to the form because the clicks are sent to the form's window and not to the button.
    const QPoint onButton = dropButton(*box)->mapTo(&form, dropButton(*box)->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    ASSERT_TRUE(box->DroppedDown());
    // An open list closes on this click, and the same press must not then reach the button as a
    // request to open. One CloseUp and a closed list show that it did not.
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(closes.count(), 1);
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton); // a new click opens it again
    EXPECT_TRUE(box->DroppedDown());
    // The first and the third click open the list and must count. Whether the closing click counts
    // as well is left open, hence at least 2.
    EXPECT_GE(buttonClicks.count(), 2);
    QTest::keyClick(list(*box), Qt::Key_Escape);
}

TEST(TxCheckedComboBox, KeysInTheListAndInTheClosedControl)
{
    QWidget form;
    // Qt's default tab order follows the order of creation, so before, box and after have to be
    // created in this sequence for the keys below to lead to them.
    auto* before = new QLineEdit(&form);
    auto* box = new TxCheckedComboBox(&form);
    auto* after = new QLineEdit(&form);
    box->move(0, 30);
    after->move(0, 60);
    box->SetItems(kItems);
    click(*box, 0);
    ShowActive(&form);
    struct Case { const char* name; int key; Qt::KeyboardModifiers mods; QWidget* focus; };
    const Case cases[] = {
        {"Enter in the list moves on", Qt::Key_Return, Qt::NoModifier, after},
        {"Tab in the list moves on", Qt::Key_Tab, Qt::NoModifier, after},
        {"Shift+Tab in the list moves back", Qt::Key_Backtab, Qt::ShiftModifier, before},
        {"Escape closes and stays", Qt::Key_Escape, Qt::NoModifier, box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has to start from the box again, as the row before may have moved the focus to
        // a neighbour.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F4);
        ASSERT_TRUE(box->DroppedDown());
        QTest::keyClick(list(*box), Qt::Key(c.key), c.mods);
        EXPECT_FALSE(box->DroppedDown());
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
    }
    box->setFocus();
    // With the list closed Enter goes to the control itself and moves on just the same.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), after);
    // Enter has just moved the focus away; it is put back so that the picture shows the control
    // focused.
    box->setFocus();
    SaveScreenshot(box, QStringLiteral("TxCheckedComboBox"));
}
