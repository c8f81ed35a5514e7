/*
 * Draws a ring of dots whose darkest one moves on with each timer tick; the timer's running state
 * doubles as the active flag, which paintEvent reads to choose the shading.
 */
#include "ui/dialogs/TxBusyIndicator.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int kDots = 8;
}

TxBusyIndicator::TxBusyIndicator(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kDots;
        update();
    });
}

void TxBusyIndicator::SetActive(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void TxBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal radius = qMin(width(), height()) / 2.0 - 4;
    const qreal dot = qMax<qreal>(2.0, radius / 3.5);
    for (int i = 0; i < kDots; ++i) {
        // Dot 0 sits at the top; as y grows downwards, dot 2 is at the right.
        const qreal a = 2 * M_PI * i / kDots - M_PI / 2;
        // The dot of the current step is darkest; the trail fades behind it.
        const int age = (m_step - i + kDots) % kDots;
        QColor color = palette().color(QPalette::Highlight);
        // Alpha falls from 255 at age 0 to 59 at age 7.
        color.setAlpha(Active() ? 255 - age * 28 : 60);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x() + radius * qCos(a), c.y() + radius * qSin(a)), dot, dot);
    }
}
