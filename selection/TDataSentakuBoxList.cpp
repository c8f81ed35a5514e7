// The data-selection list: loading, filtering, the grid, clicks, keys and the
// incremental search by code.
#include "selection/TDataSentakuBox.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "core/AppGlobals.h"
#include "core/EServerFileReach.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/DataListFilter.h"
#include "selection/GridCodeSearch.h"
#include "core/TDataSentakuListCtl.h"

namespace {

// The catalogue's sort key of a grid column (-1 and others: by number).
uint8_t sortKeyOfColumn(int column)
{
    // Column 1 sorts by key 7 and columns 2 to 6 by the key of the same number. Column 0 and the
    // unsorted -1 both fall to key 1.
    switch (column) {
    case 1: return 7;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return 1;
    }
}

const QStringList kHeadings = {QStringLiteral("No"), QStringLiteral("コード"), QStringLiteral("データ名  "),
                               QStringLiteral("会計年度"), QStringLiteral("会計期間"), QStringLiteral("データフォルダ"),
                               QStringLiteral("バージョン")};

// The flag, kind and version columns hold small numbers on every row: their texts are made
// once and shared by the rows.
QString smallNumberText(int n)
{
    // Built once, at the first call, for 0 to 99. Other values, negative ones included, get a text
    // of their own.
    static const QStringList kTexts = [] {
        QStringList texts;
        for (int i = 0; i < 100; ++i)
            texts << QString::number(i);
        return texts;
    }();
    return n >= 0 && n < kTexts.size() ? kTexts[n] : QString::number(n);
}

} // namespace

// Reads the catalogue into FDataList and FChildList and rebuilds FDispList from the search
// conditions. It returns the count of records read, not of those shown, and leaves the grid alone,
// so GridFill(-1) must follow.
int TDataSentakuBox::ListLoad()
{
    m_listCtl->SetDataPlaceRec(FDataPlace);
    // A data place the server's file routines cannot reach leaves every row's folder unseen
    // from here: told once for the place, at its first list read, before any key is pressed.
    if (IsServerConnectMode() && m_placeReachChecked != FDataPlacePath) {
        // Noted before the check, so a place that fails is not told again at the next load.
        m_placeReachChecked = FDataPlacePath;
        EndAtUnreachable([this] { return dm().DExist(FDataPlacePath, ConnectMode); }, false);
    }
    clearEndedRowRuns();
    m_listCtl->Execute(0, sortKeyOfColumn(FSortCol), FSortDesc != 0, QString());
    // Taken over, not copied: the catalogue's lists serve only this load.
    m_listCtl->TakeLists(FDataList, FChildList);
    m_carriedOut = IsServerConnectMode() ? m_listCtl->CarriedOutRows() : std::map<int32_t, int32_t>();
    FDispList.clear();
    FDispList.reserve(FDataList.size());
    // FDispList holds positions in FDataList. If records 1 and 3 of five pass, it is {1, 3}, and
    // display position 1 means FDataList[3].
    for (size_t i = 0; i < FDataList.size(); ++i)
        if (DataListRowPasses(FJyoken, FDataList[i]))
            FDispList.push_back(int32_t(i));
    return int(FDataList.size());
}

// Writes one grid row from a record. The index and child cells are the way back from the row to
// FDataList and its CHILDREN, so they must match the positions the record was taken from.
void TDataSentakuBox::writeRowCells(int row, const TDataListRec& rec, int index, int child)
{
    TPerfectGrid* g = PerfectGrid1;
    // The kind is asked as well as the position, because the first child has position 0, the same
    // value a parent row is given.
    const bool isChild = child > 0 || rec.GASSAN == kGassanChild;
    g->SetCell(row, colNo, isChild ? QString() : QString::number(rec.REC));
    g->SetCell(row, colCode, rec.DATACODE);
    g->SetCell(row, colName, rec.DISPNAME);
    const bool freeRow = rec.ENTTEXT.isEmpty() || IsFreeAreaName(rec.ENTTEXT);
    g->SetCell(row, colNendo, freeRow ? QString() : QStringLiteral("%1 期").arg(rec.NENDO));
    g->SetCell(row, colKikan, freeRow ? QStringLiteral("～") : rec.KIKANTEXT);
    QString folder = rec.PASNAME;
    const QString& root = SystemDef().DATAROOT;
    // The data root is shortened to "~" without regard to case: with the root D:\Data,
    // d:\data\0001 shows as ~\0001. The cell is for display, and the full path stays in the
    // record.
    if (!root.isEmpty())
        folder.replace(root, QStringLiteral("~"), Qt::CaseInsensitive);
    g->SetCell(row, colFolder, folder);
    g->SetCell(row, colVersion, rec.VER_TEXT);
    g->SetCellPicture(row, colLockPicture, FPictures[isChild ? (rec.DATALOCK != 0 ? 1 : 0) : lockPicture(rec)]);
    g->SetCell(row, colLock, smallNumberText(rec.DATALOCK));
    // 0 is a local row, 1 a shared row not held here and 2 a shared row that is held. State 1
    // shows the picture and state 2 sets the cell to 1.
    const int share = rec.NETDRIVE != 1 ? 0 : rec.KYOYULOCK == 0 ? 1 : 2;
    g->SetCellPicture(row, colSharePicture, FPictures[share == 1 ? 2 : 0]);
    g->SetCell(row, colShare, share == 2 ? QStringLiteral("1") : QStringLiteral("0"));
    g->SetCell(row, colVersionText, QStringLiteral("%1.%2.%3").arg(smallNumberText(rec.VER_MAJOR), smallNumberText(rec.VER_MINOR1),
                                                                   smallNumberText(rec.VER_MINOR2)));
    g->SetCell(row, colUpdateLock, smallNumberText(rec.UPDATE_LOCK));
    g->SetCell(row, colKind, smallNumberText(rec.GASSAN));
    g->SetCell(row, colIndex, QString::number(index));
    g->SetCell(row, colChild, smallNumberText(child));
    g->SetCell(row, colStatus, smallNumberText(rec.DATA_STATUS));
    // These two come last: colourRow reads the status cell back from the grid, so the cells must
    // be filled by then.
    CheckRowVersion(row, true);
    colourRow(row, false);
}

