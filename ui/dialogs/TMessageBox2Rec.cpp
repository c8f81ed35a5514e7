/*
 * Supplies the texts, buttons and results that the second message dialog shows. InitMessageBox2Rec
 * gives a record the defaults of its kind, and FillMessageBox2FromCatalogue starts from those for
 * information and lays the catalogue entry with the record's number over them. The button table
 * serves both the captions and the modal results, looked up by button kind.
 */
#include "ui/dialogs/TMessageBox2Rec.h"

#include <initializer_list>

namespace {

struct ButtonKind { const char* caption; int result; };
// The position in this table is the bit number in a record's Buttons, so reordering it changes
// what existing button masks mean.
const ButtonKind kButtons[kMsgBox2ButtonKinds] = {
    {"はい(&Y)", 6}, {"いいえ(&N)", 7}, {"OK(&O)", 1}, {"ｷｬﾝｾﾙ(&C)", 2}, {"中断(&A)", 3},
    {"再試行(&R)", 4}, {"無視(&I)", 5}, {"すべて(&A)", 8}, {"すべていいえ", 9}, {"すべてはい", 10},
    {"ヘルプ(&H)", 0},
};

constexpr uint32_t kRed = 255;

// The colour is BGR, as in the records, which makes 255 pure red.
struct CatalogueLine { const char* text; uint32_t color; };
struct CatalogueEntry
{
    int32_t number;
    uint8_t kind;
    uint16_t buttons;
    const char* caption;
    // Refers to an array that lives as long as the kCatalogue entry; copying an entry would not
    // copy its lines.
    std::initializer_list<CatalogueLine> lines;
};

const char* const kUchiwakeLine1 = "選択行の内訳を削除します、よろしいですか？";
// One sentence split over two lines by hand, because the dialog's labels do not wrap and the
// longest text sets its width.
const char* const kUchiwakeLine3 =
    "一時的に内訳書より削除したい場合は、残高を0円に訂正して印刷方法の[0円の明細を省略する]にチェックを";
const char* const kUchiwakeLine4 = "入れてください。";

// Numbers must be unique, as the search stops at the first match, and an entry may have at most
// the ten lines the dialog can show.
const CatalogueEntry kCatalogue[] = {
    {0x1010, 3, mb2OK | mb2Cancel, "確認",
     {{"このデータは、お使いのプログラムより新しいプログラムでデータ更新が行われています。", 0},
      {"データを使用するにはプログラムのバージョンアップが必要となります。", 0},
      {"続行してもよろしいですか？", 0},
      {"（ウィルス対策ソフトをご利用中の場合は、該当ソフトを終了して下さい。）", 0}}},
    {0x1011, 2, mb2OK, "情報",
     {{"このデータは、「データの更新」処理を行うことが禁止されています。", 0},
      {"データを選択したい場合は、「データ選択」画面の[情報]ボタンを押し「データの詳細情報」画面を", 0},
      {"開き、[データの更新: 禁止する]項目のチェックを外して下さい。", 0}}},
    {0x1020, 2, mb2OK, "情報",
     {{"このデータは現金出納帳システムと通信しています。マスター情報の変更は、事前に現金出納帳システムから", 0},
      {"送られた最新のデータを受信し、現金出納帳システム側の処理をストップさせてから行ってください。", 0},
      {"また、変更後には必ず「現金出納帳マスター送信」を実行してください。", 0}}},
    {0x1030, 3, mb2OK, "エラー",
     {{"データ使用後検証の結果、このデータは破損している恐れがあります。", 0},
      {"データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。", 0},
      {"ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。", 0}}},
    {0x2014, 2, mb2OK, "情報",
     {{"過年度明細の取り込みが行われていません。", 0},
      {"このデータに対して過年度明細を取り込むには以下の方法があります。", 0},
      {"１）「過年度残高登録」の[仕訳取込]より過年度明細を取り込みます。", 0},
      {"２）「繰越残高調整」で過年度明細を繰り越します。（前期のみ）", 0}}},
    {0x10001010, 2, mb2OK, "情報",
     {{"この仕訳は他システムから作成された自動仕訳のため、訂正・削除を行うことはできません。", 0}}},
    {0x10001011, 2, mb2OK, "情報",
     {{"この仕訳は他処理から作成された自動仕訳のため、自科目訂正を行うことはできません。", 0}}},
    {0x10002010, 3, mb2OK | mb2Cancel, "確認",
     {{"会計データと連動する項目を「上書き入力」に切り替えます。", 0}, {"よろしいですか？", 0}}},
    {0x10002011, 3, mb2OK | mb2Cancel, "確認",
     {{"会計データと連動する項目を「自動取得」に切り替えます。", 0},
      {"よろしいですか？", 0},
      {"注意）上書き入力した項目は、会計データの集計値により書き換えられます。", kRed}}},
    {0x10003010, 3, mb2OK | mb2Cancel, "内訳書の削除",
     {{kUchiwakeLine1, 0},
      {"注意）削除を行うと、内訳に記述してある名称などの情報は科目情報を取り込んでも記述されません。", kRed},
      {kUchiwakeLine3, kRed}, {kUchiwakeLine4, kRed}}},
    {0x10003011, 3, mb2OK | mb2Cancel, "内訳書の削除",
     {{kUchiwakeLine1, 0},
      {"注意）削除を行うと、内訳に記述してある金融機関名などの情報は科目情報を取り込んでも記述されません。", kRed},
      {kUchiwakeLine3, kRed}, {kUchiwakeLine4, kRed}}},
    {0x10003012, 3, mb2OK | mb2Cancel, "内訳書の削除",
     {{kUchiwakeLine1, 0},
      {"注意）削除を行うと、内訳に記述してある借入先などの情報は科目情報を取り込んでも記述されません。", kRed},
      {kUchiwakeLine3, kRed}, {kUchiwakeLine4, kRed}}},
    {0x10004010, 2, mb2OK, "情報",
     {{"「基本設定」の「消費税＞一括税抜処理区分」に[処理する]が選択されているため、消費税処理区分を[税込]へは変更出来ません。", 0}}},
};

} // namespace

