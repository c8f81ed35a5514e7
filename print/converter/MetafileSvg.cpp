#include "print/converter/MetafileSvg.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/text/Cp932.h"

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>
}

namespace {

// Each drawing call of the metafile is preceded in the document by a comment holding
// the state it draws with: "<!--qx brush pen text background charset text face -->",
// the colours as six hex digits, the text and the font's face name as hex of their bytes.
constexpr char kMark[] = "<!--qx ";
// libwmf writes this in place of a text's bytes, which the mark carries instead.
constexpr char kTextHolder[] = "qxtext";

// The SVG device's own functions, which the marking ones call after writing the mark.
struct MarkedDevice
{
    wmfFunctionReference Original{};
};

QByteArray hexColor(const wmfRGB& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
    return QByteArray(text, 6);
}

void writeMark(wmfAPI* api, const wmfDC* dc, const char* text)
{
    QByteArray mark(kMark);
    const wmfRGB none{0, 0, 0};
    mark += hexColor(dc->brush ? dc->brush->lbColor : none) + ' ' + hexColor(dc->pen ? dc->pen->lopnColor : none) + ' '
            + hexColor(dc->textcolor) + ' ' + hexColor(dc->bgcolor) + ' '
            + QByteArray::number(dc->font ? dc->font->lfCharSet : 0) + ' '
            + (text ? QByteArray(text).toHex() : QByteArray("-")) + ' '
            + (dc->font && dc->font->lfFaceName ? QByteArray(dc->font->lfFaceName).toHex() : QByteArray()) + " -->\n";
    wmfStream* out = WMF_SVG_GetData(api)->out;
    out->sputs(mark.data(), out->context);
}

template <typename Call, void (*wmfFunctionReference::*Slot)(wmfAPI*, Call*)>
void marked(wmfAPI* api, Call* call)
{
    writeMark(api, call->dc, nullptr);
    (static_cast<MarkedDevice*>(api->user_data)->Original.*Slot)(api, call);
}

constexpr int kShiftJisCharset = 128; // a font's character set: Shift_JIS

// A lead byte of a Shift_JIS double-byte character.
bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The cell of a text as the page draws it. libwmf measures a text's bytes in a Western
// font, where a Japanese character's two bytes come to far less than the full em a
// Japanese font gives it, and places its cell apart from where its SVG device draws the
// letters: the cell of a level Japanese text is the em box of its characters on the
// baseline they are drawn on, a full em wide each and half an em for a single-byte one.
// xPerY: how much wider a device unit across is than one down on the page.
decltype(wmfDrawText_t::bbox) textCell(const wmfDrawText_t* call, double xPerY)
{
    auto cell = call->bbox;
    const char* text = call->str;
    const bool level = cell.TL.y == cell.TR.y && cell.TR.x > cell.TL.x;
    if (!text || !level || !call->dc->font || call->dc->font->lfCharSet != kShiftJisCharset || xPerY <= 0)
        return cell;
    double ems = 0;
    bool doubleByte = false;
    for (const char* at = text; *at; ++at) {
        if (isLeadByte(static_cast<unsigned char>(*at)) && at[1]) {
            ems += 1;
            doubleByte = true;
            ++at;
        } else {
            ems += 0.5;
        }
    }
    if (!doubleByte)
        return cell;
    // An em box: 0.88 of it above the baseline, as Japanese fonts draw.
    const double em = call->font_height;
    const float left = call->pt.x;
    const float right = float(left + ems * em * (call->font_ratio > 0 ? call->font_ratio : 1.0) / xPerY);
    const float top = float(call->pt.y - 0.88 * em);
    const float bottom = float(call->pt.y + 0.12 * em);
    cell.TL = wmfD_Coord{left, top};
    cell.TR = wmfD_Coord{right, top};
    cell.BR = wmfD_Coord{right, bottom};
    cell.BL = wmfD_Coord{left, bottom};
    return cell;
}

// The background Windows fills behind a text: the rectangle of an ETO_OPAQUE call, and
// the text's cell in the opaque background mode. Written as shapes of the text's call,
// which take the background colour when the document is finished.
void writeTextBackground(wmfAPI* api, const wmfDrawText_t* call)
{
    const wmf_svg_t* device = WMF_SVG_GetData(api);
    const double kx = device->width / double(device->bbox.BR.x - device->bbox.TL.x);
    const double ky = device->height / double(device->bbox.BR.y - device->bbox.TL.y);
    QByteArray shapes;
    auto polygon = [&](std::initializer_list<wmfD_Coord> corners) {
        QByteArray points;
        for (const wmfD_Coord& c : corners)
            points += QByteArray::number((c.x - device->bbox.TL.x) * kx, 'f', 3) + ','
                      + QByteArray::number((c.y - device->bbox.TL.y) * ky, 'f', 3) + ' ';
        shapes += "<polygon points=\"" + points.trimmed() + "\" style=\"fill:black; stroke:none\"/>\n";
    };
    const wmfD_Coord& tl = call->TL;
    const wmfD_Coord& br = call->BR;
    if ((call->flags & ETO_OPAQUE) && tl.x != br.x && tl.y != br.y)
        polygon({tl, wmfD_Coord{br.x, tl.y}, br, wmfD_Coord{tl.x, br.y}});
    const auto cell = textCell(call, kx / ky);
    if (call->dc->bgmode == OPAQUE && (cell.TL.x != cell.BR.x || cell.TL.y != cell.BR.y))
        polygon({cell.TL, cell.TR, cell.BR, cell.BL});
    if (!shapes.isEmpty())
        device->out->sputs(shapes.data(), device->out->context);
}

void markedText(wmfAPI* api, wmfDrawText_t* call)
{
    writeMark(api, call->dc, call->str);
    writeTextBackground(api, call);
    char* kept = call->str;
    char holder[sizeof kTextHolder];
    std::snprintf(holder, sizeof holder, "%s", kTextHolder);
    call->str = holder;
    static_cast<MarkedDevice*>(api->user_data)->Original.draw_text(api, call);
    call->str = kept;
}

template <typename Call, void (*wmfFunctionReference::*Slot)(wmfAPI*, Call*)>
void markSlot(wmfFunctionReference& device)
{
    if (device.*Slot)
        device.*Slot = marked<Call, Slot>;
}

void markDrawing(wmfAPI* api, MarkedDevice& device)
{
    auto& fr = *static_cast<wmfFunctionReference*>(api->function_reference);
    device.Original = fr;
    api->user_data = &device;
    markSlot<wmfFlood_t, &wmfFunctionReference::flood_interior>(fr);
    markSlot<wmfFlood_t, &wmfFunctionReference::flood_exterior>(fr);
    markSlot<wmfDrawPixel_t, &wmfFunctionReference::draw_pixel>(fr);
    markSlot<wmfDrawArc_t, &wmfFunctionReference::draw_pie>(fr);
    markSlot<wmfDrawArc_t, &wmfFunctionReference::draw_chord>(fr);
    markSlot<wmfDrawArc_t, &wmfFunctionReference::draw_arc>(fr);
    markSlot<wmfDrawArc_t, &wmfFunctionReference::draw_ellipse>(fr);
    markSlot<wmfDrawLine_t, &wmfFunctionReference::draw_line>(fr);
    markSlot<wmfPolyLine_t, &wmfFunctionReference::poly_line>(fr);
    markSlot<wmfPolyLine_t, &wmfFunctionReference::draw_polygon>(fr);
    markSlot<wmfPolyPoly_t, &wmfFunctionReference::draw_polypolygon>(fr);
    markSlot<wmfDrawRectangle_t, &wmfFunctionReference::draw_rectangle>(fr);
    markSlot<wmfPolyRectangle_t, &wmfFunctionReference::region_frame>(fr);
    markSlot<wmfPolyRectangle_t, &wmfFunctionReference::region_paint>(fr);
    if (fr.draw_text)
        fr.draw_text = markedText;
}

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); 0 where it has no character.
constexpr char16_t kWindows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A metafile's text in the code page of its font: Windows-1252 for the Western set,
// else the Japanese system's Shift_JIS (which the default set also means there). A
// control character, which no XML document may hold, and a byte the code page leaves
// without a character are drawn as a space, as the rest of the text is drawn.
QString metafileText(const QByteArray& bytes, int charset)
{
    constexpr int kAnsiCharset = 0;
    QString text;
    if (charset == kAnsiCharset) {
        text.reserve(bytes.size());
        for (const char c : bytes) {
            const uchar b = uchar(c);
            text += b >= 0x80 && b < 0xA0 ? QChar(kWindows1252[b - 0x80]) : QChar(b);
        }
    } else {
        text = Cp932::ToUnicode(bytes);
    }
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            c = QLatin1Char(' ');
    return text;
}

