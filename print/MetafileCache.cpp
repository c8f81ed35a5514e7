#include "print/MetafileCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSvgRenderer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "print/PgvErrorLog.h"

MetafileCache::MetafileCache(ConversionBounds bounds, QString converter, ConversionTimeBounds time)
    : m_bounds(bounds),
      m_converter(converter.isEmpty() ? ProgramBesideThisOne(QStringLiteral("qxmetafile")) : std::move(converter)),
      m_time(time),
      m_jobLeft(time.JobMilliseconds)
{
    StartPage(1);
}

void MetafileCache::StartPage(int page)
{
    m_page = page;
    if (!m_pagesLeft.contains(page))
        m_pagesLeft.insert(page, m_time.PageMilliseconds);
}

void MetafileCache::Clear()
{
    m_pictures.clear();
    m_cachedBytes = 0;
    m_spilled.clear();
    m_spillFile.reset();
    m_uncached = Picture();
    m_pagesLeft.clear();
    StartPage(1);
    m_jobLeft = m_time.JobMilliseconds;
    m_spillLogged = false;
}

const MetafileCache::Picture& MetafileCache::Get(const QString& file, bool wmf)
{
    m_uncached = Picture();
    // Opened without waiting, so that a pipe put in the file's place cannot hold the
    // page; what is read is what the descriptor names.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        m_uncached.Error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return m_uncached;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    if (!S_ISREG(st.st_mode)) {
        m_uncached.Error = QStringLiteral("通常のファイルではないため読みません。");
        return m_uncached;
    }
    const QString key = QStringLiteral("%1:%2:%3:%4.%5:%6")
                            .arg(st.st_dev)
                            .arg(st.st_ino)
                            .arg(st.st_size)
                            .arg(st.st_mtim.tv_sec)
                            .arg(st.st_mtim.tv_nsec)
                            .arg(wmf ? 'W' : 'E');
    const auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const auto spilled = m_spilled.constFind(key);
    if (spilled != m_spilled.constEnd() && readSpilled(*spilled))
        return m_uncached;
    // What the file holds now, however its size has changed since it was looked at:
    // never more than the cap and one byte.
    QByteArray bytes;
    if (st.st_size <= kMaxFileBytes) {
        bytes.resize(kMaxFileBytes + 1);
        qsizetype done = 0;
        for (ssize_t n = 0; done < bytes.size(); done += n) {
            n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n <= 0)
                break;
        }
        bytes.truncate(done);
    }
    if (st.st_size > kMaxFileBytes || bytes.size() > kMaxFileBytes) {
        m_uncached.Error = QStringLiteral("ファイルが大きすぎるため読みません。");
        return m_uncached;
    }
    bool keepable = true;
    Picture picture = convert(bytes, wmf, keepable);
    if (!keepable) {
        m_uncached = std::move(picture);
        return m_uncached;
    }
    return keep(key, std::move(picture));
}

namespace {

// Writes bytes at offset, past any buffer; 0, or the system's reason it could not (a
// full disk is told as such, not as a stream's unknown error).
int writeAt(int fd, qint64 offset, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace

const MetafileCache::Picture& MetafileCache::keep(const QString& key, Picture picture)
{
    // What fits stays in memory; what does not goes to the job's file once, so that a
    // repaint of a page of many large pictures converts none of them again.
    if (m_cachedBytes + picture.Svg.size() <= kMaxCachedBytes) {
        m_cachedBytes += picture.Svg.size();
        return *m_pictures.insert(key, std::move(picture));
    }
    m_uncached = std::move(picture);
    if (!m_spillFile) {
        m_spillFile = std::make_unique<QTemporaryFile>();
        if (!m_spillFile->open()) // this account's alone, in the temporary folder
            m_spillFile.reset();
    }
    const qint64 offset = m_spillFile ? m_spillFile->size() : 0;
    int error = 0;
    if (m_spillFile && offset + m_uncached.Svg.size() <= kMaxSpilledBytes
        && (error = writeAt(m_spillFile->handle(), offset, m_uncached.Svg)) == 0)
        m_spilled.insert(key, Spilled{offset, m_uncached.Svg.size()});
    else
        spillFailed(offset, error);
    return m_uncached;
}

void MetafileCache::spillFailed(qint64 offset, int error)
{
    QString reason = QStringLiteral("一時フォルダーにファイルを作れません。");
    if (m_spillFile) {
        reason = error == 0 ? QStringLiteral("一時ファイルが上限の大きさに達しました。")
                            : QString::fromLocal8Bit(std::strerror(error));
        m_spillFile->resize(offset); // a picture written in part is no picture
    }
    // Such a picture is converted again at each drawing, within the page's time.
    if (!std::exchange(m_spillLogged, true))
        PutErrorLog(QStringLiteral("ImageOut.(IMAGE)"),
                    QStringLiteral("メモリーに置けない図を一時ファイルにも置けないため、描画のたびに変換します。%1 %2")
                        .arg(m_spillFile ? m_spillFile->fileName() : QDir::tempPath(), reason));
}

bool MetafileCache::readSpilled(const Spilled& spilled)
{
    m_uncached = Picture();
    if (!m_spillFile || !m_spillFile->seek(spilled.Offset))
        return false;
    m_uncached.Svg = m_spillFile->read(spilled.Size);
    return m_uncached.Svg.size() == spilled.Size;
}

MetafileCache::Picture MetafileCache::convert(const QByteArray& bytes, bool wmf, bool& keep)
{
    Picture picture;
    // Within its own bound, and within what the page and the job have left.
    ConversionBounds bounds = m_bounds;
    qint64& pageLeft = m_pagesLeft[m_page];
    bounds.Milliseconds = int(std::min({qint64(m_bounds.Milliseconds), pageLeft, m_jobLeft}));
    if (bounds.Milliseconds <= 0) {
        keep = false;
        picture.OverBounds = true;
        picture.Error = m_jobLeft <= 0
                            ? QStringLiteral("この印刷の図の変換が時間の上限に達したため、枠だけを描画します。")
                            : QStringLiteral("このページの図の変換が時間の上限に達したため、枠だけを描画します。");
        return picture;
    }
    ++m_conversions;
    QElapsedTimer timer;
    timer.start();
    const ConversionResult result = RunBoundedConversion(m_converter, wmf ? "wmf" : "emf", bytes, bounds);
    pageLeft -= timer.elapsed();
    m_jobLeft -= timer.elapsed();
    if (result.End == ConversionEnd::OverBounds) {
        keep = bounds.Milliseconds == m_bounds.Milliseconds; // else it may finish on another page
        picture.OverBounds = true;
        picture.Error = QStringLiteral("図の変換が時間またはメモリーの上限を超えたため、枠だけを描画します。");
        return picture;
    }
    if (result.End == ConversionEnd::Failed) {
        picture.Error = result.Error;
        return picture;
    }
    picture.Svg = result.Output;
    // A document the SVG reader refuses would draw nothing, unnoticed.
    if (!QSvgRenderer(picture.Svg).isValid()) {
        picture.Svg.clear();
        picture.Error = QStringLiteral("図を SVG に変換しましたが、描画できません。");
    }
    return picture;
}