// Does no range check: kind must be from 0 to kMsgBox2ButtonKinds - 1, here and in
// MessageBox2ButtonResult.
QString MessageBox2ButtonCaption(int kind)
{
    return QString::fromUtf8(kButtons[kind].caption);
}

int MessageBox2ButtonResult(int kind)
{
    return kButtons[kind].result;
}

// Discards everything the record held, the agree settings included. A kind outside 0 to 3, such as
// -1, becomes 4: OK alone, with no caption set here and no icon in the dialog.
void InitMessageBox2Rec(int kind, TMessageBox2Rec& rec)
{
    rec = TMessageBox2Rec{};
    static const char* const kCaptions[] = {"警告", "エラー", "情報", "確認"};
    if (kind >= 0 && kind <= 3) {
        rec.Kind = uint8_t(kind);
        rec.Caption = QString::fromUtf8(kCaptions[kind]);
        rec.Buttons = kind == 3 ? (mb2OK | mb2Cancel) : mb2OK;
    } else {
        rec.Kind = 4;
        rec.Buttons = mb2OK;
    }
}

void FillMessageBox2FromCatalogue(TMessageBox2Rec& rec)
{
    // Saved first, because the reset on the next line wipes it. A number not in the catalogue
    // leaves the record as that reset made it: information with just OK.
    const int32_t number = rec.MsgNo;
    InitMessageBox2Rec(2, rec);
    for (const CatalogueEntry& e : kCatalogue) {
        if (e.number != number)
            continue;
        // Put back so that a later Render of the same record finds the entry again.
        rec.MsgNo = number;
        rec.Kind = e.kind;
        rec.Buttons = e.buttons;
        rec.Caption = QString::fromUtf8(e.caption);
        int i = 0;
        for (const CatalogueLine& line : e.lines) {
            rec.Lines[i].Text = QString::fromUtf8(line.text);
            rec.Lines[i].Color = line.color;
            ++i;
        }
        return;
    }
}