// One drawing call's part of the document with the call's exact state.
QByteArray finishCall(QByteArray part, const QList<QByteArray>& mark)
{
    static const QRegularExpression kFill(QStringLiteral("fill:(?!none)[a-z]+"));
    static const QRegularExpression kStroke(QStringLiteral("stroke:(?!none)[a-z]+"));
    const bool text = mark.value(5) != "-";
    QString s = QString::fromLatin1(part);
    // A text's background cell is filled in the background colour, its letters in the
    // text colour; a shape's inside in the brush colour, its outline in the pen colour.
    const QString fill = QStringLiteral("fill:#") + QString::fromLatin1(text ? mark.value(3) : mark.value(0));
    const QString letters = QStringLiteral("fill:#") + QString::fromLatin1(mark.value(2));
    qsizetype textAt = text ? s.indexOf(QLatin1String("<text")) : -1;
    const QString before = textAt >= 0 ? s.left(textAt) : s;
    QString after = textAt >= 0 ? s.mid(textAt) : QString();
    QString shapes = before;
    shapes.replace(kFill, fill).replace(kStroke, QStringLiteral("stroke:#") + QString::fromLatin1(mark.value(1)));
    if (textAt >= 0) {
        after.replace(kFill, letters);
        const int charset = mark.value(4).toInt();
        after.replace(QLatin1String(kTextHolder), metafileText(QByteArray::fromHex(mark.value(5)), charset).toHtmlEscaped());
        // The metafile's own face (libwmf puts a PostScript family in its place), found
        // as the page's faces are: a Japanese face is drawn in a Japanese font, and as
        // text in a PDF.
        static const QRegularExpression kFamily(QStringLiteral("font-family:[^;\"]*"));
        const QString face = metafileText(QByteArray::fromHex(mark.value(6)), charset).toHtmlEscaped();
        if (!face.isEmpty())
            after.replace(kFamily, QStringLiteral("font-family:") + face);
    }
    return (shapes + after).toUtf8();
}

