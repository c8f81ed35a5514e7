// Precompiled for every target with widgets: the core set and the widgets nearly every
// dialog of ours builds.
#pragma once
#include "core.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
