#include "print/MetafileCache.h"

#include <QFile>
#include <QSvgRenderer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>


MetafileCache::MetafileCache(ConversionBounds bounds, QString converter)
    : m_bounds(bounds),
      m_converter(converter.isEmpty() ? ProgramBesideThisOne(QStringLiteral("qxmetafile")) : std::move(converter))
{
}

void MetafileCache::Clear()
{
    m_pictures.clear();
    m_cachedBytes = 0;
}

const MetafileCache::Picture& MetafileCache::Get(const QString& file, bool wmf)
{
    m_unread = Picture();
    // Opened without waiting, so that a pipe put in the file's place cannot hold the
    // page; what is read is what the descriptor names.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        m_unread.Error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return m_unread;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    if (!S_ISREG(st.st_mode)) {
        m_unread.Error = QStringLiteral("通常のファイルではないため読みません。");
        return m_unread;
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
        m_unread.Error = QStringLiteral("ファイルが大きすぎるため読みません。");
        return m_unread;
    }
    Picture picture = convert(bytes, wmf);
    if (m_cachedBytes + picture.Svg.size() > kMaxCachedBytes)
        Clear();
    m_cachedBytes += picture.Svg.size();
    return *m_pictures.insert(key, std::move(picture));
}

MetafileCache::Picture MetafileCache::convert(const QByteArray& bytes, bool wmf)
{
    ++m_conversions;
    Picture picture;
    const ConversionResult result = RunBoundedConversion(m_converter, wmf ? "wmf" : "emf", bytes, m_bounds);
    if (result.End == ConversionEnd::OverBounds) {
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
