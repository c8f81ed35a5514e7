// The period selectors: captions and selectable periods from the fiscal dates,
// choosing by drag and by keys, how the choice is reported, and the defaults the
// base dialog form gives the selectors it finds by name.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <typeinfo>

#include "UiTestApp.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "ui/controls/TxKikanPanel12.h"
#include "ui/controls/TxKikanPanel16.h"
#include "ui/controls/TxKikanPanel4.h"
#include "ui/dialogs/TBSDI.h"

namespace {

// Feeds fiscal dates, mouse events and key clicks to the 16-, 12- and 4-button panels and reads
// the outcome back through Stno, Edno and the button labels. SetKikanDate comes before any input,
// as it sets the captions, the enabled buttons and the default choice that input then changes. In
// the 16-button panel an extra slot follows each quarter, so July is slot 4 there but button 3 in
// the 12-button one. The last test goes through a small dialog whose selectors are filled from the
// shared company record and system settings, which it saves and puts back.
QStringList captions(const KikanPanelBase& p)
{
    QStringList out;
    for (int i = 0; i < p.ButtonCount(); ++i)
        out << p.Button(i)->text();
    return out;
}

// "1" for an enabled button, "0" for a disabled one.
QString enabledMask(const KikanPanelBase& p)
{
    QString out;
    for (int i = 0; i < p.ButtonCount(); ++i)
        out += p.Button(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Sends the event straight to the label, so a drag goes on reaching the pressed button wherever
// the position lies. As in real Qt events, a move names no button of its own but reports the left
// one as held, while a release names the left button and reports none held.
void sendMouse(QLabel* button, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), QPointF(button->mapToGlobal(pos)), b, held, Qt::NoModifier);
    QApplication::sendEvent(button, &e);
}

// Where the centre of button `to` lies for the held button `from` (the pressed
// button keeps the mouse while dragging).
QPoint overButton(const KikanPanelBase& p, int from, int to)
{
    // Event positions are relative to the label that gets them, so the held button's left edge is
    // taken off: with `from` starting at x 100 and `to` centred on 150, x becomes 50. A drag to
    // the left gives a negative x.
    return QPoint(p.HitRect(to).center().x() - p.HitRect(from).left(), p.HitRect(to).center().y());
}

} // namespace

