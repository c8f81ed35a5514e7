/*
 * Turns the bytes of one Windows metafile into an SVG document, with one function for each format.
 * Both hand back a copy of text the library owns, so that the library's memory can go when the
 * function returns. A failure gives an empty array and a Japanese message in error; on success
 * error is left untouched.
 */
#include "print/MetafileSvg.h"

#include <cstdlib>
#include <memory>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

QByteArray WmfToSvg(const QByteArray& wmf, QString& error)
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
    // From here every return destroys the api; only a failed creation above has to do it by hand.
    const std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> owner(api, wmf_api_destroy);
    // The library reads the bytes in place and never writes them.
    QByteArray bytes = wmf;
    wmfD_Rect bbox{};
    // The scan needs the bytes opened first, and it finds the bounding box that the device and the
    // play below both take.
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
    const wmf_error_t played = wmf_play(api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    // Closed before the result is looked at, so that a failed play ends the stream too.
    wmf_stream_destroy(api, device->out, &text, &length); // the memory stays the library's
    if (played != wmf_E_None || !text) {
        error = QStringLiteral("WMF を描画できません。");
        return {};
    }
    return QByteArray(text, static_cast<qsizetype>(length));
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
    // Owned before the check, so that text left by a failed conversion is freed as well.
    const std::unique_ptr<char, decltype(&std::free)> owner(text, std::free);
    if (converted != 1 || !text || length == 0) {
        error = QStringLiteral("EMF として読めません。");
        return {};
    }
    return QByteArray(text, static_cast<qsizetype>(length));
}
