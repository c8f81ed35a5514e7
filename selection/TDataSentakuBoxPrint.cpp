// F8 of the data-selection module: the list as shown, printed or previewed.

#include "selection/TDataSentakuBox.h"


#include "core/MessageHook.h"
#include "core/TPrintJyokenRec.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TPrDataList.h"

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
    TPrintJyokenRec rec;
    InitPrintJyokenRec(rec);
    rec.Name = QStringLiteral("DataSentakuList");
    TDataSentakuPrintDlg dialog(this);
    dialog.PrintJyoken = &rec;
    dialog.Caption = QStringLiteral("データリストの印刷");
    dialog.Message = QStringLiteral("データリストを印刷します。");
    dialog.MessageColor = palette().color(QPalette::WindowText);
    dialog.HintText = QStringLiteral(
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    dialog.ShowPreview = true;
    dialog.ShowCopy = false;
    dialog.Setup(1);
    if (dialog.ShowModal() != mrOk)
        return;
    if (dialog.Result != TPrintDlgBox::prPrint && dialog.Result != TPrintDlgBox::prPreview)
        return;
    TPrDataList list;
    list.ListKind = 0;
    list.PrintJyoken = rec;
    list.Rows = FDataList;
    list.DispIndex = FDispList;
    list.Orientation = dialog.PaperOrientation;
    list.PrintOut(dialog.Result == TPrintDlgBox::prPrint ? 1 : 0);
}
