/*
 * Fits a form laid out for the standard font to the operator's font and the screen. RecordLayout
 * must run before ScaleFonts: it stores the row heights and column widths of plain table and tree
 * views by widget, and ScaleFonts computes the new ones from those stored values, so after Clear()
 * these views are left as they are. ScaleFonts scales geometry and explicit fonts first, then the
 * grids, and sets the form's own font last.
 */
#include "ui/dialogs/TDialogScaler.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include "platform/grid/TPerfectGrid.h"
#include "ui/controls/TxPlButton.h"

namespace {

// The system's multiply-divide: a * b / c to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c)
{
    // The product is 64 bits wide so that a * b does not overflow, and c must be positive.
    // Doubling before the division does the rounding: 10 * 120 / 96 is 12.5, computed as (2400 +
    // 96) / 192 = 13.
    const long long n = 1LL * a * b;
    const long long q = (2 * (n < 0 ? -n : n) + c) / (2LL * c);
    return int(n < 0 ? -q : q);
}

constexpr int kMaxSavedColumns = 2001;

bool isListView(const QWidget* w)
{
    return qobject_cast<const QTreeView*>(w) != nullptr;
}

bool isStringGrid(const QWidget* w)
{
    return qobject_cast<const QTableView*>(w) && !qobject_cast<const TPerfectGrid*>(w);
}

// The form's own controls; the controls of dialogs it owns are theirs to scale.
QList<QWidget*> formWidgets(QWidget* form)
{
    QList<QWidget*> own;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (w->window() == form)
            own << w;
    return own;
}

// Whether the widget's place is set by hand (not by a layout of its parent).
bool placedByHand(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return parent && (!parent->layout() || parent->layout()->indexOf(const_cast<QWidget*>(w)) < 0);
}

} // namespace

int TDialogScaler::ScalePercent(int operatorSize, int standardSize, int screenDpi)
{
    if (operatorSize <= 0 || standardSize <= 0)
        return 100;
    // Both sizes are rounded before the division, which truncates. Sizes 12 and 10 give 120 at 96
    // dpi, but 15 * 100 / 13 = 115 at 120 dpi.
    return mulDiv(operatorSize, screenDpi, 96) * 100 / mulDiv(standardSize, screenDpi, 96);
}

int TDialogScaler::FormDpi(int baseDpi, int percent)
{
    return mulDiv(baseDpi, percent, 100);
}

void TDialogScaler::ShiftFrameMargin(QWidget* form, int margin)
{
    if (margin <= 0)
        return;
    for (QWidget* w : formWidgets(form)) {
        // Widgets in a layout are skipped because the layout would move them back, and children of
        // a group box because they move along with it.
        if (!placedByHand(w) || qobject_cast<QGroupBox*>(w->parentWidget()))
            continue;
        w->move(qMax(0, w->x() - margin), w->y());
    }
}

void TDialogScaler::RecordLayout(QWidget* form, bool sizeSaving, bool dialogBorder,
                                 int dataType, int standardFontSize, int screenDpi)
{
    if (sizeSaving && !dialogBorder) {
        // The minimum is taken once, from the size before scaling: a 656 x 415 form gets 393 x
        // 249. Later calls reuse it.
        if (m_minWidth < 0) {
            m_minWidth = form->width() * 60 / 100;
            m_minHeight = form->height() * 60 / 100;
        }
        form->setMinimumSize(m_minWidth, m_minHeight);
    } else {
        form->setMinimumSize(0, 0);
    }
    // Lifts any fixed size set earlier, which would otherwise stop ScaleFonts from resizing the
    // form.
    form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QWidget* w : formWidgets(form)) {
        if (auto* label = qobject_cast<QLabel*>(w); label && dataType == 1)
            label->setText(label->text().replace(QStringLiteral("施設"), QStringLiteral("本・支店")));
        if (auto* grid = qobject_cast<TPerfectGrid*>(w)) {
            // ScaleFonts takes 96 as its base when the standard size is not 10, so the grid is
            // first brought back to 96 dpi: 500 wide at 120 dpi becomes 400.
            if (standardFontSize != 10 && screenDpi > 0)
                grid->resize(grid->width() * 96 / screenDpi, grid->height() * 96 / screenDpi);
        } else if (isStringGrid(w)) {
            auto* table = static_cast<QTableView*>(w);
            m_rowHeights[w] = table->verticalHeader()->defaultSectionSize();
            QVector<int> widths;
            for (int c = 0; c < table->horizontalHeader()->count() && c < kMaxSavedColumns; ++c)
                widths << table->columnWidth(c);
            m_colWidths[w] = widths;
        } else if (isListView(w)) {
            auto* tree = static_cast<QTreeView*>(w);
            QVector<int> widths;
            for (int c = 0; c < tree->header()->count() && c < kMaxSavedColumns; ++c)
                widths << tree->columnWidth(c);
            m_colWidths[w] = widths;
        }
    }
}

