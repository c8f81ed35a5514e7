#pragma once
// The pictures of a job's metafiles, each converted once: a metafile's conversion costs
// far more than drawing it, and a page is drawn again at every repaint of the preview.
// A file is known by its identity (device, inode, size, time of change), so that a file
// replaced or changed during the job is converted again. A conversion runs within
// bounds of time and memory, and the conversions of a page, and of a job, within a
// time of their own as a whole: past it a picture is drawn as its frame. Pictures kept in
// memory stay within a size; those past it are kept in a file of the job that no other
// process can open, and read back when drawn.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryFile>

#include <memory>

#include "print/BoundedConversion.h"

// The time the conversions of one page, and of one job, may take together.
struct ConversionTimeBounds
{
    int PageMilliseconds = 30000;
    int JobMilliseconds = 300000;
};

class MetafileCache
{
public:
    struct Picture
    {
        QByteArray Svg;          // empty when the file gives no picture
        QString Error;           // why not
        bool OverBounds = false; // the conversion passed its bounds, or had no time left
    };

    // The largest file read, the size of the pictures kept in memory, and of those kept
    // in the job's file.
    static constexpr qint64 kMaxFileBytes = 4 << 20;
    static constexpr qint64 kMaxCachedBytes = 64 << 20;
    static constexpr qint64 kMaxSpilledBytes = qint64(1) << 30;

    // The converter program beside this one by default (see print/BoundedConversion.h).
    explicit MetafileCache(ConversionBounds bounds = {}, QString converter = {}, ConversionTimeBounds time = {});

    // The picture of the metafile (".WMF" when wmf, else ".EMF"), converted at its
    // first use since Clear. The file is opened once and at most kMaxFileBytes + 1
    // bytes of it are read. The reference holds until the next call.
    const Picture& Get(const QString& file, bool wmf);
    // A new page: its conversions have the page's time again.
    void StartPage();
    // A new job: every file is converted again, with the job's time again.
    void Clear();
    // Conversions run since the cache was made.
    int Conversions() const { return m_conversions; }

private:
    struct Spilled
    {
        qint64 Offset = 0;
        qint64 Size = 0;
    };

    // The picture, and whether it may be kept for the job: not when the page's or the
    // job's time cut its conversion short.
    Picture convert(const QByteArray& bytes, bool wmf, bool& keep);
    const Picture& keep(const QString& key, Picture picture);
    bool readSpilled(const Spilled& spilled);

    ConversionBounds m_bounds;
    QString m_converter;
    ConversionTimeBounds m_time;
    qint64 m_pageLeft = 0; // milliseconds
    qint64 m_jobLeft = 0;
    QHash<QString, Picture> m_pictures; // by the file's identity
    qint64 m_cachedBytes = 0;
    QHash<QString, Spilled> m_spilled;  // by the file's identity: the pictures past the memory's size
    std::unique_ptr<QTemporaryFile> m_spillFile;
    int m_conversions = 0;
    Picture m_uncached; // the last picture given that is not in memory
};
