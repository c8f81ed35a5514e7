#include "core/TDM.h"

#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"

namespace {

// The catalogue row of the path, with the fields the data set itself knows brought up to
// date; the row's name, path, status and locks keep what the catalogue held.
void refreshCatalogueRow(const QString& dataPath, const TDataInfomationRec& info)
{
    TDataSentakuListCtl ctl;
    ctl.FConnectMode = ConnectMode;
    ctl.SetDataPlaceRec(SystemDef().サーバのデータの場所);
    TDataListRec row;
    ctl.InitDataListRecord(row, dataPath);
    row.GASSAN = info.GASSANKBN;
    ctl.GetDataListRecord(1, row, true);
    TDataSentakuListCtl::CopyDataSetFields(info, row);
    row.GASSAN = info.GASSANKBN;
    ctl.UpdateDataListRecord(row, 0, true);
}

} // namespace

void TDM::recordDataUse(const QString& dataPath, int status, bool writeInfo, bool updateList)
{
    TDataInfomation data;
    data.Mode = ConnectMode;
    if (writeInfo)
        data.RecordDataUse(dataPath, status);
    if (updateList) {
        TDataInfomationRec info;
        TDataInfomation::ClearDataInfo(info);
        data.GetDataInfoFromDB(info);
        info.STATUS = static_cast<quint8>(status);
        refreshCatalogueRow(dataPath, info);
    }
}
