/*
 * Stores the settings that TxPlButton reads when it lays out and draws a caption line. The setters
 * store first and then call changed(), which only schedules a paint, so several settings in a row
 * cost one repaint.
 */
#pragma once
// One caption line of a TxPlButton: text, alignment and margins. Every change
// repaints the owning button.

#include <QString>

class QWidget;

class TxPlBtnCaption
{
public:
    enum TxPlBtnAlignment { taCenter, taLeft, taRight, taEven };

    explicit TxPlBtnCaption(QWidget* owner) : m_owner(owner) {}

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& text) { m_caption = text; changed(); }
    TxPlBtnAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TxPlBtnAlignment a) { m_alignment = a; changed(); }
    int Left() const { return m_left; }
    void SetLeft(int px) { m_left = px; changed(); }
    int Right() const { return m_right; }
    void SetRight(int px) { m_right = px; changed(); }
    void Assign(const TxPlBtnCaption& other);

private:
    void changed();

    // Not owned, and not copied by Assign; changed() accepts null.
    QWidget* m_owner;
    QString m_caption;
    TxPlBtnAlignment m_alignment = taCenter;
    int m_left = 0;
    int m_right = 0;
};
