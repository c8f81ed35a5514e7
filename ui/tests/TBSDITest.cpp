// The base dialog form: closing keys by border, the status-label hint, the
// scale arithmetic, and the size remembered per operator in FORMRSIZE.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "ui/dialogs/TBSDI.h"

namespace {

// The caller owns the form, which has no parent. SizeSaving reads and writes FORMRSIZE, so it is
// off for tests that open no database; the size test turns it on again. CheckOtherWindows keeps
// the value the border gave it.
TBSDI* makeForm(TBSDI::TFormBorderStyle border)
{
    auto* form = new TBSDI(nullptr, border);
    form->ProcessHistory = false;
    form->SizeSaving = false;
    form->CompanyReload = false;
    return form;
}

} // namespace

TEST(TBSDI, OptionFlagsFollowTheBorder)
{
    TBSDI dialog(nullptr, TBSDI::bsDialog);
    // The "or" here and the "and" below make one check cover four flags: a single flag that
    // differs from the rest fails it.
    EXPECT_FALSE(dialog.ProcessHistory || dialog.CheckOtherWindows || dialog.SizeSaving || dialog.CompanyReload);
    TBSDI sizeable(nullptr, TBSDI::bsSizeable);
    EXPECT_TRUE(sizeable.ProcessHistory && sizeable.CheckOtherWindows && sizeable.SizeSaving && sizeable.CompanyReload);
}

