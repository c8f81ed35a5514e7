// The form of the data-communication module: controls, the relay folder grid, the
// catalogue copy and its update after a receive, the keys, the delete requests and
// closing.
#include "exchange/datatusin/TfmDataTusin.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "exchange/common/AccInfoNotify.h"
#include "exchange/datatusin/DataTusinTransfers.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/relay/TRelayRequest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/BgrColor.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/controls/EnabledColours.h"
#include "ui/dialogs/HtmlHelp.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitCursor.h"

namespace {

// Indexed by the same key number as m_keys, so the order here has to follow the Key values. There
// is no entry for F9 to F11. The names serve as the buttons' object names and as the start of a
// bare caption.
const char* const kKeyNames[TfmDataTusin::kKeyCount] = {"ESC", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F12"};
const QString msgNoData = QStringLiteral("　\r\n選択したフォルダには、データは存在しません。\r\n ");
const QString msgDeleted = QStringLiteral("　\r\n中継サーバーのデータを削除しました。\r\n ");
const QString msgReconnectFailed
    = QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ");

// The bare caption of a key: the key has no function.
QString bareCaption(int key)
{
    // For example "F2:". keyBlank compares a button's text with this exact string, so a caption
    // with nothing after the colon switches the key off where that check is made.
    return QString::fromLatin1(kKeyNames[key]) + QLatin1Char(':');
}

// The last folder separator of the path at or before `from` ("/" or, in a path kept by a
// Windows-era catalogue, "\\"); -1 when none.
qsizetype lastSeparator(const QString& path, qsizetype from = -1)
{
    // lastIndexOf gives -1 for a separator that does not occur, so the larger of the two results
    // is the later separator of either kind.
    return qMax(path.lastIndexOf(QLatin1Char('/'), from), path.lastIndexOf(QLatin1Char('\\'), from));
}

// The last name of a folder path.
QString lastName(const QString& path)
{
    // Without a separator the start is -1 + 1 = 0 and the whole path is the name; a path that ends
    // in a separator gives an empty name.
    return path.mid(lastSeparator(path) + 1);
}

} // namespace

// "/data/0012/01" gives rec 12 and child "01". Both outputs are written only when the path fits,
// so on false the caller's values are unchanged.
bool SplitChildDataPath(const QString& path, int& rec, QString& child)
{
    // "<folder>/<parent's folder>/<child's folder>": the parent's folder is its row number,
    // four digits up to row 9,999 and the whole number above it; the child's folder has two
    // or three characters.
    const qsizetype childSlash = lastSeparator(path);
    // A separator at index 0 leaves no room for a parent. It would also make the next search start
    // at -1, which lastIndexOf takes as the end of the string, and the same separator would be
    // found again.
    if (childSlash < 1)
        return false;
    const QString name = path.mid(childSlash + 1);
    const qsizetype parentSlash = lastSeparator(path, childSlash - 1);
    if ((name.size() != 2 && name.size() != 3) || parentSlash < 0)
        return false;
    const QString parent = path.mid(parentSlash + 1, childSlash - parentSlash - 1);
    // Checked apart from toInt, which also accepts a sign: "+012" converts without error but is
    // not a folder name.
    const bool digits = std::all_of(parent.begin(), parent.end(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    bool ok = false;
    // ok turns false for a number too large for an int, so an overlong run of digits is refused
    // too.
    const int number = parent.toInt(&ok);
    // A longer name is the whole number of a row above 9,999, never one with leading zeros.
    if (!digits || !ok || parent.size() < 4 || (parent.size() > 4 && parent.front() == QLatin1Char('0')))
        return false;
    rec = number;
    child = name;
    return true;
}

void TfmDataTusin::buildControls()
{
    // The two panels fill the fixed height exactly: 269 for the grid part and 128 for the hint and
    // the keys make 397.
    setFixedSize(989, 397);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setGeometry(0, 0, 989, 269);
    Label1 = new QLabel(QStringLiteral("中継サーバー情報"), pnlClient);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 2, 300, 16);
    PerfectGrid1 = new TPerfectGrid(pnlClient);
    PerfectGrid1->setObjectName(QStringLiteral("PerfectGrid1"));
    PerfectGrid1->setGeometry(16, 20, 956, 245);
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, 269, 989, 128);
    HintArea = new QPlainTextEdit(pnlBottom);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setGeometry(16, 8, 956, 65);
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setEnabled(false);
    KeepEnabledColours(HintArea);
    HintArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->document()->setDocumentMargin(2);
    QFont hintFont = HintArea->font();
    hintFont.setPixelSize(12);
    HintArea->setFont(hintFont);
    const int lefts[kKeyCount] = {16, 106, 196, 286, 376, 466, 556, 646, 736, 882};
    for (int i = 0; i < kKeyCount; ++i) {
        auto* key = new QPushButton(pnlBottom);
        key->setObjectName(QLatin1String(kKeyNames[i]));
        // A click on a key leaves the keyboard focus where it was, normally in the grid whose
        // current row F5 and F12 act on.
        key->setFocusPolicy(Qt::NoFocus);
        key->setGeometry(lefts[i], 84, 90, 30);
        m_keys[i] = key;
        // ESC has its own handler; the other keys share F1Click, which tells them apart by the
        // button pointer it is given.
        if (i == kEsc)
            connect(key, &QPushButton::clicked, this, &TfmDataTusin::ESCClick);
        else
            connect(key, &QPushButton::clicked, this, [this, key] { F1Click(key); });
    }
    // Design captions until the first focus change sets the module's own.
    const char* design[kKeyCount] = {"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:", "F3:", "F4:", "F5:ﾃﾞｰﾀ削除", "F6:", "F7:閉じる",
                                     "F8:印刷", "F12:実行"};
    for (int i = 0; i < kKeyCount; ++i)
        m_keys[i]->setText(QString::fromUtf8(design[i]));
    // Hiding removes only the buttons: keyReleaseEvent still passes F6 to F8 to F1Click, which
    // does nothing for them but set the captions again.
    for (Key k : {kF6, kF7, kF8})
        m_keys[k]->hide();
    connect(PerfectGrid1, &TPerfectGrid::CellGotFocus, this, &TfmDataTusin::PerfectGrid1CellGotFocus);
    connect(PerfectGrid1, &TPerfectGrid::CellLostFocus, this, &TfmDataTusin::PerfectGrid1CellLostFocus);
}

void TfmDataTusin::setupGrid()
{
    const TSystemDef& sd = SystemDef();
    TPerfectGrid* g = PerfectGrid1;
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->FixedBackColor = BgrToColor(quint32(sd.ColHeaderColor));
    g->BackColor = BgrToColor(quint32(sd.ClientColor1));
    g->OddRowBackColor = g->BackColor;
    g->FocusBorderColor = BgrToColor(quint32(sd.ActiveColor));
    g->FixedBorderColor = g->BorderColor = BgrToColor(0x808080);
    g->ThruBorderColor = BgrToColor(0x008000);
    g->DisabledColor = g->VoidAreaColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    // The colours above are plain fields, handed over together by this call. SetupFolderGrid
    // changes some of them for its mode and therefore calls it again.
    g->ApplyColors();
    g->SetCols(8);
    // Ten rows of 21 take 210 of the grid's height of 245, which leaves 35 for the heading row and
    // the frame.
    g->SetDefHeight(21); // the ten folders fit the grid without scrolling
    const int widths[8] = {40, 300, 80, 180, 134, 134, 85, 0};
    const char* headings[8] = {"No.", "データ名", "会計年度", "会計期間", "送信日時", "受信日時", "バージョン", ""};
    for (int c = 0; c < 8; ++c) {
        g->SetColWidth(c, widths[c]);
        // A width of 0 marks a column that is not shown; here that is the last one, which also has
        // no heading.
        g->setColumnHidden(c, widths[c] == 0);
        g->SetColAlign(c, c == 1 ? 0 : c == 7 ? 1 : 2);
        g->SetHeadingAlign(c, 2);
        g->SetHeading(c, QString::fromUtf8(headings[c]));
    }
}

// Runs when a row gets the focus and at the end of F1Click. F7 and F8 lose their design text here
// and become bare captions like F2, F3, F4 and F6.
void TfmDataTusin::SetFunctionKeyCaptions()
{
    const char* captions[kKeyCount] = {"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:", "F3:", "F4:", "F5:ﾃﾞｰﾀ削除", "F6:", "F7:", "F8:",
                                       "F12:実  行"};
    for (int i = 0; i < kKeyCount; ++i)
        m_keys[i]->setText(QString::fromUtf8(captions[i]));
}

// Whether a key has a function is kept nowhere but in its caption, so changing a caption text can
// switch ESC or F1 on or off.
bool TfmDataTusin::keyBlank(Key key) const
{
    return m_keys[key]->text() == bareCaption(key);
}

QString TfmDataTusin::GetVersionText(int major, int minor)
{
    // Has to come before the general test for a minor number, which would turn 6.1 into "6.1".
    if (major == 6 && minor == 1)
        return QStringLiteral("14消改版");
    if (minor != 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    // Version 1 needs its own case for the leading zero: the general rule below would give "9版".
    if (major == 1)
        return QStringLiteral("09版");
    if (major == 2)
        return QStringLiteral("10版");
    // The edition is the major number plus 8: 3 gives "11版" and 6 with minor 0 gives "14版".
    return QString::number(major + 8) + QStringLiteral("版");
}

void TfmDataTusin::SetupFolderGrid()
{
    // With no catalogue row for the group the grid gets no rows, headings or window title from
    // here. formActivate tests for a grid without rows and then disables F12 and F5.
    if (LoadDataList() <= 0)
        return;
    const TSystemDef& sd = SystemDef();
    TPerfectGrid* g = PerfectGrid1;
    const QStringList others
        = {QStringLiteral("データ名"), QStringLiteral("会計年度"), QStringLiteral("会計期間"), QStringLiteral("送信日時"),
           QStringLiteral("受信日時"), QStringLiteral("バージョン")};
    int rows = 0;
    // Modes 1 and 2 show ten numbered relay folders, mode 8 three fixed ones. In another mode rows
    // stays 0, and the headings and the fill loop below are skipped.
    if (SyoriType == 1 || SyoriType == 2) {
        rows = 10;
        g->SetRows(rows);
        g->SetHeading(0, QStringLiteral("No"));
        for (int r = 0; r < rows; ++r)
            g->SetCell(r, 0, QString::number(r + 1));
    } else if (SyoriType == 8) {
        rows = 3;
        g->SetRows(rows);
        g->SetHeading(0, QStringLiteral("処理"));
        const QStringList names = {QStringLiteral("受信"), QStringLiteral("送信"), QStringLiteral("全送信")};
        for (int r = 0; r < rows; ++r)
            g->SetCell(r, 0, names[r]);
        // The wider first column takes its 15 from the second: 55 + 285 equals the 40 + 300 of
        // setupGrid, so the other columns keep their places.
        g->SetColWidth(0, 55);
        g->SetColWidth(1, 285);
    }
    if (rows > 0)
        for (int c = 1; c <= 6; ++c)
            g->SetHeading(c, others[c - 1]);
    if (SyoriType == 1) {
        setWindowTitle(QStringLiteral("データ送信"));
        g->FocusBorderColor = BgrToColor(quint32(sd.ActiveColor));
        g->OddRowBackColor = BgrToColor(quint32(sd.ClientColor2));
        HintArea->setPlainText(QStringLiteral("［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。\n\n"
                                              "［F5］を押すと中継先サーバーのデータが削除されます。"));
    } else if (SyoriType == 2) {
        setWindowTitle(QStringLiteral("データ受信"));
        g->BackColor = BgrToColor(0xFFFFFF);
        g->OddRowBackColor = BgrToColor(0xFFD9BB);
        g->FocusBorderColor = BgrToColor(0x804000);
        HintArea->setPlainText(QStringLiteral("［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。\n\n"
                                              "［F5］を押すと中継先サーバーのデータが削除されます。"));
    } else if (SyoriType == 8) {
        setWindowTitle(QStringLiteral("サーバー確認"));
        // F12 has no function in mode 8. Hiding the button does not stop the keyboard, so F1Click
        // tests the mode as well.
        m_keys[kF12]->hide();
        HintArea->setPlainText(QStringLiteral("１行目は現金出納帳から送信されたデータです。　　　２行目はアンブレル財務が送信したデータです。\n"
                                              "３行目はアンブレル財務が送信したマスターデータです。\n\n"
                                              "［F5］を押すと中継先サーバーのデータが削除されます。"));
    }
    g->ApplyColors();
    const WaitCursor wait;
    for (int r = 0; r < rows; ++r) {
        // Grid row r shows Relay.Folders[r], and the receive and the deletes derive the folder
        // number as row + 1. Sorting or filtering the rows would break that link.
        const TRelayFolderRec& f = Relay.Folders[size_t(r)];
        // The row of an empty folder gets no text here. A blank column 1 is what the receive and
        // the deletes later read as "no data".
        if (f.DataName.isEmpty())
            continue;
        g->SetCell(r, 1, f.DataName);
        g->SetCell(r, 2, f.TermNo + QStringLiteral("期"));
        // Each date text is cut to its first ten characters before the two are joined into the
        // period.
        g->SetCell(r, 3, f.PeriodStartText.left(10) + QStringLiteral(" ～ ") + f.PeriodEndText.left(10));
        g->SetCell(r, 4, f.SentText);
        g->SetCell(r, 5, f.ReceivedText);
        // The first two characters are the major and the last two the minor number: "0601" gives 6
        // and 1, shown as "14消改版".
        if (!f.VersionCode.trimmed().isEmpty())
            g->SetCell(r, 6, GetVersionText(f.VersionCode.left(2).toInt(), f.VersionCode.right(2).toInt()));
    }
}

// Fills DataList anew with the catalogue rows of the current group, in REC order, and returns
// their number as counted by a query of its own. A database error is logged and thrown on.
int TfmDataTusin::LoadDataList()
{
    const TSystemDef& sd = SystemDef();
    FbTransactionGuard tr(dm().IBTransactionDEF);
    try {
        FbQuery count(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST"));
        count.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        count.Bind({{"GROUPID", sd.GROUPID}});
        count.Open();
        const int rows = count.Field(0).AsInteger();
        count.Close();
        // Emptied only after the count has succeeded, so a failure before this point leaves the
        // earlier list in place.
        DataList.clear();
        DataList.reserve(size_t(rows));
        FbQuery q(tr, QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                     "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT FROM DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        q.AddLine(QStringLiteral("ORDER BY REC"));
        q.Bind({{"GROUPID", sd.GROUPID}});
        auto field = [&q](const char* name) { return q.FieldByName(QLatin1String(name)); };
        for (q.Open(); !q.Eof(); q.Next()) {
            TDataSentakuRec r;
            r.REC = field("REC").AsInteger();
            r.GROUPID = sd.GROUPID;
            r.ENTTEXT = field("ENTTEXT").AsString();
            r.SHOUGOU = field("SHOUGOU").AsString();
            r.NENDO = field("NENDO").AsInteger();
            r.KISHU = field("KISHU").AsDate();
            r.KIMATU = field("KIMATU").AsDate();
            // Not a column of the table: the period text is built from the two dates just read.
            r.KIKANTEXT = QStringLiteral("%1 ～ %2").arg(DateText10(r.KISHU), DateText10(r.KIMATU));
            r.NETDRIVE = field("NETDRIVE").AsInteger();
            r.PASNAME = field("PASNAME").AsString();
            r.TANTOU = field("TANTOU").AsInteger();
            r.DATATYPE = field("DATATYPE").AsInteger();
            r.CODETYPE = field("CODETYPE").AsInteger();
            r.DATALOCK = field("DATALOCK").AsInteger();
            r.KYOYULOCK = field("KYOYULOCK").AsInteger();
            r.VER_MAJOR = field("VER_MAJOR").AsInteger();
            r.VER_MINOR1 = field("VER_MINOR1").AsInteger();
            r.VER_MINOR2 = field("VER_MINOR2").AsInteger();
            r.VER_TEXT = field("VER_TEXT").AsString();
            DataList.push_back(r);
        }
        q.Close();
        tr.Commit();
        return rows;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDataSentakuBox.GetDataListRecord"), QString());
        // Only SELECTs ran, so this commit saves nothing; it ends the transaction before the error
        // goes on to the caller.
        tr.Commit();
        throw;
    }
}

// Writes name, year, period and version to one catalogue row. The row is found in one of three
// ways: a distributed child by parent and row number, a stand-alone data set by the number in its
// folder name, any other by its whole path.
void TfmDataTusin::UpdateDataListRow(const TDataSentakuRec& rec)
{
    if (fnAllTrim(rec.PASNAME).isEmpty())
        throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    const TSystemDef& sd = SystemDef();
    FbTransactionGuard tr(dm().IBTransactionDEF);
    try {
        // The three UPDATE statements share this clause and bindColumns. A column added to one has
        // to be added to the other, and the key of each WHERE is bound by a second Bind call.
        const QString set = QStringLiteral("SET ENTTEXT=:ENTTEXT,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,"
                                           "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,"
                                           "VER_TEXT=:VER_TEXT");
        auto bindColumns = [&rec](FbQuery& q) {
            q.Bind({{"ENTTEXT", rec.ENTTEXT}, {"NENDO", rec.NENDO}, {"KISHU", rec.KISHU}, {"KIMATU", rec.KIMATU},
                    {"VER_MAJOR", rec.VER_MAJOR}, {"VER_MINOR1", rec.VER_MINOR1}, {"VER_MINOR2", rec.VER_MINOR2},
                    {"VER_TEXT", rec.VER_TEXT}});
        };
        if (ConnectMode == cmStandAlone && GassanKubunText == QLatin1String("10")) {
            // A distributed child data set: its row is in Child_DATALIST.
            int parent = 0;
            QString child;
            // This return and the one for a row not found leave before any UPDATE has run, so
            // nothing is lost by not committing.
            if (!SplitChildDataPath(rec.PASNAME, parent, child)) {
                ShowError(QStringLiteral("C_DATALISTが更新出来ません。(1)"));
                return;
            }
            // The child's row is the one whose folder has exactly the child's name.
            FbQuery find(tr, QStringLiteral("SELECT ROWNO, PASNAME FROM Child_DATALIST"));
            find.AddLine(QStringLiteral("WHERE (REC=:REC)"));
            find.Bind({{"REC", parent}});
            int rowNo = -1;
            // Stops at the first match. The whole last name is compared, so child "01" does not
            // match a folder named "101".
            for (find.Open(); !find.Eof() && rowNo < 0; find.Next())
                if (lastName(fnAllTrim(find.Field(1).AsString())) == child)
                    rowNo = find.Field(0).AsInteger();
            find.Close();
            if (rowNo < 0) {
                ShowError(QStringLiteral("C_DATALISTが更新出来ません。(2)"));
                return;
            }
            FbQuery q(tr, QStringLiteral("UPDATE Child_DATALIST"));
            q.AddLine(set);
            q.AddLine(QStringLiteral("WHERE (REC=:REC) and (ROWNO=:ROWNO) and (GROUPID=:GROUPID)"));
            bindColumns(q);
            q.Bind({{"REC", parent}, {"ROWNO", rowNo}, {"GROUPID", sd.GROUPID}});
            q.ExecQuery();
        } else if (ConnectMode == cmStandAlone) {
            // The folder's name is its row's number: four digits up to row 9,999, the whole
            // number above.
            bool ok = false;
            // toInt reads base 10, so leading zeros do no harm: folder "0012" updates the row with
            // REC 12. A name that is no number stops the update with an exception.
            const int number = lastName(rec.PASNAME).toInt(&ok);
            if (!ok)
                throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
            FbQuery q(tr, QStringLiteral("UPDATE DATALIST"));
            q.AddLine(set);
            q.AddLine(QStringLiteral("WHERE REC=:REC"));
            bindColumns(q);
            q.Bind({{"REC", number}});
            q.ExecQuery();
        } else {
            // A table name cannot be a bound parameter, so it is joined into the statement; the
            // path compared in the WHERE is bound.
            FbQuery q(tr, QStringLiteral("UPDATE ") + CatalogueTableOfFolder(sd.DataDir));
            q.AddLine(set);
            q.AddLine(QStringLiteral("WHERE PASNAME=:PASNAME"));
            bindColumns(q);
            q.Bind({{"PASNAME", rec.PASNAME}});
            q.ExecQuery();
        }
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDataSentakuBox.UpdateDataListRecord"), QString());
        throw; // the guard rolls back what it started
    }
}

void TfmDataTusin::WriteDataStatus(const QString& folder, int status)
{
    DataInfo->WriteDataStatus(folder, status);
}

void TfmDataTusin::PerfectGrid1CellGotFocus(int row, int)
{
    // Row 32700 and negative rows are skipped here and in the lost-focus handler; the two tests
    // have to stay alike, as one undoes what the other sets.
    if (row == 32700 || row < 0)
        return;
    const TSystemDef& sd = SystemDef();
    PerfectGrid1->SetRowTextColor(row, BgrToColor(quint32(sd.ActiveColor)));
    QFont f = sd.SCREENFONT;
    // The focused row uses the face and size of the screen font without its bold, italic,
    // underline or strike-out.
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    PerfectGrid1->SetRowFont(row, f);
    SetFunctionKeyCaptions();
}

void TfmDataTusin::PerfectGrid1CellLostFocus(int row, int)
{
    if (row == 32700 || row < 0)
        return;
    // An invalid colour and a default font are passed in place of the two values set when the row
    // got the focus.
    PerfectGrid1->SetRowTextColor(row, QColor());
    PerfectGrid1->SetRowFont(row, QFont());
}

void TfmDataTusin::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    // Set once, so showing the form again does not repeat the start. If ConfirmReady refuses, the
    // flag stays false and a later show can still start it.
    if (!m_activated) {
        m_activated = true;
        // The first activation runs once the show is over.
        QMetaObject::invokeMethod(this, &TfmDataTusin::formActivate, Qt::QueuedConnection);
    }
}

void TfmDataTusin::formActivate()
{
    if (isVisible() && PerfectGrid1->isEnabled())
        PerfectGrid1->setFocus();
    // Mode 8 ends here with the focus set; only send and receive go on to StartSyori.
    if ((SyoriType != 1 && SyoriType != 2) || !FirstActivate)
        return;
    StartSyori();
    if (PerfectGrid1->Rows() == 0) {
        m_keys[kF12]->setEnabled(false);
        m_keys[kF5]->setEnabled(false);
        return;
    }
    // Selects the first folder, so that F5 and F12 have a current row from the start.
    PerfectGrid1->SetCurrentCell(0, 0);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

void TfmDataTusin::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        ESCClick();
        event->accept();
        return;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F8) {
        // Relies on kF1 to kF8 being consecutive, as Qt's key codes are: Key_F3 is 2 past Key_F1
        // and picks m_keys[kF1 + 2].
        F1Click(m_keys[kF1 + (key - Qt::Key_F1)]);
        event->accept();
        return;
    }
    if (key == Qt::Key_F12) {
        F1Click(m_keys[kF12]);
        event->accept();
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

void TfmDataTusin::ESCClick()
{
    if (!keyBlank(kEsc))
        reject();
}

void TfmDataTusin::F1Click(QPushButton* key)
{
    if (key == m_keys[kF1]) {
        if (keyBlank(kF1))
            return;
        ShowHtmlHelp(HelpFile);
    } else if (key == m_keys[kF5]) {
        // In send and receive mode F5 deletes a folder of the data exchange, after a question;
        // otherwise it deletes the cash-book folder of the current row, without one.
        if (SyoriType == 1 || SyoriType == 2)
            DeleteServerData();
        else
            DeleteCashBookFolder(PerfectGrid1->CurrentRow());
    } else if (key == m_keys[kF12]) {
        if (SyoriType == 8)
            return;
        const bool send = SyoriType == 1;
        try {
            // The transfers are looked up in a table of routines. A missing entry is turned into
            // an exception before the call.
            const auto& routine = send ? DataTusinTransfers().SendData : DataTusinTransfers().ReceiveData;
            if (!routine)
                throw ETransferNotBuilt();
            // True keeps the form open, false closes it. ReceiveData, for instance, returns true
            // when the operator declines or a step fails, and false once the data has been
            // received.
            if (routine(*this))
                return;
            reject();
        } catch (const std::exception& e) {
            // A transfer disables the form while its step window is up, and an exception may leave
            // it so; it has to take input again before the error is shown.
            setEnabled(true);
            if (!send) {
                m_keys[kF12]->setEnabled(true);
                m_keys[kF5]->setEnabled(true);
            }
            reportTransferError(send ? "送信処理中にエラーになりました。\r\n" : "受信処理中にエラーになりました。\r\n", e);
            reject();
        }
    }
    SetFunctionKeyCaptions();
}

void TfmDataTusin::clearRow(int row)
{
    // Column 0 keeps the folder's number or name. With column 1 blank, a later delete or receive
    // of this row reports that there is no data.
    for (int c = 1; c <= 6; ++c)
        PerfectGrid1->SetCell(row, c, QString());
}

// Request 1750 for one folder behind the progress dialog; on success the row is
// cleared and the form told when clearRow is set.
bool TfmDataTusin::deleteFolder(const QString& id, const QString& folderNo, int row, bool clear)
{
    xAnimeProgressDialog1->SetCaption(QStringLiteral("削除中"));
    xAnimeProgressDialog1->SetInfoLabel(QStringLiteral("データ削除中…"));
    xAnimeProgressDialog1->SetAviFile(SystemDef().PROGDIR + QStringLiteral("/progress.avi"));
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);
    const WaitCursor wait;
    TRelayClient client(RelaySettings);
    const TRelayOutcome outcome = client.Request(DeleteFolderRequest(RelaySettings.Serial, id, folderNo));
    // Closed as soon as the answer is in, so that the messages below do not appear behind or
    // beside a running progress display.
    xAnimeProgressDialog1->Close();
    // Two things can go wrong and are told apart: no proper answer came from the relay at all, or
    // the relay answered with a status other than "000".
    if (outcome != TRelayOutcome::Ok) {
        ShowError(RelayMessages::CannotConnect);
        return false;
    }
    if (client.Status() != "000") {
        ShowError(RelayMessages::ServerError(client.Status()));
        return false;
    }
    if (clear) {
        clearRow(row);
        activateWindow();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        ShowInfo(msgDeleted);
    }
    return true;
}

// Returns true on every path, also when the operator declines or the request fails; deleteFolder
// shows the failure itself.
bool TfmDataTusin::DeleteServerData()
{
    const int row = PerfectGrid1->CurrentRow();
    // Two digits, counted from 1: row 0 gives "01", and row 9 gives "010", whose last two
    // characters are "10".
    const QString folderNo = QStringLiteral("0%1").arg(row + 1).right(2);
    if (fnAllTrim(PerfectGrid1->Cell(row, 1)).isEmpty()) {
        ShowInfo(msgNoData);
        return true;
    }
    if (AskMessageBox(QStringLiteral("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n "),
                      TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return true;
    deleteFolder(AccInf().WEB_HOLDER, folderNo, row, true);
    return true;
}

// Index 0 to 2 stands for the relay folders 01 to 03 under the cash-book ID. The result is false
// only when mode 8 shows no data in the row; a failed request still gives true.
bool TfmDataTusin::DeleteCashBookFolder(int index)
{
    // Only in mode 8 does the grid list these folders, so only then can its cell tell whether
    // there is data, and only then is the row cleared afterwards.
    if (SyoriType == 8 && fnAllTrim(PerfectGrid1->Cell(index, 1)).isEmpty()) {
        ShowInfo(msgNoData);
        return false;
    }
    if (index < 0 || index > 2)
        return true; // no cash-book folder there
    deleteFolder(AccInf().TUSIN_HOLDER[1], QStringLiteral("0%1").arg(index + 1), index, SyoriType == 8);
    return true;
}

// Brings the data set's connection back if a transfer left it closed, and ends an open
// transaction. It never refuses the close: the result is always true, and done does not look at
// it.
bool TfmDataTusin::FormCloseQuery()
{
    TDM& d = dm();
    TSystemDef& sd = SystemDef();
    if (!d.IBDatabaseDAT.Connected()) {
        // The account data is read only if the connection succeeded; a failure of either counts as
        // not reconnected.
        bool reconnected = d.fnAccDatConnected(sd.HOSTNAME, sd.DataDir, true) && d.fnGetAccInfo();
        if (!reconnected) {
            ShowWarning(msgReconnectFailed);
            sd.DataDir.clear(); // no data set is open now
        } else if (!d.fnGetExistsOpeDefSisetu()) {
            reconnected = false;
            // The connection is open but the data set did not pass the check, so it is closed
            // again in FormClose and nobody is told of a changed data set.
            DisconnectAtClose = true;
        }
        if (reconnected)
            NotifyAccInfoChanged(QStringLiteral("%1 ～ %2").arg(DateText10(AccInf().KISHU), DateText10(AccInf().KIMATU)));
    }
    // Work still uncommitted in the default transaction is dropped here. A transfer has to commit
    // what it wants to keep before the form closes, as ReceiveData does after the combined-data
    // settings.
    if (d.IBTransactionDEF.InTransaction())
        d.IBTransactionDEF.Rollback();
    return true;
}

void TfmDataTusin::FormClose()
{
    if (DisconnectAtClose)
        dm().AccDatDisconnect(SystemDef().DataDir, true, false);
}

void TfmDataTusin::done(int result)
{
    // The order matters: FormCloseQuery may set DisconnectAtClose, which FormClose reads once the
    // base class has ended the dialog. reject() from ESC or F12 comes through here too.
    FormCloseQuery();
    TBSDI::done(result);
    FormClose();
}
