#include "dbupdate/SystemDbUpdateCheck.h"

#include "core/MessageHook.h"
#include "dbupdate/TDbUpdateBox.h"

bool fnSystemDbUpdate(QWidget* parent)
{
    TDbUpdateBox box(parent);
    box.MakeUpdateList(0, QString());
    if (!box.PendingFlag)
        return true;
    return box.exec() == mrOk;
}
