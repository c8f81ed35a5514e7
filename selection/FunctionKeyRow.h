#pragma once
// The foot the catalogue dialogs share: the hint area and the row of function-key buttons
// ESC, F1 .. F8, F12, each named after its key and never taking the focus.

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Adds both to the layout; keys receives the buttons in that order. Answers the hint area.
QLabel* AddHintAndFunctionKeys(QWidget* owner, QVBoxLayout* layout, QPushButton* (&keys)[10]);
