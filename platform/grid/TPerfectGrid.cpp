#include "platform/grid/TPerfectGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws a cell as the suite's grid does: the row's background, a centred picture
// or the text, and the focus frame of the current cell.
class PerfectGridDelegate : public QStyledItemDelegate
{
public:
    explicit PerfectGridDelegate(TPerfectGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        p->save();
        p->fillRect(option.rect, m_grid->DrawnRowBackColor(row));
        const QPixmap pic = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pic.isNull()) {
            const QRect r(QPoint(0, 0), pic.deviceIndependentSize().toSize());
            p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, r.size(), option.rect), pic);
        }
        QColor text = m_grid->RowTextColor(row);
        if (!m_grid->isEnabled() && m_grid->DisabledColor.isValid())
            text = m_grid->DisabledColor;
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid())
            p->setFont(font.value<QFont>());
        p->setPen(text);
        const int align = index.data(Qt::TextAlignmentRole).toInt();
        p->drawText(option.rect.adjusted(2, 0, -2, 0),
                    int(align ? align : int(Qt::AlignLeft | Qt::AlignVCenter)),
                    index.data(Qt::DisplayRole).toString());
        if (row == m_grid->currentRow()) {
            const QColor rowLine = m_grid->ThruBorderColor.isValid() ? m_grid->ThruBorderColor
                                                                      : QColor(Qt::darkGreen);
            p->setPen(rowLine);
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            p->drawLine(option.rect.topLeft(), option.rect.topRight());
        }
        if (index == m_grid->currentIndex() && m_grid->hasFocus()) {
            p->setPen(QPen(m_grid->FocusBorderColor.isValid() ? m_grid->FocusBorderColor
                                                              : option.palette.highlight().color(), 2));
            p->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
        p->restore();
    }

private:
    TPerfectGrid* m_grid;
};

} // namespace

TPerfectGrid::TPerfectGrid(QWidget* parent)
    : QTableWidget(parent),
      BackColor(Qt::white),
      OddRowBackColor(Qt::white)
{
    setItemDelegate(new PerfectGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int col) { emit CellClick(-1, col); });
    connect(this, &QTableWidget::cellClicked, this, &TPerfectGrid::CellClick);
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int oldRow, int oldCol) {
                if (oldRow >= 0)
                    emit CellLostFocus(oldRow, oldCol);
                if (row >= 0)
                    emit CellGotFocus(row, col);
            });
}

void TPerfectGrid::InsertRows(int at, int count)
{
    for (int i = 0; i < count; ++i)
        insertRow(at);
}

void TPerfectGrid::RemoveRows(int at, int count)
{
    for (int i = 0; i < count && at < rowCount(); ++i)
        removeRow(at);
}

QString TPerfectGrid::Heading(int col) const
{
    const QTableWidgetItem* h = horizontalHeaderItem(col);
    return h ? h->text() : QString();
}

void TPerfectGrid::SetHeading(int col, const QString& text)
{
    QTableWidgetItem* h = horizontalHeaderItem(col);
    if (!h) {
        h = new QTableWidgetItem;
        h->setTextAlignment(alignmentOf(2));
        setHorizontalHeaderItem(col, h);
    }
    h->setText(text);
}

Qt::Alignment TPerfectGrid::alignmentOf(int align)
{
    switch (align) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void TPerfectGrid::SetColAlign(int col, int align)
{
    if (m_colAlign.size() <= col)
        m_colAlign.resize(col + 1, 0);
    m_colAlign[col] = align;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col))
            it->setTextAlignment(alignmentOf(align));
}

void TPerfectGrid::SetHeadingAlign(int col, int align)
{
    SetHeading(col, Heading(col));
    horizontalHeaderItem(col)->setTextAlignment(alignmentOf(align));
}

void TPerfectGrid::SetColWidth(int col, int width)
{
    setColumnHidden(col, width <= 0);
    if (width > 0)
        setColumnWidth(col, width);
}

