/*
 * Lays the data list out as positioned text and rules and hands it to the print engine. PrintOut
 * fixes the page geometry for the orientation, opens the engine's data file and sends the listed
 * records and their children through writeRow. writeRow asks pageBreak for a place, and pageBreak
 * starts a page with its head when the last one is full. m_counter and m_page carry the position
 * between these calls, so PrintOut resets them before the first row.
 */
#include "selection/TPrDataList.h"

#include <QRegularExpression>

#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "print/TPagivent.h"
#include "print/TPrintDlgBox.h"
#include "selection/WorkFolder.h"

namespace {

constexpr int kLeft = 150;
constexpr int kRowHeight = 44;
constexpr int kFirstRowY = 405;

const QString kLeftAlign = QStringLiteral("LEFT");
const QString kCenter = QStringLiteral("CENTER");
const QString kRightAlign = QStringLiteral("RIGHT");

// The folder with the data root shown as "~".
QString shortFolder(const QString& path)
{
    const QString root = SystemDef().DATAROOT;
    if (root.isEmpty())
        return path;
    // The root is escaped because a path may hold characters with a meaning in a pattern, such as
    // a backslash or a dot.
    return QString(path).replace(QRegularExpression(QRegularExpression::escape(root),
                                                    QRegularExpression::CaseInsensitiveOption),
                                 QStringLiteral("~"));
}

} // namespace

TPrDataList::TPrDataList() : m_engine(std::make_unique<TPagivent>()) {}

// Defined here because the header only declares TPagivent and WorkFolder, and the unique_ptr
// members need the complete types to delete them.
TPrDataList::~TPrDataList() = default;

void TPrDataList::text(int x, int y, const QString& value, int fontSize, const QString& align)
{
    m_engine->Text(x, y, value, m_font, fontSize, QStringLiteral("0"), QStringLiteral("黒"), QStringLiteral("OFF"),
                   align, 0);
}

void TPrDataList::line(int x1, int y1, int x2, int y2, int width, int penStyle)
{
    m_engine->Line(x1, y1, x2, y2, width, penStyle, QString::number(m_engine->UserColor1()), false);
}

void TPrDataList::writePageHead()
{
    const bool landscape = Orientation == 1;
    text(m_right / 2, 150, ListKind == 0 ? QStringLiteral("データリスト") : QStringLiteral("共有データリスト"),
         PrintJyoken.TitleFontSize, kCenter);
    text(m_right, 250, QStringLiteral("PAGE %1").arg(m_page, 4), PrintJyoken.HeadingFontSize, kRightAlign);
    line(kLeft, 300, m_right, 300, 4, 0);
    struct Heading { int x; const char16_t* label; bool centred; };
    static const Heading kPortrait[] = {
        {180, u"No", false}, {250, u"データリスト名", false}, {1050, u"会計年度", true},
        {1350, u"会計期間", true}, {1600, u"データフォルダ", false}};
    static const Heading kLandscape[] = {
        {180, u"No", false}, {250, u"コード", false}, {450, u"データリスト名", false},
        {1250, u"会計年度", true}, {1550, u"会計期間", true}, {1800, u"データフォルダ", false}};
    auto write = [this](const auto& headings) {
        for (const Heading& h : headings)
            text(h.x, 325, QString::fromUtf16(h.label), PrintJyoken.HeadingFontSize, h.centred ? kCenter : kLeftAlign);
    };
    if (landscape)
        write(kLandscape);
    else
        write(kPortrait);
    line(kLeft, 390, m_right, 390, 4, 0);
    // The closing rule is drawn together with the head, so a last page that is only partly filled
    // has its bottom line too.
    line(kLeft, m_bottom, m_right, m_bottom, 4, 0);
}

void TPrDataList::pageBreak()
{
    // m_counter is the 1-based row on the page, 0 before the first page. In portrait 54 becomes 55
    // and the page is full; the next call finds 55, fails this test and starts a new page at row
    // 1.
    if (m_counter >= 1 && m_counter <= m_rowsPerPage - 1) {
        ++m_counter;
        return;
    }
    if (m_page > 0)
        m_engine->NewPage();
    ++m_page;
    writePageHead();
    m_counter = 1;
}

