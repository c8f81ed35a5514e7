#pragma once
// Tells a hosting main window that the company record was read again, through the two
// process-wide hooks when they are installed: the company (trade name, branch setting,
// the period text given), the operator's default facility, then the two refreshes.

#include <QString>

void NotifyAccInfoChanged(const QString& periodText);