int TDialogScaler::ScaleFonts(QWidget* form, const QFont& operatorFont, int standardFontSize, int screenDpi)
{
    form->setUpdatesEnabled(false);
    // With standard size 10, operator size 12 and a 96 dpi screen, percent is 120, dpi is 115, and
    // a control 100 wide becomes 120.
    const int base = standardFontSize != 10 ? 96 : screenDpi;
    const int percent = ScalePercent(operatorFont.pointSize(), standardFontSize, screenDpi);
    const int dpi = FormDpi(base, percent);
    const auto scale = [&](int v) { return mulDiv(v, dpi, base); };
    if (dpi != base) {
        for (QWidget* w : formWidgets(form)) {
            if (placedByHand(w))
                w->setGeometry(scale(w->x()), scale(w->y()), scale(w->width()), scale(w->height()));
            // Only widgets with a font of their own are scaled here; the others inherit the form's
            // font set at the end.
            if (w->testAttribute(Qt::WA_SetFont) && w->font().pointSize() > 0) {
                QFont f = w->font();
                f.setPointSize(scale(f.pointSize()));
                w->setFont(f);
            }
        }
        form->resize(scale(form->width()), scale(form->height()));
    }
    // Grids keep their row heights and column widths in pixels: scale them by hand.
    const auto r = [&](int v) { return v * dpi / 96; };
    for (QWidget* w : formWidgets(form)) {
        if (auto* grid = qobject_cast<TPerfectGrid*>(w)) {
            grid->setFont(operatorFont);
            // r divides by 96 whatever base is, and truncates: at dpi 115 a default height of 20
            // becomes 23.
            grid->SetDefHeight(r(grid->DefHeight()));
            grid->SetDefWidth(r(grid->DefWidth()));
            // A hidden column reports width 0 in a Qt table view, so scaling it would lose the
            // width it returns to when shown.
            for (int c = 0; c < grid->Cols(); ++c)
                if (!grid->isColumnHidden(c))
                    grid->setColumnWidth(c, r(grid->columnWidth(c)));
        } else if (isStringGrid(w) && m_colWidths.contains(w)) {
            auto* table = static_cast<QTableView*>(w);
            table->verticalHeader()->setDefaultSectionSize(r(m_rowHeights.value(w)));
            const QVector<int>& widths = m_colWidths[w];
            for (int c = 0; c < widths.size(); ++c)
                table->setColumnWidth(c, r(widths[c]));
        } else if (isListView(w) && m_colWidths.contains(w)) {
            auto* tree = static_cast<QTreeView*>(w);
            const QVector<int>& widths = m_colWidths[w];
            for (int c = 0; c < widths.size(); ++c)
                tree->setColumnWidth(c, r(widths[c]));
        } else if (auto* button = qobject_cast<TxPlButton*>(w); button && button->Image().Picture().isNull()) {
            button->SetCaptionVertCenter(true);
            button->Image().SetVertCenter(true);
        }
    }
    if (operatorFont.pointSize() > 0)
        form->setFont(operatorFont);
    form->setUpdatesEnabled(true);
    return dpi;
}
