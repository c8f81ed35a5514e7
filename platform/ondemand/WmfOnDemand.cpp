// The functions of libwmf the program calls, each loading the library (with libwmflite
// and its image libraries) at its first call: only the print layouts' WMF pictures use
// it. Without the library, a WMF picture cannot be read, as when libwmf refuses it.

// Before libwmf's headers, whose type macros (U16, ...) would break Qt's.
#include "platform/ondemand/OnDemandLibrary.h"

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

OnDemandLibrary& wmfLibrary()
{
    static OnDemandLibrary library(QX_WMF_SONAME);
    return library;
}

} // namespace

wmf_error_t wmf_api_create(wmfAPI** api, unsigned long flags, wmfAPI_Options* options)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_api_create);
    if (real)
        return real(api, flags, options);
    *api = nullptr;
    return wmf_E_DeviceError;
}

wmf_error_t wmf_api_destroy(wmfAPI* api)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_api_destroy);
    return real ? real(api) : wmf_E_DeviceError;
}

// The SVG device: the library calls it through the options of wmf_api_create.
void wmf_svg_function(wmfAPI* api)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_svg_function);
    if (real)
        real(api);
}

wmf_error_t wmf_mem_open(wmfAPI* api, unsigned char* bytes, long size)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_mem_open);
    return real ? real(api, bytes, size) : wmf_E_DeviceError;
}

wmf_error_t wmf_scan(wmfAPI* api, unsigned long flags, wmfD_Rect* bbox)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_scan);
    return real ? real(api, flags, bbox) : wmf_E_DeviceError;
}

wmf_error_t wmf_display_size(wmfAPI* api, unsigned int* width, unsigned int* height, double resX, double resY)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_display_size);
    return real ? real(api, width, height, resX, resY) : wmf_E_DeviceError;
}

wmf_error_t wmf_play(wmfAPI* api, unsigned long flags, wmfD_Rect* bbox)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_play);
    return real ? real(api, flags, bbox) : wmf_E_DeviceError;
}

wmfStream* wmf_stream_create(wmfAPI* api, FILE* file)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_stream_create);
    return real ? real(api, file) : nullptr;
}

void wmf_stream_destroy(wmfAPI* api, wmfStream* stream, char** text, unsigned long* length)
{
    QX_ON_DEMAND_REAL(wmfLibrary(), wmf_stream_destroy);
    if (real)
        real(api, stream, text, length);
}
