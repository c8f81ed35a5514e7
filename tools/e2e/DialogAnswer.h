#pragma once
// Answers the suite's message windows as an operator does, with the mouse: the plain
// message box, the two-line-kind box and the box with the agree tick (ticked first when the
// answer agrees). Carries: IsMessageWindow, AnswerMessageWindow, MessageWindowText, TickAgree.

#include <QString>

class QWidget;

// Whether the window is one of the message windows below.
bool IsMessageWindow(const QWidget* window);
// agree: OK / Yes (the agree tick set first); otherwise Cancel / No.
void AnswerMessageWindow(QWidget* window, bool agree);
// Sets an agree tick with a click on its square (a wide box takes a click beyond its text for
// nothing); a tick already set stays.
void TickAgree(QWidget* checkBox);
// The window's message lines, for the log.
QString MessageWindowText(const QWidget* window);