TEST(TBSDI, EscClosesDialogBorderAndF12TheOthers)
{
    struct Case { const char* name; TBSDI::TFormBorderStyle border; int key; bool closes; };
    // Each border is tried with both keys, so a form that closed on either key would fail too.
    const Case cases[] = {
        {"dialog Esc", TBSDI::bsDialog, Qt::Key_Escape, true},
        {"dialog F12", TBSDI::bsDialog, Qt::Key_F12, false},
        {"sizeable Esc", TBSDI::bsSizeable, Qt::Key_Escape, false},
        {"sizeable F12", TBSDI::bsSizeable, Qt::Key_F12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBSDI> form(makeForm(c.border));
        ShowActive(form.get());
        QTest::keyClick(form.get(), Qt::Key(c.key));
        // The form has to outlive its own closing, as it is still read here and then deleted by
        // the unique_ptr.
        EXPECT_EQ(form->isVisible(), !c.closes);
    }
}

TEST(TBSDI, StatusLabelShowsTheHintAfterTheBar)
{
    struct Case { const char* name; QString hint; QString shown; };
    const Case cases[] = {
        {"short|long", QStringLiteral("短い|長い説明です"), QStringLiteral("長い説明です")},
        {"no bar", QStringLiteral("そのまま"), QStringLiteral("そのまま")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit;
        edit.setToolTip(c.hint);
        // The label starts with an older text, so the empty hint proves that the label is cleared
        // and not just left alone.
        QLabel status(QStringLiteral("前の表示"));
        TBSDI::ShowControlHint(&edit, &status);
        EXPECT_EQ(status.text(), c.shown);
    }
}

TEST(TBSDI, FocusChangeShowsTheHintInTheStatusLabel)
{
    std::unique_ptr<TBSDI> form(makeForm(TBSDI::bsDialog));
    auto* a = new QLineEdit(form.get());
    auto* b = new QLineEdit(form.get());
    b->move(0, 40);
    b->setToolTip(QStringLiteral("コード|コードを入力します。"));
    auto* status = new QLabel(form.get());
    status->move(0, 80);
    // Set before the form is shown and before the focus moves, as the form writes the hint to this
    // label when the focus changes.
    form->StatusLabel = status;
    ShowActive(form.get());
    // The first edit takes the focus so that the step to the second is a real focus change.
    a->setFocus();
    b->setFocus();
    EXPECT_EQ(status->text(), QStringLiteral("コードを入力します。"));
}

TEST(TDialogScaler, ScalePercentAndFormDpi)
{
    struct Case { const char* name; int op, std, screen, percent, base, dpi; };
    // The percentage is operator size over standard size: 12 on 10 gives 120. The form's dpi is
    // the base times that percentage, without the fraction: 96 * 120 / 100 = 115.2 gives 115, and
    // 96 * 90 / 100 = 86.4 gives 86. An operator size of 0 counts as not set and gives 100.
    const Case cases[] = {
        {"same size", 10, 10, 96, 100, 96, 96},
        {"12 on 10 at 96", 12, 10, 96, 120, 96, 115},
        {"9 on 10 at 96", 9, 10, 96, 90, 96, 86},
        {"unset operator font", 0, 10, 96, 100, 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDialogScaler::ScalePercent(c.op, c.std, c.screen), c.percent);
        EXPECT_EQ(TDialogScaler::FormDpi(c.base, c.percent), c.dpi);
    }
}

TEST(TBSDI, RemembersTheSizePerOperator)
{
    FixtureTestFolder folder;
    TDM data;
    Fixture::OpenDatabase(data.IBDatabaseDEF, folder.SystemDatabase());
    ResetSystemDef();
    // The operator whose row the form reads and writes; storedRow is asked for the same number.
    SystemDef().OPNO = 100010;

    // Returns height, width, default height, default width, the reverse of QSize's order, or an
    // empty list when the operator has no row. Each call opens its own transaction, so it is not
    // held to an earlier view of the table.
    const auto storedRow = [&](int opCode) {
        FbTransactionGuard tr(data.IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT FMHEIGHT,FMWIDTH,DEFHEIGHT,DEFWIDTH FROM FORMRSIZE "
                                     "WHERE OPCODE=:OPCODE AND FMNAME='TestForm'"));
        q.Bind({{"OPCODE", opCode}});
        q.Open();
        QList<int> row;
        if (!q.Eof())
            for (int i = 0; i < 4; ++i)
                row << q.Field(i).AsInteger();
        return row;
    };

    {   // first show for a new operator: the default size is stored and applied
        std::unique_ptr<TBSDI> form(makeForm(TBSDI::bsSizeable));
        // The object name is the FMNAME part of the key, so it has to be set before the form is
        // shown and looks up its row.
        form->setObjectName(QStringLiteral("TestForm"));
        form->SizeSaving = true;
        ShowActive(form.get());
        EXPECT_EQ(storedRow(100010), (QList<int>{648, 1012, 648, 1012}));
        EXPECT_EQ(form->size(), QSize(1012, 648));
        // The new size is stored when the form closes. The row then holds 500 and 800, while the
        // default columns keep 648 and 1012.
        form->resize(800, 500);
        form->reject();
    }
    EXPECT_EQ(storedRow(100010), (QList<int>{500, 800, 648, 1012}));
    {   // shown again: the stored size comes back
        // A new object with the same name, so 800 by 500 can come from nowhere but the stored row.
        std::unique_ptr<TBSDI> form(makeForm(TBSDI::bsSizeable));
        form->setObjectName(QStringLiteral("TestForm"));
        form->SizeSaving = true;
        ShowActive(form.get());
        EXPECT_EQ(form->size(), QSize(800, 500));
        SaveScreenshot(form.get(), QStringLiteral("TBSDI"));
        form->reject();
    }
    EXPECT_TRUE(storedRow(100011).isEmpty()); // another operator has no row yet
}

TEST(TDialogScaler, ScalesTheFormsOwnControlsNotThoseOfDialogsItOwns)
{
    QWidget form;
    auto* label = new QLabel(QStringLiteral("コード"), &form);
    label->setGeometry(10, 10, 100, 20);
    // As a child of the form it would be found by any walk through the form's children, so the
    // scaler has to stop at it.
    auto* owned = new TBSDI(&form, TBSDI::bsDialog); // a dialog kept by the form, as module forms keep theirs
    auto* ownedLabel = new QLabel(QStringLiteral("名称"), owned);
    ownedLabel->setGeometry(10, 10, 100, 20);
    const QRect ownedBounds = owned->geometry();
    QFont operatorFont = form.font();
    operatorFont.setPointSize(12);
    TDialogScaler scaler;
    // 12 points on a standard of 10 is 120 %: the label's 10, 10, 100, 20 become 12, 12, 120, 24.
    // The return value is the form's dpi, 96 * 120 / 100 cut to 115.
    EXPECT_EQ(scaler.ScaleFonts(&form, operatorFont, 10, 96), 115); // 120 % at 96 pixels per inch
    EXPECT_EQ(label->geometry(), QRect(12, 12, 120, 24));
    EXPECT_EQ(ownedLabel->geometry(), QRect(10, 10, 100, 20));
    EXPECT_EQ(owned->geometry(), ownedBounds);
}
