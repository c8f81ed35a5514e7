#include "platform/grid/TPerfectGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "platform/grid/TPerfectGridModel.h"

namespace {

// The room between a cell's text and its sides.
constexpr int kTextMargin = 2;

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
        p->drawText(option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0),
                    int(align ? align : int(Qt::AlignLeft | Qt::AlignVCenter)),
                    m_grid->ShownText(row, index.column()));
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

    // A shortened cell shows its whole text on hover.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (m_grid->ShownText(index.row(), index.column()) == text) {
            QToolTip::hideText();
            return false;
        }
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }

private:
    TPerfectGrid* m_grid;
};

} // namespace

TPerfectGrid::TPerfectGrid(QWidget* parent)
    : QTableView(parent),
      BackColor(Qt::white),
      OddRowBackColor(Qt::white),
      m_model(new TPerfectGridModel(this))
{
    setModel(m_model);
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
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit CellClick(index.row(), index.column()); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                const int row = current.isValid() ? current.row() : -1;
                const int col = current.isValid() ? current.column() : -1;
                const int oldRow = previous.isValid() ? previous.row() : -1;
                const int oldCol = previous.isValid() ? previous.column() : -1;
                emit currentCellChanged(row, col, oldRow, oldCol);
                if (oldRow >= 0)
                    emit CellLostFocus(oldRow, oldCol);
                if (row >= 0)
                    emit CellGotFocus(row, col);
            });
}

int TPerfectGrid::rowCount() const
{
    return m_model->rowCount();
}

int TPerfectGrid::columnCount() const
{
    return m_model->columnCount();
}

void TPerfectGrid::setCurrentCell(int row, int col)
{
    setCurrentIndex(m_model->index(row, col));
}

void TPerfectGrid::SetPathColumn(int col)
{
    if (!m_pathColumns.contains(col))
        m_pathColumns << col;
    viewport()->update();
}

QString TPerfectGrid::ShownText(int row, int col) const
{
    const QString text = Cell(row, col);
    if (!m_pathColumns.contains(col))
        return text;
    QFont cellFont = font();
    if (const QVariant own = m_model->index(row, col).data(Qt::FontRole); own.isValid())
        cellFont = own.value<QFont>();
    return QFontMetrics(cellFont).elidedText(text, Qt::ElideMiddle, columnWidth(col) - 2 * kTextMargin);
}

TPerfectGrid::Update::Update(TPerfectGrid& grid) : m_batch(*grid.m_model)
{
}

void TPerfectGrid::SetCols(int n)
{
    m_model->SetColumnCount(n);
}

void TPerfectGrid::SetRows(int n)
{
    m_model->SetRowCount(n);
}

void TPerfectGrid::InsertRows(int at, int count)
{
    m_model->insertRows(at, count);
}

void TPerfectGrid::RemoveRows(int at, int count)
{
    m_model->removeRows(at, count);
}

void TPerfectGrid::ScrollToCell(int row, int col, QAbstractItemView::ScrollHint hint)
{
    const QModelIndex index = m_model->index(row, col);
    if (index.isValid())
        scrollTo(index, hint);
}

QString TPerfectGrid::Heading(int col) const
{
    return m_model->Heading(col);
}

void TPerfectGrid::SetHeading(int col, const QString& text)
{
    m_model->SetHeading(col, text);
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
    m_model->SetColumnAlignment(col, alignmentOf(align));
}

void TPerfectGrid::SetHeadingAlign(int col, int align)
{
    m_model->SetHeadingAlignment(col, alignmentOf(align));
}

void TPerfectGrid::SetColWidth(int col, int width)
{
    setColumnHidden(col, width <= 0);
    if (width > 0)
        setColumnWidth(col, width);
}

QString TPerfectGrid::Cell(int row, int col) const
{
    return m_model->Cell(row, col);
}

void TPerfectGrid::SetCell(int row, int col, const QString& text)
{
    m_model->SetCell(row, col, text);
}

void TPerfectGrid::SetCellPicture(int row, int col, const QPixmap& picture)
{
    m_model->SetPicture(row, col, picture);
}

QPixmap TPerfectGrid::CellPicture(int row, int col) const
{
    return m_model->Picture(row, col);
}

void TPerfectGrid::SetRowBackColor(int row, const QColor& color)
{
    m_model->SetRowBackColor(row, color);
}

QColor TPerfectGrid::RowBackColor(int row) const
{
    return m_model->RowBackColor(row);
}

void TPerfectGrid::SetRowTextColor(int row, const QColor& color)
{
    m_model->SetRowTextColor(row, color);
}

QColor TPerfectGrid::RowTextColor(int row) const
{
    const QColor own = m_model->RowTextColor(row);
    return own.isValid() ? own : palette().color(QPalette::Text);
}

void TPerfectGrid::SetRowFont(int row, const QFont& font)
{
    const bool own = font != QFont() && font != this->font();
    m_model->SetRowFont(row, own ? std::optional<QFont>(font) : std::nullopt);
}

void TPerfectGrid::ClearRowFont(int row)
{
    m_model->SetRowFont(row, std::nullopt);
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
    QTableView::mouseDoubleClickEvent(event);
    if (rowCount() > 0 && currentRow() >= 0)
        emit DblClick();
}
