#pragma once
// Windows metafiles as SVG, for drawing them stretched into a box: a .WMF file read
// through libwmf, an .EMF file through libemf2svg.

#include <QByteArray>
#include <QString>

// The metafile's drawing as an SVG document; empty, with the reason in error, when the
// bytes are no metafile of that kind the library can read. A WMF's document holds
// marks of the drawing state (see FinishWmfSvg) and is drawn only after FinishWmfSvg.
QByteArray WmfToSvg(const QByteArray& wmf, QString& error);
QByteArray EmfToSvg(const QByteArray& emf, QString& error);

// The WMF's document drawn as the metafile defines it: libwmf rounds every colour to
// the nearest SVG colour name, fills half transparent what the transparent background
// mode draws, and writes text as the metafile's bytes, which in a Japanese metafile are
// Shift_JIS and no XML. WmfToSvg marks each drawing call with its exact colours and
// text; here the colours, fills and texts take those values and the marks go.
QByteArray FinishWmfSvg(const QByteArray& svg);
