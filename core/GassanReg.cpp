#include "core/GassanReg.h"

#include <exception>

#include "core/AccReg.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"

bool WriteGassanReg(const QString& server, const QString& dataFolder, int kind, int count)
{
    if (dataFolder.isEmpty())
        return false;
    TDM& d = dm();
    if (!d.fnAccDatConnected(server, dataFolder, false))
        return false;
    const QString message = QStringLiteral("合算データ区分の設定に失敗しました。");
    bool ok = false;
    try {
        const QString group = QStringLiteral("基本設定");
        PutAccReg(group, QStringLiteral("合算データ区分"), QStringLiteral("整数"), kind);
        PutAccReg(group, QStringLiteral("合算データ数"), QStringLiteral("整数"), kind == 0 || kind == 10 ? 0 : count);
        ok = true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TGassanCtl.WriteGassanReg"), message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    d.AccDatDisconnect(dataFolder, false, false);
    return ok;
}

int CountDistributedSets(TDataSentakuListCtl& list, int32_t rec)
{
    int count = 0;
    for (const QString& folder : list.ChildDataPaths(rec))
        if (dm().FExist(JoinPath(folder, DataDbFileName), ConnectMode))
            ++count;
    return count;
}
