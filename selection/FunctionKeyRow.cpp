/*
 * Creates the label and the buttons as children of owner and appends them to the layout, label
 * first. The buttons get no text here; the caller reaches them through keys.
 */
#include "selection/FunctionKeyRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QLabel* AddHintAndFunctionKeys(QWidget* owner, QVBoxLayout* layout, QPushButton* (&keys)[10])
{
    auto* hint = new QLabel(owner);
    hint->setObjectName(QStringLiteral("HintArea"));
    hint->setWordWrap(true);
    hint->setMinimumHeight(40);
    layout->addWidget(hint);

    auto* row = new QHBoxLayout;
    // Index 1 to 8 is F1 to F8, but index 9 is F12.
    const char* names[10] = {"ESC", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F12"};
    for (int i = 0; i < 10; ++i) {
        keys[i] = new QPushButton(owner);
        keys[i]->setObjectName(QLatin1String(names[i]));
        keys[i]->setFocusPolicy(Qt::NoFocus);
        row->addWidget(keys[i]);
    }
    layout->addLayout(row);
    return hint;
}