// A negative position refills the whole grid; any other rewrites one parent and its children in
// place. The position must lie within FDispList, which the caller checks.
void TDataSentakuBox::GridFill(int dispIndex)
{
    TPerfectGrid* g = PerfectGrid1;
    // The grid's signals are held back until the method ends, so no connected handler works on
    // half-written rows.
    const QSignalBlocker block(g);
    if (dispIndex < 0) {
        {
            const TPerfectGrid::Update update(*g); // the view hears of the refill once, not once a cell
            g->SetRows(0);
            for (int c = 0; c < kHeadings.size(); ++c)
                g->SetHeading(c, kHeadings[c]);
            if (FSortCol >= 0 && FSortCol < kHeadings.size())
                g->SetHeading(FSortCol, kHeadings[FSortCol] + (FSortDesc == 1 ? QStringLiteral("▼") : QStringLiteral("▲")));
            int row = 0;
            for (int d = 0; d < int(FDispList.size()); ++d) {
                const TDataSentakuRec& rec = FDataList[FDispList[d]];
                // Counts the rows ahead so that the grid is sized once: two parents with 2 and 0
                // children need 3 + 1 = 4. A record that is not a parent kind is counted here but
                // skipped below, and the second SetRows cuts off the surplus.
                row += 1 + (IsParentKind(rec.GASSAN) ? int(rec.CHILDREN.size()) : 0);
            }
            g->SetRows(row);
            row = 0;
            for (int d = 0; d < int(FDispList.size()); ++d) {
                const int i = FDispList[d];
                TDataSentakuRec& rec = FDataList[i];
                if (!IsParentKind(rec.GASSAN))
                    continue;
                TDataSentakuListCtl::NumberChildren(rec);
                writeRowCells(row++, rec, i, 0);
                for (int j = 0; j < int(rec.CHILDREN.size()); ++j)
                    writeRowCells(row++, rec.CHILDREN[j], i, j);
            }
            g->SetRows(row);
        }
        if (g->Rows() > 0)
            g->SetCurrentCell(0, colNo);
        return;
    }
    // One display position: its parent row is rewritten with a fresh set of child rows.
    const int i = FDispList[dispIndex];
    TDataSentakuRec& rec = FDataList[i];
    int row = -1;
    // The grid row has to be searched for, since child rows stand between the parents and a
    // display position is not a row number.
    for (int r = 0; r < g->Rows(); ++r)
        if (IsParentKind(g->Cell(r, colKind).toInt()) && g->Cell(r, colIndex).toInt() == i) {
            row = r;
            break;
        }
    if (row < 0 || !IsParentKind(rec.GASSAN))
        return;
    writeRowCells(row, rec, i, 0);
    int children = 0;
    // Counts the old child rows directly below the parent that carry its index. They are removed
    // and fresh ones inserted, so the number of children may change and the rows of other parents
    // just move.
    while (row + 1 + children < g->Rows() && g->Cell(row + 1 + children, colKind).toInt() == kGassanChild
           && g->Cell(row + 1 + children, colIndex).toInt() == i)
        ++children;
    g->RemoveRows(row + 1, children);
    TDataSentakuListCtl::NumberChildren(rec);
    if (rec.CHILDCOUNT > 0) {
        g->InsertRows(row + 1, int(rec.CHILDREN.size()));
        for (int j = 0; j < int(rec.CHILDREN.size()); ++j)
            writeRowCells(row + 1 + j, rec.CHILDREN[j], i, j);
    }
}

