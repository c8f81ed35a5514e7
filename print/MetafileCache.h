#pragma once
// The pictures of a job's metafiles, each converted once: a metafile's conversion costs
// far more than drawing it, and a page is drawn again at every repaint of the preview.
// A file is known by its identity (device, inode, size, time of change), so that a file
// replaced or changed during the job is converted again. A conversion runs within
// bounds of time and memory.

#include <QByteArray>
#include <QHash>
#include <QString>

#include "print/BoundedConversion.h"

class MetafileCache
{
public:
    struct Picture
    {
        QByteArray Svg;          // empty when the file gives no picture
        QString Error;           // why not
        bool OverBounds = false; // the conversion passed its bounds
    };

    // The largest file read, and the cache's size beyond which it starts again.
    static constexpr qint64 kMaxFileBytes = 4 << 20;
    static constexpr qint64 kMaxCachedBytes = 64 << 20;

    // The converter program beside this one by default (see print/BoundedConversion.h).
    explicit MetafileCache(ConversionBounds bounds = {}, QString converter = {});

    // The picture of the metafile (".WMF" when wmf, else ".EMF"), converted at its
    // first use since Clear. The file is opened once and at most kMaxFileBytes + 1
    // bytes of it are read.
    const Picture& Get(const QString& file, bool wmf);
    // A new job: every file is converted again.
    void Clear();
    // Conversions run since the cache was made.
    int Conversions() const { return m_conversions; }

private:
    Picture convert(const QByteArray& bytes, bool wmf);

    ConversionBounds m_bounds;
    QString m_converter;
    QHash<QString, Picture> m_pictures; // by the file's identity
    qint64 m_cachedBytes = 0;
    int m_conversions = 0;
    Picture m_unread; // a file that could not be read: not kept
};
