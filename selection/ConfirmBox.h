#pragma once
// The confirmation of the catalogue operations: TMessageBox2 of kind 確認 (OK and Cancel)
// with the given lines (at most ten).

#include <QString>

#include <initializer_list>

// True when the operator answered OK.
bool ConfirmBox(std::initializer_list<QString> lines);