TEST(TxKikanPanel16, CaptionsAndSelectablePeriodsFromTheFiscalDates)
{
    struct Case {
        const char* name;
        int sime;
        QDate start, end, first;
        bool kessan;
        QString captions;
        QString enabled;
        int lastNo, stno, edno;
    };
    // With closing day 20, the period from 21 April ends on 20 May and is captioned 5, one month
    // after the start date. Entry on 1 July disables slots 0 to 3, that is the first three months
    // and the ・ slot after them. Empty slots still count in the joined string, so the six-month
    // year ends in eight blanks, one for each of slots 8 to 15.
    const Case cases[] = {
        {"April to March, month end", 99, {2019, 4, 1}, {2020, 3, 31}, {2019, 4, 1}, true,
         QStringLiteral("4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決"), QStringLiteral("1111111111111111"), 15, 0, 15},
        {"without the year-end closing", 99, {2019, 4, 1}, {2020, 3, 31}, {2019, 4, 1}, false,
         QStringLiteral("4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 "), QStringLiteral("1111111111111110"), 15, 0, 14},
        {"six-month year", 99, {2019, 4, 1}, {2019, 9, 30}, {2019, 4, 1}, true,
         QStringLiteral("4 5 6 ・ 7 8 9 決        "), QStringLiteral("1111111100000000"), 7, 0, 7},
        {"entry from the fourth month", 99, {2019, 4, 1}, {2020, 3, 31}, {2019, 7, 1}, true,
         QStringLiteral("4 5 6 ・ 7 8 9 ・ 10 11 12 ・ 1 2 3 決"), QStringLiteral("0000111111111111"), 15, 4, 15},
        {"closing day 20 from 21 April", 20, {2007, 4, 21}, {2008, 4, 20}, {2007, 4, 21}, true,
         QStringLiteral("5 6 7 ・ 8 9 10 ・ 11 12 1 ・ 2 3 4 決"), QStringLiteral("1111111111111111"), 15, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxKikanPanel16 p;
        // Decides where the default choice ends: without the closing, slot 15 has no caption and
        // is disabled, so Edno stops at 14 although LastNo stays 15.
        p.SetKESSAN(c.kessan);
        p.SetKikanDate(c.sime, c.start, c.end, c.first);
        EXPECT_EQ(captions(p).join(QLatin1Char(' ')), c.captions);
        EXPECT_EQ(enabledMask(p), c.enabled);
        EXPECT_EQ(p.LastNo(), c.lastNo);
        EXPECT_EQ(p.Stno(), c.stno);
        EXPECT_EQ(p.Edno(), c.edno);
    }
}

// At the form's font (the demo's 9 point ＭＳ Ｐゴシック, whatever face stands in for it) and
// at larger ones, every month caption fits its narrow button instead of running into the next.
TEST(TxKikanPanel16, MonthCaptionsFitTheirButtons)
{
    for (const int points : {9, 12}) {
        SCOPED_TRACE(points);
        QWidget form;
        QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
        f.setPointSize(points);
        form.setFont(f);
        auto* p = new TxKikanPanel16(&form);
        p->SetKikanDate(99, QDate(2019, 4, 1), QDate(2020, 3, 31), QDate(2019, 4, 1));
        ShowActive(&form);
        int twoDigits = 0;
        for (int i = 0; i < 16; ++i) {
            const QLabel* b = p->Button(i);
            SCOPED_TRACE(b->text().toStdString());
            // Measured with the label's own font, whatever the panel made of the form's font. The
            // 2 pixels keep a caption from filling its button to the very edge.
            EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 2);
            twoDigits += b->text().size() == 2;
        }
        // Makes sure the widest captions were really among those measured; empty labels would pass
        // the width check for nothing.
        EXPECT_EQ(twoDigits, 3); // 10, 11 and 12
    }
}

