/*
 * Loads, copies and places a button's picture. While a centring flag is on, Place overwrites the
 * stored left or top with a value worked out from the button's size.
 */
#include "ui/controls/TxPlBtnImage.h"

#include <QImageReader>
#include <QWidget>

void TxPlBtnImage::LoadPicture(const QString& fileName)
{
    QImageReader reader(fileName);
    const QByteArray format = reader.format().toLower();
    if (format == "bmp" || format == "ico") {
        SetPicture(QPixmap::fromImageReader(&reader));
        return;
    }
    m_picture = QPixmap(); // not a bitmap or icon: dropped without a repaint
}

void TxPlBtnImage::SetVertCenter(bool on)
{
    // Switching off keeps the last centred top, so nothing moves and no repaint is needed.
    m_vertCenter = on;
    if (on)
        changed();
}

void TxPlBtnImage::SetHorzCenter(bool on)
{
    m_horzCenter = on;
    if (on)
        changed();
}

void TxPlBtnImage::Assign(const TxPlBtnImage& other)
{
    m_picture = other.m_picture;
    m_left = other.m_left;
    m_top = other.m_top;
    m_transParent = other.m_transParent;
    m_visible = other.m_visible;
    m_vertCenter = other.m_vertCenter;
    m_horzCenter = other.m_horzCenter;
    changed();
}

void TxPlBtnImage::Place(int width, int height)
{
    const QSize s = m_picture.deviceIndependentSize().toSize();
    // A 16 pixel high picture on a 26 pixel high button gets top 5; a picture higher than the
    // button gets a negative top. No changed() here, because painting calls this.
    if (m_vertCenter)
        m_top = (height - s.height()) / 2;
    if (m_horzCenter)
        m_left = (width - s.width()) / 2;
}

void TxPlBtnImage::changed()
{
    if (m_owner)
        m_owner->update();
}
