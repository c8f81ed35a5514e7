/*
 * Passes the current company record to whichever of the two hooks is installed, names first and
 * refreshes last, and does nothing when neither is set.
 */
#include "exchange/common/AccInfoNotify.h"

#include "core/Hooks.h"
#include "core/TACCINF.h"
#include "core/TDM.h"

void NotifyAccInfoChanged(const QString& periodText)
{
    const TACCINF& acc = AccInf();
    if (AccInfoShowProc) {
        AccInfoShowProc(0, acc.SHOUGOU, acc.SITEN, periodText);
        QString facility;
        dm().GetOpeDefSisetu(facility);
        AccInfoShowProc(1, facility, acc.SITEN, QString());
    }
    if (AccInfoRefreshProc) {
        AccInfoRefreshProc(0, 0);
        AccInfoRefreshProc(1, 0);
    }
}
