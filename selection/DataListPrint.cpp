/*
 * Shows the print dialog modally and, once it is confirmed, hands the settings, the rows and their
 * display order to the list object that puts them out. The dialog works on the local record
 * through a pointer, so the record is declared before the dialog to outlive it, and is read for
 * the list only after the dialog has closed.
 */
#include "selection/DataListPrint.h"

#include <QPalette>
#include <QWidget>

#include "core/MessageHook.h"
#include "core/TPrintJyokenRec.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TPrDataList.h"

bool PrintDataList(QWidget* owner, int kind, const QString& caption, const QString& message,
                   const TDataSentakuRecArray& rows, const TDataSentakuRecDispArray& dispIndex)
{
    TPrintJyokenRec rec;
    InitPrintJyokenRec(rec);
    rec.Name = QStringLiteral("DataSentakuList");
    TDataSentakuPrintDlg dialog(owner);
    dialog.PrintJyoken = &rec;
    dialog.Caption = caption;
    dialog.Message = message;
    dialog.MessageColor = owner->palette().color(QPalette::WindowText);
    dialog.HintText = QStringLiteral(
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
        "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");
    dialog.ShowPreview = true;
    dialog.ShowCopy = false;
    dialog.Setup(1);
    if (dialog.ShowModal() != mrOk)
        return false;
    // An OK alone is not enough: the dialog must also report print or preview, passed to PrintOut
    // as 1 or 0.
    if (dialog.Result != TPrintDlgBox::prPrint && dialog.Result != TPrintDlgBox::prPreview)
        return false;
    TPrDataList list;
    list.ListKind = kind;
    list.PrintJyoken = rec;
    list.Rows = rows;
    list.DispIndex = dispIndex;
    list.Orientation = dialog.PaperOrientation;
    list.PrintOut(dialog.Result == TPrintDlgBox::prPrint ? 1 : 0);
    return true;
}
