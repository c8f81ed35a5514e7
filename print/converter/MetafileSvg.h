#pragma once
// Windows metafiles as SVG, for drawing them stretched into a box: a .WMF file read
// through libwmf, an .EMF file through libemf2svg.

#include <QByteArray>
#include <QString>

// The metafile's drawing as an SVG document; empty, with the reason in error, when the
// bytes are no metafile of that kind the library can read.
QByteArray WmfToSvg(const QByteArray& wmf, QString& error);
QByteArray EmfToSvg(const QByteArray& emf, QString& error);
