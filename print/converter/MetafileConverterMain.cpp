// The metafile converter program: a .WMF or .EMF file on its standard input, its drawing
// as an SVG document on its standard output. The printing program starts it beside
// itself for each metafile (see print/BoundedConversion.h).

#include "print/converter/ConverterProcess.h"
#include "print/converter/MetafileSvg.h"

namespace {

ConvertFunction converterOf(const QByteArray& kind)
{
    if (kind == "wmf")
        return WmfToSvg;
    if (kind == "emf")
        return EmfToSvg;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    return RunConverterProcess(argc, argv, converterOf);
}
