/*
 * Copies the Active text and base colours into the palette's Disabled group and leaves its other
 * roles alone.
 */
#include "ui/controls/EnabledColours.h"

#include <QPalette>
#include <QWidget>

void KeepEnabledColours(QWidget* box)
{
    QPalette colours = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
        colours.setColor(QPalette::Disabled, role, colours.color(QPalette::Active, role));
    box->setPalette(colours);
}
