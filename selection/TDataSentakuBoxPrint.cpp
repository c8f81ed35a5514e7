// F8 of the data-selection module: the list as shown, printed or previewed.

#include "selection/TDataSentakuBox.h"


#include "core/MessageHook.h"
#include "selection/DataListPrint.h"

void TDataSentakuBox::DataListPrint()
{
    if (FDispList.empty()) {
        TMessage message;
        message.type = TMsgDlgType::mtInformation;
        message.text = QStringLiteral("データリストが絞り込みにより表示されていません。\r");
        message.results = {mrYes};
        RouteMessage(message);
        return;
    }
    PrintDataList(this, 0, QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"), FDataList,
                  FDispList);
}
