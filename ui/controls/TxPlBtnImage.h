#pragma once
// The picture of a TxPlButton with its place: Left/Top, or centred
// (VertCenter, HorzCenter). Only bitmaps and icons are taken.

#include <QPixmap>
#include <QString>

class QWidget;

class TxPlBtnImage
{
public:
    explicit TxPlBtnImage(QWidget* owner) : m_owner(owner) {}

    const QPixmap& Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture) { m_picture = picture; changed(); }
    // Loads a bitmap (.bmp) or icon (.ico) file; any other format leaves the picture empty.
    void LoadPicture(const QString& fileName);
    int Left() const { return m_left; }
    void SetLeft(int px) { m_left = px; m_horzCenter = false; changed(); }
    int Top() const { return m_top; }
    void SetTop(int px) { m_top = px; m_vertCenter = false; changed(); }
    bool TransParent() const { return m_transParent; }
    void SetTransParent(bool on) { m_transParent = on; changed(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool on) { m_visible = on; changed(); }
    bool VertCenter() const { return m_vertCenter; }
    void SetVertCenter(bool on);
    bool HorzCenter() const { return m_horzCenter; }
    void SetHorzCenter(bool on);
    void Assign(const TxPlBtnImage& other);

    // Where the picture goes on a button of the given size; keeps the centred place.
    void Place(int width, int height);

private:
    void changed();

    QWidget* m_owner;
    QPixmap m_picture;
    int m_left = 10;
    int m_top = 0;
    bool m_transParent = false;
    bool m_visible = true;
    bool m_vertCenter = true;
    bool m_horzCenter = false;
};