// Damage sets the background on any row. The text colour depends on whether the row is current, so
// this must be called for the row left as well as for the row entered.
void TDataSentakuBox::colourRow(int row, bool current)
{
    TPerfectGrid* g = PerfectGrid1;
    const bool damaged = g->Cell(row, colStatus) == QLatin1String("1");
    const bool marked = CheckRowVersion(row, false);
    // The colour constants are in blue-green-red order, so 0x0000FF is red.
    g->SetRowBackColor(row, damaged ? BgrToColor(0x0000FF) : QColor());
    if (!current) {
        g->SetRowTextColor(row, marked ? BgrToColor(0x808080) : QColor());
        g->ClearRowFont(row);
        return;
    }
    QColor text = BgrToColor(quint32(ConnectMode == cmStandAlone ? DefActiveColor : 0x804000));
    // The later test wins: a marked row is grey even when current, and a damaged one returns to
    // the default text colour on its red background.
    if (marked)
        text = BgrToColor(0x808080);
    if (damaged)
        text = QColor();
    g->SetRowTextColor(row, text);
    QFont font = SystemDef().SCREENFONT;
    font.setBold(false);
    font.setItalic(false);
    g->SetRowFont(row, font);
}

void TDataSentakuBox::currentRowChanged(int row, int previous)
{
    // The previous row may be gone after a refill with fewer rows, hence the upper bound.
    if (previous >= 0 && previous < PerfectGrid1->Rows())
        colourRow(previous, false);
    if (row >= 0 && row < PerfectGrid1->Rows())
        colourRow(row, true);
    RefreshKeyCaptions();
}

void TDataSentakuBox::cellClick(int row, int col)
{
    if (row == kNoRow)
        return;
    if (row == -1) {
        if (col == 0) {
            // A second click on the same heading turns the direction, and a new column starts
            // ascending. The unsorted -1 counts as column 0, so a first click on No while
            // ascending gives descending at once.
            FSortDesc = (FSortCol == -1 || FSortCol == 0) && FSortDesc == 0 ? 1 : 0;
            FSortCol = 0;
        } else if (col >= 1 && col <= 6) {
            FSortDesc = col == FSortCol && FSortDesc == 0 ? 1 : 0;
            FSortCol = col;
        } else {
            return;
        }
        ListLoad();
        GridFill(-1);
        return;
    }
    // The lock column acts only in the client-server catalogue.
    if (col == colLockPicture && IsServerConnectMode())
        ToggleRowLock(row);
}

bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmbDataMan && event->type() == QEvent::FocusOut && m_placeChanging)
        cmbDataManExit();
    if (watched == PerfectGrid1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter is taken here even on an empty grid, so it does not reach the grid's own key
        // handling.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (PerfectGrid1->Rows() > 0 && gridRow() != kNoRow)
                F12Click();
            return true;
        }
        // Keys pressed with a modifier go on to the base class and do not start a search.
        if (PerfectGrid1->Rows() > 0 && key->modifiers() == Qt::NoModifier) {
            const QString text = key->text();
            // Digits, letters and the punctuation keys build the search text.
            if (text.size() == 1 && text[0].unicode() >= 0x21 && text[0].unicode() <= 0x7E) {
                gridKeyDown(text[0].unicode());
                return true;
            }
        }
    }
    return TBSDI::eventFilter(watched, event);
}

void TDataSentakuBox::gridKeyDown(int character)
{
    FIncSearchText += QChar(character);
    // A text beyond the box's maximum length is no longer shown, but it still grows and is
    // searched in full.
    if (FIncSearchText.size() <= txtIncSerch->maxLength()) {
        const QRect g = PerfectGrid1->geometry();
        txtIncSerch->move(PerfectGrid1->parentWidget()->mapTo(this, QPoint(qRound(g.left() + g.width() * 0.1) + 4, g.top() - 12)));
        txtIncSerch->setText(FIncSearchText);
        txtIncSerch->show();
        txtIncSerch->raise();
    }
    // The wait before the search grows with typing: the timer rests at 0, so the first key waits
    // 500 ms, the second 1000, and a third would make 1500 but is held to 1000. Each key starts
    // the wait again.
    int interval = IncSerchTimer->interval();
    if (interval < 2000)
        interval += 500;
    if (interval > 1000)
        interval = 1000;
    IncSerchTimer->start(interval);
}

void TDataSentakuBox::incSearchTimer()
{
    // The search is dropped if the focus has left the grid in the meantime. Without a current row
    // it is given -1 as its starting row.
    if (focusWidget() == PerfectGrid1) {
        const int found = FindRowByCodePrefix(*PerfectGrid1, colCode, FIncSearchText, gridRow() == kNoRow ? -1 : gridRow());
        if (found >= 0) {
            PerfectGrid1->SetCurrentCell(found, colNo);
            PerfectGrid1->ScrollToCell(found, colNo);
        }
    }
    IncSerchTimer->stop();
    // Back to 0 so that the next search begins with the short wait; the text is emptied too, or
    // the next key would be added to the old search.
    IncSerchTimer->setInterval(0);
    FIncSearchText.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
}
