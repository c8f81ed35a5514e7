#pragma once
// The pictures of a job's metafiles, each converted once: a metafile's conversion costs
// far more than drawing it, and a page is drawn again at every repaint of the preview.
// A file is known by its identity (device, inode, size, time of change), so that a file
// replaced or changed during the job is converted again. A conversion runs within
// bounds of time and memory, and the conversions of a page, and of a job, within a
// time of their own as a whole: past it a picture is drawn as its frame. A page's time is
// the page's for the whole job, however often it is drawn again. Pictures kept in memory
// stay within a size; those past it are kept in a file of the job that no other process
// can open, and read back when drawn; where that file cannot take them, the log says so.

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
    // The page drawn next: its conversions take what is left of that page's time in the job.
    void StartPage(int page);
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
    // The picture in m_uncached found no room in the job's file past offset: error is
    // the system's reason, 0 when the file reached its cap.
    void spillFailed(qint64 offset, int error);

    ConversionBounds m_bounds;
    QString m_converter;
    ConversionTimeBounds m_time;
    int m_page = 1;                 // the page drawn
    QHash<int, qint64> m_pagesLeft; // milliseconds, by page number, for the job
    qint64 m_jobLeft = 0;
    bool m_spillLogged = false; // the job's pictures past the memory's size had no room in the file
    QHash<QString, Picture> m_pictures; // by the file's identity
    qint64 m_cachedBytes = 0;
    QHash<QString, Spilled> m_spilled;  // by the file's identity: the pictures past the memory's size
    std::unique_ptr<QTemporaryFile> m_spillFile;
    int m_conversions = 0;
    Picture m_uncached; // the last picture given that is not in memory
};
