/*
 * Holds the list grid's rows and columns and answers a view's requests for them through data() and
 * headerData(). Texts, pictures, colours and fonts live in the row's record, so they move with the
 * row, while headings and alignments are kept by column. The vectors may be shorter than the grid:
 * a read past their end gives a default. Setters change the store first and then signal, unless a
 * Batch is open; the outermost Batch then sends one signal for the headings and one for the cells.
 * Row and column counts signal at once even inside a Batch.
 */
#include "platform/grid/TPerfectGridModel.h"

namespace {

// Serves both as data()'s fallback and as the fill in SetColumnAlignment, so a column never set
// reads the same whether or not the vector reaches it.
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

template <class T> T at(const QVector<T>& v, int i, const T& fallback)
{
    return i >= 0 && i < v.size() ? v[i] : fallback;
}

// Grows the vector just far enough to hold i, giving the skipped places the fill: writing 3 into
// an empty vector makes four entries, 0 to 2 holding the fill. The index must not be negative;
// callers check that first.
template <class T> void put(QVector<T>& v, int i, const T& value, const T& fill)
{
    if (v.size() <= i)
        v.resize(i + 1, fill);
    v[i] = value;
}

} // namespace

int TPerfectGridModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TPerfectGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

bool TPerfectGridModel::valid(int row, int col) const
{
    return row >= 0 && row < m_rows.size() && col >= 0 && col < m_cols;
}

QVariant TPerfectGridModel::data(const QModelIndex& index, int role) const
{
    if (!valid(index.row(), index.column()))
        return {};
    const Row& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return at(r.cells, index.column(), QString());
    case Qt::DecorationRole: {
        const auto it = r.pictures.constFind(index.column());
        return it == r.pictures.cend() ? QVariant() : QVariant(*it);
    }
    case Qt::TextAlignmentRole:
        return int(at(m_colAlign, index.column(), kLeft));
    case Qt::BackgroundRole:
        return r.back.isValid() ? QVariant(r.back) : QVariant();
    case Qt::ForegroundRole:
        return r.text.isValid() ? QVariant(r.text) : QVariant();
    case Qt::FontRole:
        return r.font ? QVariant(*r.font) : QVariant();
    default:
        return {};
    }
}

QVariant TPerfectGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headings and sections outside the grid get the base class's answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_cols)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return at(m_headings, section, QString());
    if (role == Qt::TextAlignmentRole)
        return int(at(m_headingAlign, section, Qt::Alignment(Qt::AlignCenter)));
    return {};
}

TPerfectGridModel::Batch::Batch(TPerfectGridModel& model) : m_model(model)
{
    ++m_model.m_batchDepth;
}

TPerfectGridModel::Batch::~Batch()
{
    m_model.endBatch();
}

void TPerfectGridModel::endBatch()
{
    // With two batches open, the inner end takes the depth from 2 to 1 and stays silent; the outer
    // takes it to 0 and signals. The depth is already 0 by then, so a slot that writes a cell in
    // answer gets its own signal.
    if (--m_batchDepth > 0)
        return;
    if (m_cols > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, m_cols - 1));
    }
}

bool TPerfectGridModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to the row count is allowed and appends.
    if (parent.isValid() || row < 0 || row > m_rows.size() || count <= 0)
        return false;
    // Qt wants the last row inclusive: 3 rows at 2 are rows 2 to 4.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_rows.insert(row, count, Row{});
    endInsertRows();
    return true;
}

bool TPerfectGridModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row >= m_rows.size())
        return false;
    // A count running past the end is cut: with 5 rows, removing 10 from row 3 takes rows 3 and 4.
    count = qMin(count, int(m_rows.size()) - row);
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

void TPerfectGridModel::SetRowCount(int rows)
{
    rows = qMax(rows, 0);
    if (rows > m_rows.size())
        insertRows(int(m_rows.size()), rows - int(m_rows.size()));
    else if (rows < m_rows.size())
        removeRows(rows, int(m_rows.size()) - rows);
}

