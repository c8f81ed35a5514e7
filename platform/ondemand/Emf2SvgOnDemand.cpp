// The converter of libemf2svg, loading the library (with libuemf) at its first call: only
// the print layouts' EMF pictures use it. Without the library, an EMF picture cannot be
// read, as when the converter refuses it.

#include <emf2svg.h>

#include "platform/ondemand/OnDemandLibrary.h"

int emf2svg(char* contents, size_t length, char** out, size_t* outLength, generatorOptions* options)
{
    static OnDemandLibrary library(QX_EMF2SVG_SONAME);
    QX_ON_DEMAND_REAL(library, emf2svg);
    return real ? real(contents, length, out, outLength, options) : 0;
}
