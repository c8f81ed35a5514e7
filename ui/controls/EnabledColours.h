#pragma once
// A box disabled only so that it takes no click (a hint read as the operator's guide) keeps
// the text and background colours of an enabled box instead of grey on grey.

class QWidget;

void KeepEnabledColours(QWidget* box);
