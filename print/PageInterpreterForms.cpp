// The interpreter's placed forms, images, fills, charts and the bitmap routine.
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "core/TSystemDef.h"

#include "print/ChartHolder.h"
#include "print/MetafileCache.h"
#include "print/PageCanvas.h"
#include "print/PageInterpreter.h"
#include "print/PageInterpreterPage.h"
#include "print/PgvErrorLog.h"
#include "print/PgvRecord.h"
#include "print/PgvTextFile.h"
#include "print/RoundHalfEven.h"
#include "print/TPPgvDEF.h"

namespace {

// Forms placed inside placed forms stop at this depth, and a page takes at most this
// many placed forms in all: forms placing each other many times would otherwise grow
// as the placements per form to the power of the depth.
constexpr int kMaxFormDepth = 8;
constexpr int kMaxFormPlacements = 500;
// The largest form and image files read: far above any real form or picture of a page.
constexpr qint64 kMaxFormBytes = 16 << 20;
constexpr qint64 kMaxImageBytes = 32 << 20;
// The bytes of placed forms a page draws in all: a form's cost is its records, so a
// few placements of a large form cost as much as many of a small one. One form of
// the largest size still fits.
constexpr qint64 kMaxFormBytesPerPage = kMaxFormBytes;
// A decoded picture's memory in MB; a page at 600 dpi needs about 140.
constexpr int kMaxImageMegabytes = 160;

bool isInside(const QString& file, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && QFileInfo(file).canonicalPath() == canonical;
}

void logNoMemory(const QString& name, QSize size)
{
    PutErrorLog(name + QStringLiteral(" [BMP]メモリー不足です。 GlobalAlloc[ %1 ]")
                           .arg(static_cast<qint64>(size.width()) * size.height() * 4));
}

} // namespace

bool PageInterpreter::sideFileAllowed(const PgvRecord& r, const QString& file, qint64 maxBytes)
{
    // A record names files of its job: beside the print file or its form, or in the
    // program's print folder. Anything else, a device or a link out of them, is refused.
    const QFileInfo info(file);
    if (!info.isFile()) {
        logRecord(r, QStringLiteral("通常のファイルではないため読みません。"));
        return false;
    }
    const QString dataFolder = m_def.DataFile.isEmpty() ? QString() : QFileInfo(m_def.DataFile).absolutePath();
    const QString formFolder = m_def.FormFile.isEmpty() ? QString() : QFileInfo(m_def.FormFile).absolutePath();
    if (!isInside(file, dataFolder) && !isInside(file, formFolder) && !isInside(file, SystemDef().PRINTDIR)) {
        logRecord(r, QStringLiteral("印刷ファイルの場所にないため読みません。"));
        return false;
    }
    if (info.size() > maxBytes) {
        logRecord(r, QStringLiteral("ファイルが大きすぎるため読みません。"));
        return false;
    }
    return true;
}

void PageInterpreter::drawForm(Page& p, const PgvRecord& r)
{
    if (p.Canvas.IsPrinter() && !m_def.FormPrint)
        return;
    const QString file = r.Text(1);
    if (!QFile::exists(file) || !sideFileAllowed(r, file, kMaxFormBytes))
        return;
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (m_formChain.contains(canonical) || m_formChain.size() >= kMaxFormDepth) {
        PutErrorLog(QStringLiteral("ImageOut.(FORM)"),
                    file + QStringLiteral(" は自分自身を含むか、入れ子が深すぎるため描画しません。"));
        return;
    }
    const qint64 formBytes = QFileInfo(file).size();
    if (m_formPlacements >= kMaxFormPlacements || m_formBytes + formBytes > kMaxFormBytesPerPage) {
        if (!m_placementsLogged) {
            m_placementsLogged = true;
            PutErrorLog(QStringLiteral("ImageOut.(FORM)"),
                        QStringLiteral("1ページに置くフォームが %1 個または %2 MB を超えたため、以降のフォームは描画しません。 [%3]")
                            .arg(kMaxFormPlacements)
                            .arg(kMaxFormBytesPerPage >> 20)
                            .arg(file));
        }
        return;
    }
    ++m_formPlacements;
    m_formBytes += formBytes;
    const int x = r.Int(3);
    const int y = r.Int(4);
    if (r.Text(2).toUpper() == u"TRUE")
        LoadFormFieldTable(file, x, y);
    PgvTextFile form;
    if (!form.Open(file))
        return;
    // The placed form's page must not take the message of the page it is drawn on.
    const QString message = Message;
    m_formChain.append(canonical);
    ImageOutPage(PageKind::SUBFORM, form, p.Canvas, p.FontResolution, p.XS, p.YS, p.Zoom, p.Even, 0,
                 RoundHalfEven(x * p.XS), RoundHalfEven(y * p.YS));
    m_formChain.removeLast();
    Message = message;
}

