#pragma once
// F8 of the data-set lists: the print dialog, then the list as shown printed or previewed.
// Carries: PrintDataList.

#include <QString>

#include "core/TDataListRec.h"

class QWidget;

// kind 0 the local list, 1 the shared-server list; true when the list went out.
bool PrintDataList(QWidget* owner, int kind, const QString& caption, const QString& message,
                   const TDataSentakuRecArray& rows, const TDataSentakuRecDispArray& dispIndex);
