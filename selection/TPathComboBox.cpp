/*
 * Draws the combo box with a path shortened to the width of its edit field and decides the hover
 * text from the same shortening. Painting and the tool-tip event both ask ShownText, so the whole
 * path pops up just when the box shows less than it.
 */
#include "selection/TPathComboBox.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

TPathComboBox::TPathComboBox(QWidget* parent) : QComboBox(parent)
{
    view()->setTextElideMode(Qt::ElideMiddle);
    // Each folder of the list shows itself whole on hover.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int i = first; i <= last; ++i)
            setItemData(i, itemText(i), Qt::ToolTipRole);
    });
}

int TPathComboBox::textWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return field.width() - 4; // the label's own margins
}

QString TPathComboBox::ShownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textWidth());
}

bool TPathComboBox::event(QEvent* event)
{
    // With nothing cut away the event goes to the base class, which shows the box's own hint
    // alone.
    if (event->type() != QEvent::ToolTip || currentText().isEmpty() || ShownText() == currentText())
        return QComboBox::event(event);
    const QString hint = toolTip();
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       hint.isEmpty() ? currentText() : currentText() + QLatin1Char('\n') + hint, this);
    return true;
}

void TPathComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced in the style option alone: the label is painted short while currentText() keeps the
    // whole path.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
