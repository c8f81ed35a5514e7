#pragma once
// The list grid of the suite's forms: a table with a heading row, hidden data
// columns, picture cells, per-row colours and fonts, alternating row shading and
// the colour set the dialogs paint it in. Rows and columns count from 0; the
// heading row is row -1. A click on a heading is reported, the form sorts.
// The cells live in the grid's model (TPerfectGridModel); the view draws only the rows
// on screen, so a list of any length fills in time proportional to its texts.

#include <QAbstractItemView>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTableView>

#include "platform/grid/TPerfectGridModel.h"

class TPerfectGrid : public QTableView
{
    Q_OBJECT
public:
    enum { NoCurrentRow = -1 };

    explicit TPerfectGrid(QWidget* parent = nullptr);

    int rowCount() const;
    int columnCount() const;
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : NoCurrentRow; }
    int currentColumn() const { return currentIndex().isValid() ? currentIndex().column() : -1; }
    void setCurrentCell(int row, int col);

    int Cols() const { return columnCount(); }
    void SetCols(int n);
    int Rows() const { return rowCount(); }
    void SetRows(int n);
    void InsertRows(int at, int count);
    void RemoveRows(int at, int count);
    void ScrollToCell(int row, int col, QAbstractItemView::ScrollHint hint = EnsureVisible);
    // A whole refill: while an Update lives (nested ones too), cells, colours and headings
    // change without the view following each one; it repaints what it shows once, when the
    // outermost ends, also when an exception leaves the refill.
    class Update
    {
    public:
        explicit Update(TPerfectGrid& grid);

    private:
        TPerfectGridModel::Batch m_batch;
    };

    QString Heading(int col) const;
    void SetHeading(int col, const QString& text);
    // Alignment codes of the suite: 0 left, 1 right, 2 centre.
    void SetColAlign(int col, int align);
    void SetHeadingAlign(int col, int align);
    int ColWidth(int col) const { return columnWidth(col); }
    void SetColWidth(int col, int width);
    // A column of paths: rows share their beginning, so a path too long for the column loses
    // its middle, keeping the end that tells the rows apart; hovering shows it whole.
    void SetPathColumn(int col);
    // The cell's text as the column shows it.
    QString ShownText(int row, int col) const;

    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    void SetCellPicture(int row, int col, const QPixmap& picture); // drawn centred
    QPixmap CellPicture(int row, int col) const;

    // An invalid colour or font gives the row back the grid's own.
    void SetRowBackColor(int row, const QColor& color);
    QColor RowBackColor(int row) const;
    void SetRowTextColor(int row, const QColor& color);
    QColor RowTextColor(int row) const;
    void SetRowFont(int row, const QFont& font);
    void ClearRowFont(int row); // back to the grid's own font

    int CurrentRow() const { return currentRow(); } // NoCurrentRow when none
    void SetCurrentCell(int row, int col) { setCurrentCell(row, col); }

    int DefHeight() const;
    void SetDefHeight(int h);
    int DefWidth() const;
    void SetDefWidth(int w); // columns already there keep their widths

    // Colours, set by TBSDI::SetGridColors and the forms.
    QColor FixedBackColor, FixedBorderColor, BackColor, OddRowBackColor, FocusBorderColor,
        BorderColor, ThruBorderColor, DisabledColor, VoidAreaColor;
    void ApplyColors(); // repaints with the colour fields above

    // The colour a row's background is drawn in (own colour, else the alternation).
    QColor DrawnRowBackColor(int row) const;

signals:
    void currentCellChanged(int row, int col, int previousRow, int previousCol);
    void CellClick(int row, int col);       // row -1: the heading
    void CellGotFocus(int row, int col);
    void CellLostFocus(int row, int col);
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    static Qt::Alignment alignmentOf(int align);
    TPerfectGridModel* m_model;
    QList<int> m_pathColumns;
};