void PageInterpreter::drawImage(Page& p, const PgvRecord& r)
{
    const QString file = r.Text(5);
    if (!QFile::exists(file))
        return;
    const bool multiply = r.Int(6) != 0;
    const QString ext = QFileInfo(file).suffix().toUpper();
    if (ext == u"WMF" || ext == u"EMF") {
        drawMetafile(p, r, file, ext);
        return;
    }
    if ((ext != u"BMP" && ext != u"JPG") || !sideFileAllowed(r, file, kMaxImageBytes))
        return;
    QImageReader reader(file);
    reader.setAllocationLimit(kMaxImageMegabytes);
    // The screen shows a photograph at half its size; the printer takes it whole.
    if (!p.Canvas.IsPrinter() && ext == u"JPG" && reader.size().isValid())
        reader.setScaledSize(reader.size() / 2);
    const QImage image = reader.read();
    const QRect rect = mapRect(p, r);
    if (p.Canvas.IsPrinter())
        drawBitmap(p, file, rect, image, multiply);
    else if (!image.isNull())
        p.Canvas.DrawImage(rect, image.convertToFormat(QImage::Format_RGB32), multiply);
}

void PageInterpreter::drawMetafile(Page& p, const PgvRecord& r, const QString& file, const QString& ext)
{
    if (!sideFileAllowed(r, file, MetafileCache::kMaxFileBytes))
        return;
    const MetafileCache::Picture& picture = m_metafiles.Get(file, ext == u"WMF");
    const QRect box = mapRect(p, r);
    if (picture.Svg.isEmpty()) {
        logRecord(r, file + QStringLiteral(" : ") + picture.Error);
        // The box shows where the picture would be; a picture that cannot be drawn at all (its
        // converter refused, or its file unreadable) also says so in the box, so that a page
        // without it is never taken for a whole one.
        p.Canvas.Pen = PagePen{0, 0, 0};
        p.Canvas.Brush = PageBrush{0xFFFFFF, 1};
        p.Canvas.OpaqueBackground = true;
        p.Canvas.Rectangle(box);
        if (!picture.OverBounds)
            p.Canvas.TextOut(box.left() + 1, box.top() + 1, QStringLiteral("図を表示できません"), -1);
        return;
    }
    // Stretched into the box as the metafile's own drawing: what it leaves blank shows the page.
    p.Canvas.DrawPicture(box, picture.Svg);
}

void PageInterpreter::drawBitmap(Page& p, const QString& name, const QRect& rect, const QImage& image, bool multiply)
{
    if (image.isNull()) {
        PutErrorLog(name + QStringLiteral(" ビットマップイメージの取得ができない　GETDIB()"));
        return;
    }
    const QImage bitmap = image.convertToFormat(QImage::Format_RGB32);
    if (bitmap.isNull()) {
        logNoMemory(name, image.size());
        return;
    }
    p.Canvas.DrawImage(rect, bitmap, multiply);
}

void PageInterpreter::drawFill(Page& p, const PgvRecord& r)
{
    // Mode 1 was drawn beneath the page in the first pass; other modes draw nothing.
    const int mode = r.Int(6);
    const QRect rect = mapRect(p, r);
    const int color = ColorNameToColor(r.Text(5), p.Kind);
    p.Canvas.Brush = PageBrush{color, 0};
    if (mode == 0) {
        p.Canvas.FillRect(rect, color);
    } else if (mode == 2) {
        // Multiplied with the page: the colour ANDed onto the part of the page it
        // covers. One pixel of the colour stretched over the area ANDs exactly as a
        // bitmap of the area's size would, without its memory.
        const QRect shown = rect.normalized().intersected(pageArea(p));
        if (shown.isEmpty())
            return;
        if (shown.size() != rect.normalized().size())
            logRecord(r, QStringLiteral("用紙の外は描画しません。"));
        QImage fill(1, 1, QImage::Format_RGB32);
        fill.fill(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
        drawBitmap(p, QStringLiteral("FRECT"), shown, fill, true);
    }
}

void PageInterpreter::drawChart(Page& p, const PgvRecord& r)
{
    // Device units of the zoomed canvas: the chart holder draws past the mapping.
    const double k = p.Zoom * 0.1;
    const QRect rect(QPoint(RoundHalfEven(r.Int(2) * p.XS * k), RoundHalfEven(r.Int(3) * p.YS * k)),
                     QPoint(RoundHalfEven(r.Int(4) * p.XS * k), RoundHalfEven(r.Int(5) * p.YS * k)));
    if (!DrawChartTo(p.Canvas, rect, r.Int(6)) && !m_chartLogged) {
        m_chartLogged = true;
        PutErrorLog(QStringLiteral("ImageOut.(CHART)"), QStringLiteral("グラフを描画するプログラムがありません。"));
    }
    p.Canvas.SetZoom(p.Zoom);
}