using WmfApi = std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)>;

// A libwmf reader of the bytes, which must outlive it, with the SVG device; scanned, with
// the box of what the metafile draws in bbox. Null when the bytes cannot be read.
WmfApi scannedWmf(QByteArray& bytes, wmfD_Rect& bbox)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    // Errors come back as codes; the library writes nothing to the terminal.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    const wmf_error_t created = wmf_api_create(&api, flags, &options);
    WmfApi owner(api, wmf_api_destroy);
    // The library reads the bytes in place and never writes them.
    if (created != wmf_E_None || !api
        || wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) != wmf_E_None
        || wmf_scan(api, 0, &bbox) != wmf_E_None)
        return WmfApi(nullptr, wmf_api_destroy);
    return owner;
}

// The records that set where logical units fall on libwmf's device: the map mode, the
// window's and the viewport's origins and extents, and the saved and restored states.
bool setsMapping(quint16 function)
{
    static constexpr quint16 kMapping[] = {0x0103, 0x020B, 0x020C, 0x020D, 0x020E, 0x020F,
                                           0x0211, 0x0410, 0x0412, 0x001E, 0x0127};
    return std::find(std::begin(kMapping), std::end(kMapping), function) != std::end(kMapping);
}

// The frame of a placeable metafile, its header's bounds, on libwmf's device: what is
// stretched into the picture's box, as an EMF's frame is, however little of it the
// drawing covers. Found by scanning a metafile of the file's own mapping records and a
// point at each corner of the bounds. False when the file has no such header.
bool placeableFrame(const QByteArray& wmf, wmfD_Rect& frame)
{
    constexpr qsizetype kPlaceableBytes = 22;
    constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
    if (wmf.size() < kPlaceableBytes + 18 || qFromLittleEndian<quint32>(wmf.constData()) != kPlaceableKey)
        return false;
    auto word = [&](qsizetype at) { return qFromLittleEndian<qint16>(wmf.constData() + at); };
    const qint16 left = std::min(word(6), word(10));
    const qint16 right = std::max(word(6), word(10));
    const qint16 top = std::min(word(8), word(12));
    const qint16 bottom = std::max(word(8), word(12));
    if (left == right || top == bottom)
        return false;
    QByteArray records;
    quint32 largest = 3;
    auto add = [&](quint16 function, std::initializer_list<qint16> params) {
        const quint32 words = 3 + quint32(params.size());
        char field[4];
        qToLittleEndian<quint32>(words, field);
        records.append(field, 4);
        qToLittleEndian<quint16>(function, field);
        records.append(field, 2);
        for (const qint16 p : params) {
            qToLittleEndian<qint16>(p, field);
            records.append(field, 2);
        }
    };
    for (qsizetype at = kPlaceableBytes + 2 * qsizetype(quint16(word(kPlaceableBytes + 2))); at + 6 <= wmf.size();) {
        const quint32 words = qFromLittleEndian<quint32>(wmf.constData() + at);
        const quint16 function = qFromLittleEndian<quint16>(wmf.constData() + at + 4);
        if (words < 3 || function == 0 || qint64(words) * 2 > wmf.size() - at)
            break;
        if (setsMapping(function)) {
            records.append(wmf.constData() + at, qsizetype(words) * 2);
            largest = std::max(largest, words);
        }
        at += qsizetype(words) * 2;
    }
    // EXTFLOODFILL: type, colour, y, x; a point that the scan takes without a pen's width.
    add(0x0548, {0, 0, 0, top, left});
    add(0x0548, {0, 0, 0, bottom, right});
    add(0x0000, {});
    largest = std::max<quint32>(largest, 8);
    QByteArray header(18, '\0');
    qToLittleEndian<quint16>(1, header.data());                                  // on disk
    qToLittleEndian<quint16>(9, header.data() + 2);                              // header words
    qToLittleEndian<quint16>(0x0300, header.data() + 4);                         // version
    qToLittleEndian<quint32>(quint32(9 + records.size() / 2), header.data() + 6); // file words
    qToLittleEndian<quint32>(largest, header.data() + 12);                       // no objects; largest record
    QByteArray frameFile = wmf.left(kPlaceableBytes) + header + records;
    wmfD_Rect scanned{};
    if (!scannedWmf(frameFile, scanned) || scanned.BR.x <= scanned.TL.x || scanned.BR.y <= scanned.TL.y)
        return false;
    frame = scanned;
    return true;
}

