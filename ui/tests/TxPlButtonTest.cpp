// The panel button: caption placement, modal result, focus refusal, pictures.

#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/TxPlButton.h"

TEST(TxPlButton, EvenCaptionSpreadsOverTheWidth)
{
    TxPlButton button;
    button.resize(75, 26);
    button.CaptionA().SetCaption(QStringLiteral("検索"));
    // Even spreading leaves 2 pixels free on each side: in a width of 75 the first character
    // starts at 2 and the last one ends at 75 - 2 = 73.
    button.CaptionA().SetAlignment(TxPlBtnCaption::taEven);
    const QVector<int> xs = button.CaptionCharX(button.CaptionA());
    ASSERT_EQ(xs.size(), 2);
    EXPECT_EQ(xs[0], 2);
    EXPECT_EQ(xs[1] + button.fontMetrics().horizontalAdvance(QChar(0x7D22)), 73);
}

TEST(TxPlButton, FixedCaptionTop)
{
    TxPlButton button;
    button.resize(90, 40);
    button.CaptionA().SetCaption(QStringLiteral("F12"));
    button.CaptionB().SetCaption(QStringLiteral("選択"));
    // Setting a fixed top also switches vertical centring off. The second caption then follows one
    // font height plus 4 pixels below the first, so a height of 13 would give 7 + 13 + 4 = 24.
    button.SetCaptionTop(7);
    EXPECT_FALSE(button.CaptionVertCenter());
    const auto tops = button.CaptionTops();
    EXPECT_EQ(tops.first, 7);
    EXPECT_EQ(tops.second, 7 + button.fontMetrics().height() + 4);
}

TEST(TxPlButton, ClickGivesTheDialogItsModalResult)
{
    struct Case { const char* name; int result; bool closes; };
    // A result of 0 is still written to the dialog but leaves it open; 1 and 2 close it.
    const Case cases[] = {{"OK", 1, true}, {"cancel", 2, true}, {"zero", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        // A fresh dialog already has result 0, so without this 5 the "zero" row would pass even if
        // the click wrote nothing.
        dialog.setResult(5);
        auto* button = new TxPlButton(&dialog);
        button->SetModalResult(c.result);
        button->CaptionA().SetCaption(QStringLiteral("ＯＫ"));
        ShowActive(&dialog);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
    }
}

TEST(TxPlButton, WithoutHasFocusAClickTakesNoFocusAndEscapeIsNotTaken)
{
    QDialog dialog;
    auto* other = new TxPlButton(&dialog);
    auto* button = new TxPlButton(&dialog);
    button->move(0, 40);
    button->SetHasFocus(false);
    button->SetCancel(true);
    bool clicked = false;
    QObject::connect(button, &TxPlButton::clicked, [&] { clicked = true; });
    ShowActive(&dialog);
    other->setFocus();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(clicked); // the click itself still counts
    EXPECT_EQ(QApplication::focusWidget(), other);
    // The mouse click above set the flag; it is cleared so that the last check sees only what
    // Escape does.
    clicked = false;
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_FALSE(clicked);
}

TEST(TxPlButton, EscapeClicksTheCancelButton)
{
    QDialog dialog;
    auto* ok = new TxPlButton(&dialog);
    ok->SetModalResult(1);
    auto* cancel = new TxPlButton(&dialog);
    cancel->SetCancel(true);
    cancel->SetModalResult(2);
    ShowActive(&dialog);
    ok->setFocus();
    // The key goes to the other button, and QDialog's own Escape handling would give 0, so a
    // result of 2 can only come from the cancel button being clicked.
    QTest::keyClick(ok, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2);
}

TEST(TxPlButton, OnlyBitmapsAndIconsAreTaken)
{
    QTemporaryDir dir;
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
    const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(img.save(bmp, "BMP"));
    // Asserted so that the empty picture below means a refused format and not a missing file.
    ASSERT_TRUE(img.save(jpg, "JPG"));
    TxPlButton button;
    button.Image().LoadPicture(bmp);
    EXPECT_FALSE(button.Image().Picture().isNull());
    // Loaded over the bitmap on purpose: a refused file also clears the picture held before.
    button.Image().LoadPicture(jpg);
    EXPECT_TRUE(button.Image().Picture().isNull());
}

TEST(TxPlButton, GradationRunsFromBeginToEndColour)
{
    QDialog dialog;
    auto* button = new TxPlButton(&dialog);
    button->SetButtonStyle(TxPlButton::bsFlatNoFrame);
    button->resize(90, 26);
    button->CaptionA().SetCaption(QStringLiteral("キャンセル"));
    button->SetGradEndColor(QColor(0xB6, 0xB6, 0xB6));
    ShowActive(&dialog);
    // Rows run from 0 to 25 at a height of 26, so the two pixels read are the first and last of
    // one column near the right edge. No begin colour is set here, so white is the default.
    const QImage shot = button->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(85, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(85, 25)), QColor(0xB6, 0xB6, 0xB6));
    SaveScreenshot(button, QStringLiteral("TxPlButton"));
}