QTableWidgetItem* TPerfectGrid::itemAt(int row, int col)
{
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(alignmentOf(col < m_colAlign.size() ? m_colAlign[col] : 0));
        // A new cell takes its row's colours and font.
        if (QTableWidgetItem* first = item(row, col == 0 ? 1 : 0)) {
            for (int role : {int(Qt::BackgroundRole), int(Qt::ForegroundRole), int(Qt::FontRole)})
                it->setData(role, first->data(role));
        }
        setItem(row, col, it);
    }
    return it;
}

QString TPerfectGrid::Cell(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void TPerfectGrid::SetCell(int row, int col, const QString& text)
{
    itemAt(row, col)->setText(text);
}

void TPerfectGrid::SetCellPicture(int row, int col, const QPixmap& picture)
{
    itemAt(row, col)->setData(Qt::DecorationRole, picture);
}

QPixmap TPerfectGrid::CellPicture(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->data(Qt::DecorationRole).value<QPixmap>() : QPixmap();
}

void TPerfectGrid::SetRowBackColor(int row, const QColor& color)
{
    for (int c = 0; c < columnCount(); ++c)
        itemAt(row, c)->setData(Qt::BackgroundRole, color.isValid() ? QVariant(color) : QVariant());
}

QColor TPerfectGrid::RowBackColor(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    return it ? it->data(Qt::BackgroundRole).value<QColor>() : QColor();
}

void TPerfectGrid::SetRowTextColor(int row, const QColor& color)
{
    for (int c = 0; c < columnCount(); ++c)
        itemAt(row, c)->setData(Qt::ForegroundRole, color.isValid() ? QVariant(color) : QVariant());
}

QColor TPerfectGrid::RowTextColor(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    const QColor own = it ? it->data(Qt::ForegroundRole).value<QColor>() : QColor();
    return own.isValid() ? own : palette().color(QPalette::Text);
}

void TPerfectGrid::SetRowFont(int row, const QFont& font)
{
    const bool own = font != QFont() && font != this->font();
    for (int c = 0; c < columnCount(); ++c)
        itemAt(row, c)->setData(Qt::FontRole, own ? QVariant(font) : QVariant());
}

QColor TPerfectGrid::DrawnRowBackColor(int row) const
{
    const QColor own = RowBackColor(row);
    if (own.isValid())
        return own;
    return row % 2 == 1 ? OddRowBackColor : BackColor;
}

int TPerfectGrid::DefHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TPerfectGrid::SetDefHeight(int h)
{
    verticalHeader()->setMinimumSectionSize(qMin(h, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(h);
}

int TPerfectGrid::DefWidth() const
{
    return horizontalHeader()->defaultSectionSize();
}

void TPerfectGrid::SetDefWidth(int w)
{
    // The default is for columns added later; the header would otherwise give
    // every shown column the new default and lose the widths set for them.
    QVector<int> widths(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        widths[c] = columnWidth(c);
    horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c))
            setColumnWidth(c, widths[c]);
}

void TPerfectGrid::ApplyColors()
{
    QPalette pal = palette();
    if (VoidAreaColor.isValid())
        pal.setColor(QPalette::Base, VoidAreaColor);
    setPalette(pal);
    const auto name = [](const QColor& c, const char* fallback) {
        return c.isValid() ? c.name() : QString::fromLatin1(fallback);
    };
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }"
                                 "QHeaderView::section { background-color: %2; border: 1px solid %3;"
                                 " padding: 2px; }")
                      .arg(name(BorderColor, "#808080"), name(FixedBackColor, "#c0c0c0"),
                           name(FixedBorderColor, "#808080")));
    viewport()->update();
}

void TPerfectGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableWidget::mouseDoubleClickEvent(event);
    if (rowCount() > 0 && currentRow() >= 0)
        emit DblClick();
}
