#pragma once
// For tests: the progress window (保存中, 復元中, ...) while it is on the screen, null otherwise.

#include <QApplication>
#include <QDialog>
#include <QWidget>

inline QDialog* ProgressWindowOnScreen()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TxProgressForm") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}
