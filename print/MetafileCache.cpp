#include "print/MetafileCache.h"

#include <QFile>
#include <QSvgRenderer>

#include <sys/stat.h>

#include <utility>

#include "print/MetafileSvg.h"

MetafileCache::MetafileCache(ConversionBounds bounds, Conversion wmf, Conversion emf)
    : m_bounds(bounds),
      m_wmf(wmf ? std::move(wmf) : Conversion(WmfToSvg)),
      m_emf(emf ? std::move(emf) : Conversion(EmfToSvg))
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
    QFile f(file);
    struct stat st{};
    if (!f.open(QIODevice::ReadOnly) || ::fstat(f.handle(), &st) != 0) {
        m_unread.Error = f.errorString();
        return m_unread;
    }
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
    // What the file holds now, however its size has changed since it was looked at.
    const QByteArray bytes = st.st_size > kMaxFileBytes ? QByteArray() : f.read(kMaxFileBytes + 1);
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
    const ConversionResult result = RunBoundedConversion(wmf ? m_wmf : m_emf, bytes, m_bounds);
    if (result.End == ConversionEnd::OverBounds) {
        picture.OverBounds = true;
        picture.Error = QStringLiteral("図の変換が時間またはメモリーの上限を超えたため、枠だけを描画します。");
        return picture;
    }
    if (result.End == ConversionEnd::Failed) {
        picture.Error = result.Error;
        return picture;
    }
    picture.Svg = wmf ? FinishWmfSvg(result.Output) : result.Output;
    // A document the SVG reader refuses would draw nothing, unnoticed.
    if (!QSvgRenderer(picture.Svg).isValid()) {
        picture.Svg.clear();
        picture.Error = QStringLiteral("図を SVG に変換しましたが、描画できません。");
    }
    return picture;
}