void TPrDataList::writeRow(const TDataListRec& row, const QString& number)
{
    pageBreak();
    const bool landscape = Orientation == 1;
    // Row 1 lies at 405 and row 55 at 54 * 44 + 405 = 2781, above the portrait bottom rule at
    // 2820; in landscape row 35 lies at 1901, above 1945.
    const int y = (m_counter - 1) * kRowHeight + kFirstRowY;
    const int size = PrintJyoken.BodyFontSize;
    if (!number.isEmpty())
        text(170, y, number, size, kLeftAlign);
    if (landscape)
        text(250, y, row.DATACODE, size, kLeftAlign);
    text(landscape ? 450 : 250, y, row.DISPNAME, size, kLeftAlign);
    // A row without a data set, or without a fiscal year, shows no year and period.
    const bool dated = !row.ENTTEXT.isEmpty() && row.NENDO >= 1;
    const QString align = row.ENTTEXT.isEmpty() ? kLeftAlign : kCenter;
    text(landscape ? 1250 : 1050, y, dated ? QStringLiteral("%1 期").arg(row.NENDO) : QString(), size, align);
    text(landscape ? 1550 : 1350, y, dated ? row.KIKANTEXT : QString(), size, align);
    text(landscape ? 1800 : 1600, y, shortFolder(row.PASNAME), size, kLeftAlign);
    // The last row of a page gets no separator: in portrait it would fall at 2815, almost on the
    // bottom rule at 2820.
    if (m_counter < m_rowsPerPage)
        line(kLeft, y + 34, m_right, y + 34, 0, 2);
}

void TPrDataList::PrintOut(int printFlag)
{
    const bool landscape = Orientation == 1;
    m_rowsPerPage = landscape ? 35 : 55;
    m_right = landscape ? 2820 : 2000;
    m_bottom = landscape ? 1945 : 2820;
    PrintJyoken.BodyFontSize = 9;
    m_font = PrintJyokenFontName(PrintJyoken.FontNumber);
    // Zero makes the first writeRow open page 1; a list without rows therefore writes no page
    // head.
    m_counter = 0;
    m_page = 0;

    const TSystemDef& sd = SystemDef();
    TPagivent& e = *m_engine;
    e.SetTitle(QStringLiteral("印刷プレビュー"));
    m_work = std::make_unique<WorkFolder>();
    if (!m_work->IsValid()) {
        ShowError(QStringLiteral("印刷用の作業フォルダを作成できませんでした。\r%1").arg(sd.TEMPDIR));
        return;
    }
    e.SetDataFile(m_work->FilePath(QStringLiteral("データリスト.TMP")));
    e.SetFormFile(QString());
    e.SetPaperSize(9);
    e.SetOrientation(Orientation);
    e.SetTopMargin(0);
    e.SetLeftMargin(0);
    e.SetZoom(10);
    e.SetUserColor1(0);
    e.SetUserColor2(0);
    e.SetNetColor1(sd.NetColor1);
    e.SetNetColor2(sd.NetColor2);
    SetPrintColorMode(PrintJyoken.ColorFlag, e);
    e.SetPrintFom(false);
    e.SetModeSw(false);
    e.SetPermit(true);
    if (!e.Open(true) || !e.WriteHeader())
        return; // logged by the engine

    for (size_t position = 0; position < DispIndex.size(); ++position) {
        const int index = DispIndex[position];
        // An index outside Rows is skipped, but its position still counts in the shared list's
        // numbering.
        if (index < 0 || index >= int(Rows.size()))
            continue;
        const TDataSentakuRec& row = Rows[size_t(index)];
        // The local list prints the record's own number, the shared list the place in the display
        // order: position 4 prints as 5, padded to three characters.
        const int number = ListKind == 0 ? row.REC : int(position) + 1;
        writeRow(row, QStringLiteral("%1").arg(number, 3));
        for (const TDataListRec& child : row.CHILDREN)
            writeRow(child, QString());
    }
    // The data file has to be closed successfully before it is printed or previewed.
    if (!e.Close())
        return;
    if (printFlag == 1)
        e.Print();
    else
        e.Preview();
}
