#pragma once
// The confirmation and the information of the catalogue operations: TMessageBox2 of kind
// 確認 (OK and Cancel) or 情報 with the given lines (at most ten); and the plain message
// dialog with its single Yes button that the catalogue operations show.

#include <QString>

#include <initializer_list>

#include "core/MessageHook.h"

// True when the operator answered OK.
bool ConfirmBox(std::initializer_list<QString> lines);

// The information box with the lines.
void InfoBox(std::initializer_list<QString> lines);

// The standard message dialog of the type with the text and one Yes button.
void ShowYesBox(TMsgDlgType type, const QString& text);