void TPerfectGridModel::SetColumnCount(int cols)
{
    cols = qMax(cols, 0);
    if (cols > m_cols) {
        beginInsertColumns(QModelIndex(), m_cols, cols - 1);
        m_cols = cols;
        endInsertColumns();
    } else if (cols < m_cols) {
        beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
        m_cols = cols;
        // Texts and pictures of the dropped columns go now, or they would reappear when columns
        // are added again. Headings and alignments stay and apply again if the column returns.
        for (Row& r : m_rows) {
            // Only longer rows are resized; resizing every row would lengthen the short ones.
            if (r.cells.size() > cols)
                r.cells.resize(cols);
            r.pictures.erase(r.pictures.lowerBound(cols), r.pictures.end());
        }
        endRemoveColumns();
    }
}

QString TPerfectGridModel::Cell(int row, int col) const
{
    return valid(row, col) ? at(m_rows[row].cells, col, QString()) : QString();
}

void TPerfectGridModel::SetCell(int row, int col, const QString& text)
{
    if (!valid(row, col))
        return;
    QVector<QString>& cells = m_rows[row].cells;
    if (col < cells.size() && cells[col] == text)
        return;
    if (cells.isEmpty())
        cells.reserve(m_cols); // a row is mostly written whole: one allocation, not one a cell
    put(cells, col, text, QString());
    if (batching())
        return;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

QPixmap TPerfectGridModel::Picture(int row, int col) const
{
    return valid(row, col) ? m_rows[row].pictures.value(col) : QPixmap();
}

void TPerfectGridModel::SetPicture(int row, int col, const QPixmap& picture)
{
    if (!valid(row, col))
        return;
    // A null picture removes the entry, so data() reports no decoration for the cell.
    if (picture.isNull())
        m_rows[row].pictures.remove(col);
    else
        m_rows[row].pictures.insert(col, picture);
    if (batching())
        return;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DecorationRole});
}

// Callers have checked the row; without columns there is no valid index to report.
void TPerfectGridModel::rowChanged(int row)
{
    if (!batching() && m_cols > 0)
        emit dataChanged(index(row, 0), index(row, m_cols - 1));
}

QColor TPerfectGridModel::RowBackColor(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].back : QColor();
}

void TPerfectGridModel::SetRowBackColor(int row, const QColor& color)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].back == color)
        return;
    m_rows[row].back = color;
    rowChanged(row);
}

QColor TPerfectGridModel::RowTextColor(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].text : QColor();
}

void TPerfectGridModel::SetRowTextColor(int row, const QColor& color)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].text == color)
        return;
    m_rows[row].text = color;
    rowChanged(row);
}

void TPerfectGridModel::SetRowFont(int row, const std::optional<QFont>& font)
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].font == font)
        return;
    m_rows[row].font = font;
    rowChanged(row);
}

QString TPerfectGridModel::Heading(int col) const
{
    return at(m_headings, col, QString());
}

void TPerfectGridModel::SetHeading(int col, const QString& text)
{
    // Only a negative column is refused, so a heading may be set before its column exists.
    if (col < 0)
        return;
    put(m_headings, col, text, QString());
    if (!batching())
        emit headerDataChanged(Qt::Horizontal, col, col);
}

void TPerfectGridModel::SetHeadingAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0)
        return;
    put(m_headingAlign, col, alignment, Qt::Alignment(Qt::AlignCenter));
    if (!batching())
        emit headerDataChanged(Qt::Horizontal, col, col);
}

void TPerfectGridModel::SetColumnAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0)
        return;
    put(m_colAlign, col, alignment, kLeft);
    // The alignment is stored even for a column not there yet, but the signal needs existing cells
    // to point at.
    if (!batching() && !m_rows.isEmpty() && col < m_cols)
        emit dataChanged(index(0, col), index(int(m_rows.size()) - 1, col), {Qt::TextAlignmentRole});
}