TEST(TxKikanPanel16, SlotsStandForTheirPeriods)
{
    TxKikanPanel16 p;
    p.SetKikanDate(99, QDate(2019, 4, 1), QDate(2019, 9, 30), QDate(2019, 4, 1));
    struct Case { int slot; int period; };
    // In a six-month year the closing moves up to slot 7 but still stands for period 15, its
    // number in a full year. Slot 9 lies past LastNo, here 7, and gives -1.
    const Case cases[] = {{0, 0}, {3, 3}, {6, 6}, {7, 15}, {9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        p.SetStno(c.slot);
        EXPECT_EQ(p.StMonthNo(), c.period);
    }
    p.SetStno(20);
    EXPECT_EQ(p.StMonthNo(), 20); // outside the slots: the number itself
    p.SetEdno(12);
    EXPECT_EQ(p.Edno(), 7); // held at LastNo
}

TEST(TxKikanPanel16, DraggingChoosesARangeOfEnabledPeriods)
{
    struct Case { const char* name; bool kikanMove; int from; std::vector<int> over; bool leaveRows; int stno, edno; };
    // A drag to the left still gives an ascending range: from 9 over 7 to 5 becomes 5 to 9.
    // Starting at 6, the drag takes slot 5, but slot 2 is disabled, so the choice stays at 5 to 6.
    const Case cases[] = {
        {"drag right", true, 5, {6, 9}, false, 5, 9},
        {"drag left", true, 9, {7, 5}, false, 5, 9},
        {"not onto disabled periods", true, 6, {5, 2}, false, 5, 6},
        {"released outside any button keeps the last reached", true, 5, {8}, true, 5, 8},
        {"one period without KikanMove", false, 5, {9}, false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* p = new TxKikanPanel16(&form);
        ShowActive(&form);
        p->SetKikanMove(c.kikanMove);
        p->SetKikanDate(99, QDate(2019, 4, 1), QDate(2020, 3, 31), QDate(2019, 7, 1)); // slots 0-3 disabled
        QSignalSpy ups(p, &KikanPanelBase::MouseUp);
        QLabel* pressed = p->Button(c.from);
        sendMouse(pressed, QEvent::MouseButtonPress, QPoint(5, 5));
        EXPECT_TRUE(p->hasFocus());
        QPoint last;
        for (int to : c.over) {
            last = overButton(*p, c.from, to);
            sendMouse(pressed, QEvent::MouseMove, last);
        }
        // Keeps the x of the last slot but moves the y 30 pixels below the panel. The release
        // follows at the same point, so neither event may change the range already reached.
        if (c.leaveRows) {
            last.setY(p->height() + 30);
            sendMouse(pressed, QEvent::MouseMove, last);
        }
        sendMouse(pressed, QEvent::MouseButtonRelease, last);
        EXPECT_EQ(p->Stno(), c.stno);
        EXPECT_EQ(p->Edno(), c.edno);
        // A whole drag, from press to release, gives a single report however many slots it
        // crossed.
        EXPECT_EQ(ups.count(), 1);
        EXPECT_EQ(p->Button(c.stno)->palette().color(QPalette::Window), p->BackColor());
    }
}

TEST(TxKikanPanel16, KeysMoveAndWidenTheChoiceAndEnterReportsIt)
{
    QWidget form;
    auto* p = new TxKikanPanel16(&form);
    // Gives Enter a widget to pass the focus to; without one, leaving the panel could not be
    // checked.
    auto* next = new QLineEdit(&form);
    next->move(0, 40);
    ShowActive(&form);
    p->SetKikanDate(99, QDate(2019, 4, 1), QDate(2020, 3, 31), QDate(2019, 4, 1));
    p->setFocus(Qt::TabFocusReason);
    QSignalSpy ups(p, &KikanPanelBase::MouseUp);
    struct Step { const char* name; int key; Qt::KeyboardModifiers mods; int stno, edno; };
    // The steps run on one panel, each starting from the choice the one before left. A plain arrow
    // reduces the choice to the period next to its start: the initial 0 to 15 becomes 1 to 1, and
    // later 1 to 2 becomes 0 to 0. With Shift, Stno stays and only Edno moves.
    const Step steps[] = {
        {"Right: one period on", Qt::Key_Right, Qt::NoModifier, 1, 1},
        {"Shift+Right widens", Qt::Key_Right, Qt::ShiftModifier, 1, 2},
        {"Shift+Right widens again", Qt::Key_Right, Qt::ShiftModifier, 1, 3},
        {"Shift+Left narrows", Qt::Key_Left, Qt::ShiftModifier, 1, 2},
        {"releasing Shift keeps it in order", Qt::Key_Shift, Qt::NoModifier, 1, 2},
        {"Left: back to one period", Qt::Key_Left, Qt::NoModifier, 0, 0},
        {"Left stops at the first period", Qt::Key_Left, Qt::NoModifier, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(p, Qt::Key(s.key), s.mods);
        EXPECT_EQ(p->Stno(), s.stno);
        EXPECT_EQ(p->Edno(), s.edno);
        // Stays set while keys make the choice and is cleared once Enter has reported it.
        EXPECT_TRUE(p->KBDMOUSE());
    }
    // Choosing by keys is silent; the report waits for Enter.
    EXPECT_EQ(ups.count(), 0);
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(ups.count(), 1); // leaving does not report a second time
    EXPECT_FALSE(p->KBDMOUSE());
    EXPECT_EQ(QApplication::focusWidget(), next);
    ASSERT_FALSE(ups.isEmpty());
    // Enter reports in the form of a left click at the origin, so a receiver needs no separate
    // path for the keyboard.
    EXPECT_EQ(ups[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(ups[0][2].toPoint(), QPoint(0, 0));
    SaveScreenshot(p, QStringLiteral("TxKikanPanel16"));
}

TEST(TxKikanPanel12, MonthButtonsAndTheirPeriods)
{
    QWidget form;
    auto* p = new TxKikanPanel12(&form);
    auto* next = new QLineEdit(&form);
    next->move(0, 40);
    ShowActive(&form);
    p->SetKikanDate(99, QDate(2019, 4, 1), QDate(2020, 3, 31), QDate(2019, 6, 1));
    EXPECT_EQ(captions(*p).join(QLatin1Char(' ')), QStringLiteral("4 5 6 7 8 9 10 11 12 1 2 3"));
    EXPECT_EQ(enabledMask(*p), QStringLiteral("001111111111"));
    EXPECT_EQ(p->Stno(), 2);
    EXPECT_EQ(p->Edno(), 11);
    struct Case { const char* name; int stno, edno; int keptSt, keptEd, stMon, edMon; };
    // The setters take button numbers from 0, and StMonNo and EdMonNo turn them into the 16-slot
    // numbering, which has an extra slot after each quarter. Button 8 has two quarters before it
    // and becomes 8 + 2 = 10; button 11 becomes 11 + 3 = 14.
    const Case cases[] = {
        {"months 4 to 9 of the year", 3, 8, 3, 8, 4, 10},
        {"reversed: put in order", 8, 3, 3, 8, 4, 10},
        {"beyond the year: held", 0, 15, 0, 11, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is kept from case to case. A reversed pair is in order once both setters have
        // run. Start 0 is accepted although button 0 is disabled here, so the setters do not hold
        // the choice to the selectable months as a drag does.
        p->SetStno(c.stno);
        p->SetEdno(c.edno);
        EXPECT_EQ(p->Stno(), c.keptSt);
        EXPECT_EQ(p->Edno(), c.keptEd);
        EXPECT_EQ(p->StMonNo(), c.stMon);
        EXPECT_EQ(p->EdMonNo(), c.edMon);
    }
    // Enter reports, and leaving reports once more.
    p->setFocus(Qt::TabFocusReason);
    QSignalSpy ups(p, &KikanPanelBase::MouseUp);
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), next);
    // A receiver of MouseUp is called twice for one Enter here, against once from the 16-button
    // panel, so it must bear the repeat.
    EXPECT_EQ(ups.count(), 2);
    EXPECT_FALSE(p->KBDMOUSE());
    SaveScreenshot(p, QStringLiteral("TxKikanPanel12"));
}

TEST(TxKikanPanel4, HalvesOrQuartersFromTheFiscalDates)
{
    struct Case {
        const char* name;
        int btnCnt;
        bool kikanMove;
        QDate first, end;
        QString captions;
        QString visible;
        QString enabled;
        int stno, edno;
    };
    // A quarter stays selectable when the entry date falls inside it: 1 August lies in the second
    // quarter, so only the first is disabled. With two buttons the other two have empty captions,
    // which leave the two trailing blanks.
    const Case cases[] = {
        {"quarters, a whole year", 4, false, {2019, 4, 1}, {2020, 3, 31}, QStringLiteral("1 2 3 4"),
         QStringLiteral("1111"), QStringLiteral("1111"), 0, 3},
        {"quarters from the second", 4, false, {2019, 8, 1}, {2020, 3, 31}, QStringLiteral("1 2 3 4"),
         QStringLiteral("1111"), QStringLiteral("0111"), 1, 3},
        {"halves, second half only", 2, false, {2019, 10, 1}, {2020, 3, 31}, QStringLiteral("上 下  "),
         QStringLiteral("1100"), QStringLiteral("0100"), 1, 1},
        {"quarters with KikanMove: one chosen", 4, true, {2019, 4, 1}, {2020, 3, 31}, QStringLiteral("1 2 3 4"),
         QStringLiteral("1111"), QStringLiteral("1111"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxKikanPanel4 p;
        p.SetBtnCnt(c.btnCnt);
        // Changes the default choice for the same dates: without KikanMove it covers all four
        // quarters, 0 to 3, and with it just the first, 0 to 0.
        p.SetKikanMove(c.kikanMove);
        p.SetKikanDate(99, QDate(2019, 4, 1), c.end, c.first);
        EXPECT_EQ(captions(p).join(QLatin1Char(' ')), c.captions);
        // The panel is never shown, so isVisible would be false for every button. isVisibleTo asks
        // whether a button would appear if its panel did.
        QString visible;
        for (int i = 0; i < 4; ++i)
            visible += p.Button(i)->isVisibleTo(&p) ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(visible, c.visible);
        // Cut to the buttons in use, so the enabled state of hidden ones is left unchecked.
        EXPECT_EQ(enabledMask(p).left(c.btnCnt), c.enabled.left(c.btnCnt));
        EXPECT_EQ(p.Stno(), c.stno);
        EXPECT_EQ(p.Edno(), c.edno);
    }
    TxKikanPanel4 p;
    p.SetBtnCnt(3); // not taken
    EXPECT_EQ(p.BtnCnt(), 4);
}

namespace {

// A minimal dialog with selectors under the four names the base form looks for. KikanPanel4 and
// KikanPanel2 are of one class and differ in name and button count. The dialog is the parent of
// its selectors and deletes them.
class KikanForm : public TBSDI
{
public:
    explicit KikanForm(bool withWrongClass = false) : TBSDI(nullptr, bsDialog)
    {
        (new TxKikanPanel16(this))->setObjectName(QStringLiteral("KikanPanel16"));
        if (withWrongClass)
            (new QLabel(this))->setObjectName(QStringLiteral("KikanPanel12"));
        else
            (new TxKikanPanel12(this))->setObjectName(QStringLiteral("KikanPanel12"));
        (new TxKikanPanel4(this))->setObjectName(QStringLiteral("KikanPanel4"));
        auto* two = new TxKikanPanel4(this);
        two->setObjectName(QStringLiteral("KikanPanel2"));
        two->SetBtnCnt(2);
        // Has to come last, because it finds the selectors by object name and the half-year one
        // needs its button count by then. A child of another class under one of the names makes it
        // throw std::bad_cast out of the constructor.
        SetKikanPanelDefaults();
    }
    template <class P>
    P* panel(const char* name) { return findChild<P*>(QLatin1String(name)); }
};

} // namespace

TEST(TBSDI, PeriodSelectorsGetTheCompanysPeriods)
{
    TACCINF& acc = AccInf();
    // `acc` refers to the shared record, so a copy is kept here and written back at the end. The
    // checks in between are EXPECTs, which do not return early and skip that.
    const TACCINF savedAcc = acc;
    const int savedMode = SystemDef().PeriodMode;
    acc.SIME = 99;
    acc.KISHU = QDate(2019, 4, 1);
    acc.KIMATU = QDate(2020, 3, 31);
    acc.KAISI = QDate(2019, 7, 1);
    acc.KAISINO = 4;
    struct Case {
        const char* name;
        int periodMode;
        int st16, ed16; bool kessan;
        int st12, ed12;
        int st4, ed4; bool enabled4;
        int st2, ed2;
    };
    // KAISI and KAISINO both point to July, the fourth month: slot 4, button 3 and quarter 1, all
    // counted from 0. In period mode the choice is the first three months without the closing, 0
    // to 2, and the quarter selector is disabled on quarter 0.
    const Case cases[] = {
        {"normal", 0, 4, 15, true, 3, 11, 1, 1, true, 0, 0},
        {"period mode", 1, 0, 2, false, 0, 2, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the form is built, since the form's constructor applies the defaults.
        SystemDef().PeriodMode = c.periodMode;
        KikanForm form;
        auto* p16 = form.panel<TxKikanPanel16>("KikanPanel16");
        EXPECT_EQ(p16->Stno(), c.st16);
        EXPECT_EQ(p16->Edno(), c.ed16);
        EXPECT_EQ(p16->KESSAN(), c.kessan);
        EXPECT_EQ(p16->Button(0)->text(), QStringLiteral("4"));
        auto* p12 = form.panel<TxKikanPanel12>("KikanPanel12");
        EXPECT_EQ(p12->Stno(), c.st12);
        EXPECT_EQ(p12->Edno(), c.ed12);
        auto* p4 = form.panel<TxKikanPanel4>("KikanPanel4");
        EXPECT_EQ(p4->Stno(), c.st4);
        EXPECT_EQ(p4->Edno(), c.ed4);
        EXPECT_EQ(p4->isEnabled(), c.enabled4);
        auto* p2 = form.panel<TxKikanPanel4>("KikanPanel2");
        EXPECT_EQ(p2->Stno(), c.st2);
        EXPECT_EQ(p2->Edno(), c.ed2);
    }
    EXPECT_THROW(KikanForm(true), std::bad_cast);
    acc = savedAcc;
    SystemDef().PeriodMode = savedMode;
}