// The WMF's drawing as libwmf's SVG device writes it, each call marked with its state.
QByteArray playWmf(const QByteArray& wmf, QString& error)
{
    QByteArray bytes = wmf;
    wmfD_Rect bbox{};
    const WmfApi owner = scannedWmf(bytes, bbox);
    wmfAPI* api = owner.get();
    if (!api) {
        error = QStringLiteral("WMF として読めません。");
        return {};
    }
    unsigned int width = 0;
    unsigned int height = 0;
    // A drawing thinner than a point at 72 dpi is still a drawing: it takes a point, and
    // the picture is stretched into its box anyway. Only a frame of no extent has no shape.
    if (wmf_display_size(api, &width, &height, 72, 72) != wmf_E_None) {
        error = QStringLiteral("WMF の大きさが読めません。");
        return {};
    }
    width = std::max(1u, width);
    height = std::max(1u, height);
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr); // into memory
    // Without a placeable header, the box of what the metafile draws.
    device->bbox = bbox;
    placeableFrame(wmf, device->bbox);
    if (device->bbox.BR.x <= device->bbox.TL.x || device->bbox.BR.y <= device->bbox.TL.y) {
        error = QStringLiteral("WMF の大きさが読めません。");
        return {};
    }
    device->Description = const_cast<char*>("IMAGE");
    device->width = width;
    device->height = height;
    MarkedDevice marks;
    markDrawing(api, marks);
    const wmf_error_t played = wmf_play(api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, device->out, &text, &length); // the memory stays the library's
    if (played != wmf_E_None || !text) {
        error = QStringLiteral("WMF を描画できません。");
        return {};
    }
    return QByteArray(text, static_cast<qsizetype>(length));
}

// The document drawn as the metafile defines it: libwmf rounds every colour to the
// nearest SVG colour name, fills half transparent what the transparent background mode
// draws, and writes text as the metafile's bytes, which in a Japanese metafile are
// Shift_JIS and no XML. Each drawing call is marked with its exact colours and text;
// here the colours, fills and texts take those values and the marks go.
QByteArray finishWmfSvg(const QByteArray& svg)
{
    QByteArray out;
    out.reserve(svg.size());
    qsizetype at = svg.indexOf(kMark);
    out += svg.left(at < 0 ? svg.size() : at);
    while (at >= 0) {
        const qsizetype markEnd = svg.indexOf("-->", at);
        if (markEnd < 0)
            break;
        const QList<QByteArray> mark = svg.mid(at + qsizetype(sizeof kMark) - 1, markEnd - at - qsizetype(sizeof kMark) + 1)
                                           .simplified()
                                           .split(' ');
        const qsizetype partStart = markEnd + 3;
        at = svg.indexOf(kMark, partStart);
        out += finishCall(svg.mid(partStart, (at < 0 ? svg.size() : at) - partStart), mark);
    }
    // A solid brush fills whole whatever the background mode; libwmf halves it when
    // the mode is transparent.
    out.replace("fill-opacity:0.5", "fill-opacity:1.0");
    return out;
}

} // namespace

QByteArray WmfToSvg(const QByteArray& wmf, QString& error)
{
    const QByteArray svg = playWmf(wmf, error);
    return svg.isEmpty() ? svg : finishWmfSvg(svg);
}

QByteArray EmfToSvg(const QByteArray& emf, QString& error)
{
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.emfplus = true;
    options.svgDelimiter = true;
    QByteArray bytes = emf;
    char* text = nullptr;
    size_t length = 0;
    const int converted = emf2svg(bytes.data(), static_cast<size_t>(bytes.size()), &text, &length, &options);
    const std::unique_ptr<char, decltype(&std::free)> owner(text, std::free);
    if (converted != 1 || !text || length == 0) {
        error = QStringLiteral("EMF として読めません。");
        return {};
    }
    return QByteArray(text, static_cast<qsizetype>(length));
}
