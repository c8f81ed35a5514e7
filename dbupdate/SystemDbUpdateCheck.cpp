#include "dbupdate/SystemDbUpdateCheck.h"

#include "core/MessageHook.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/SystemDbRepair.h"
#include "dbupdate/TDbUpdateBox.h"

bool fnSystemDbUpdate(QWidget* parent)
{
    TDbUpdateBox box(parent);
    box.MakeUpdateList(0, QString());
    // wait: the version-up dialog is the operator's step; its run holds its own WaitModality
    if (box.PendingFlag && box.exec() != mrOk)
        return false;
    RepairSystemDb(); // a failure is logged; the database serves as it is
    return true;
}

bool fnAccountingDbUpdate(QWidget* parent)
{
    const TSystemDef& sd = SystemDef();
    if (!dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        return false;
    TDbUpdateBox box(parent);
    box.MakeUpdateList(1, QString());
    const bool pending = box.PendingFlag;
    if (pending)
        // wait: the version-up dialog is the operator's step; its run holds its own WaitModality
        box.exec();
    if (dm().IBDatabaseDAT.Connected())
        dm().AccDatDisconnect(sd.DataDir, false, false);
    return pending;
}
