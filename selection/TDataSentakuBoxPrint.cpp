// F8 of the data-selection module: the list as shown, printed or previewed.

#include "selection/TDataSentakuBox.h"

#include "selection/ConfirmBox.h"
#include "selection/DataListPrint.h"

void TDataSentakuBox::DataListPrint()
{
    if (FDispList.empty()) {
        ShowYesBox(TMsgDlgType::mtInformation, QStringLiteral("データリストが絞り込みにより表示されていません。\r"));
        return;
    }
    PrintDataList(this, 0, QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"), FDataList,
                  FDispList);
}
