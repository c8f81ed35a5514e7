#pragma once
// The cells of the list grid: the texts and pictures of each row, the row's own colours
// and font, the headings and the columns' alignment. The view asks for the cells it
// shows, so filling a long list costs a text per cell and nothing per cell more; what a
// row or a column shares is kept once for it.

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <optional>

class TPerfectGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // While a batch lives the cells, colours and headings change without a signal each; the
    // views hear of them once, when the outermost batch ends (also by an exception), as one
    // change of every cell. Batches nest. Rows and columns added or taken away are reported
    // as they come (a reset would lose the columns' widths).
    class Batch
    {
    public:
        explicit Batch(TPerfectGridModel& model);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TPerfectGridModel& m_model;
    };

    void SetRowCount(int rows);
    void SetColumnCount(int cols);

    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    QPixmap Picture(int row, int col) const;
    void SetPicture(int row, int col, const QPixmap& picture);

    // Invalid colours and no font: the grid's own.
    QColor RowBackColor(int row) const;
    void SetRowBackColor(int row, const QColor& color);
    QColor RowTextColor(int row) const;
    void SetRowTextColor(int row, const QColor& color);
    void SetRowFont(int row, const std::optional<QFont>& font);

    QString Heading(int col) const;
    void SetHeading(int col, const QString& text);
    void SetHeadingAlignment(int col, Qt::Alignment alignment);
    void SetColumnAlignment(int col, Qt::Alignment alignment);

private:
    struct Row
    {
        QVector<QString> cells; // as long as the last cell written
        QMap<int, QPixmap> pictures;
        QColor back;
        QColor text;
        std::optional<QFont> font;
    };
    bool valid(int row, int col) const;
    void rowChanged(int row);
    bool batching() const { return m_batchDepth > 0; }
    void endBatch();

    int m_batchDepth = 0; // batches open
    QVector<Row> m_rows;
    int m_cols = 0;
    QVector<QString> m_headings;
    QVector<Qt::Alignment> m_headingAlign;
    QVector<Qt::Alignment> m_colAlign;
};
