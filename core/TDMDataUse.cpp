#include "core/TDM.h"

#include <QDate>

#include "core/TDataInfomation.h"
#include "core/TDataListRec.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"

namespace {

QDate infoDate(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
}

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
    row.GROUPID = SystemDef().GROUPID;
    row.DATACODE = info.CODE;
    row.SHOUGOU = info.SHOUGOU;
    row.NENDO = info.NENDO;
    row.DATATYPE = info.DATAKBN;
    row.CODETYPE = info.CODEKBN;
    row.TANTOU = info.TANTO;
    row.VER_MAJOR = info.MAJOR;
    row.VER_MINOR1 = info.MINOR1;
    row.VER_MINOR2 = info.MINOR2;
    row.VER_TEXT = info.VERSION2;
    row.GASSAN = info.GASSANKBN;
    row.KISHU = infoDate(info.KISHU);
    row.KIMATU = infoDate(info.KIMATU);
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
