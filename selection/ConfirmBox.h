#pragma once
// The confirmation and the information of the catalogue operations: TMessageBox2 of kind
// 確認 (OK and Cancel) or 情報 with the given lines (at most ten).

#include <QString>

#include <initializer_list>

// True when the operator answered OK.
bool ConfirmBox(std::initializer_list<QString> lines);

// The information box with the lines.
void InfoBox(std::initializer_list<QString> lines);
