#include "print/converter/MetafileSvg.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/text/Cp932.h"

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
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

void markedText(wmfAPI* api, wmfDrawText_t* call)
{
    writeMark(api, call->dc, call->str);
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

// A metafile's text in the code page of its font: Windows-1252 for the Western set,
// else the Japanese system's Shift_JIS (which the default set also means there).
QString metafileText(const QByteArray& bytes, int charset)
{
    constexpr int kAnsiCharset = 0;
    return charset == kAnsiCharset ? QString::fromLatin1(bytes) : Cp932::ToUnicode(bytes);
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

// The WMF's drawing as libwmf's SVG device writes it, each call marked with its state.
QByteArray playWmf(const QByteArray& wmf, QString& error)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    // Errors come back as codes; the library writes nothing to the terminal.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        error = QStringLiteral("WMF を読む準備ができません。");
        return {};
    }
    const std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> owner(api, wmf_api_destroy);
    // The library reads the bytes in place and never writes them.
    QByteArray bytes = wmf;
    wmfD_Rect bbox{};
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) != wmf_E_None
        || wmf_scan(api, 0, &bbox) != wmf_E_None) {
        error = QStringLiteral("WMF として読めません。");
        return {};
    }
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr); // into memory
    device->bbox = bbox;
    device->Description = const_cast<char*>("IMAGE");
    unsigned int width = 0;
    unsigned int height = 0;
    wmf_display_size(api, &width, &height, 72, 72);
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
