/*
 * Turns a fixed table of audit check items into the INSERT statements that fill KANSA_ITEM. One
 * pass over the table numbers the rows, quotes the texts and picks the account code that fits the
 * data type. The statements are only returned as text; nothing is run here.
 */
#include "dbupdate/steps/KansaItems041.h"

#include <QString>

#include "dbupdate/TDbUpdateScript.h"

namespace {

struct KansaItem
{
    const char* text;
    const char* note;
    int choubo;
    int kensaku;
    const char* motCorporation; // MOT_KCODE for data type 1, or null
    const char* motOther;       // MOT_KCODE for the other data types
    const char* toz;            // TOZ_KCODE, or null
};

// The place in this table gives a row its REC and JUNJO, so a row put in the middle renumbers
// those after it.
const KansaItem kItems[] = {
    {"監査済み仕訳の修正チェック", "前回監査から今回監査までの間に訂正・追加・削除した監査済み仕訳を確認しました。", 1, 1, nullptr, nullptr, nullptr},
    {"現・預金の残高確認", "現金及び預金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {"当座残高調整表の作成", "当座残高調整表を作成し、残高照合表と元帳の差額を確認しました。", 3, 0, nullptr, nullptr, "1102"},
    {"売掛残の確認", "売掛金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {"買掛残の確認", "買掛金の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {"受取手形の確認", "受取手形の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {"支払手形の確認", "支払手形の残高を確認しました。", 0, 0, nullptr, nullptr, nullptr},
    {"経過勘定の確認", "仮払金、未払金等経過勘定の明細を確認しました。", 2, 0, "1306", "2104", nullptr},
    {"不明勘定の確認", "帳簿入力で相手科目の指定がなかった仕訳を確認し、正しい科目を割り当てました。", 2, 0, "1101", "1101", nullptr},
    {"資本的支出の確認", "修繕費の中に資本的支出（維持管理・原状回復費用）が含まれているかどうかを確認しました。", 2, 0, "6206", "6109", nullptr},
    {"高額経費の確認", "経費処理した取引の中に資産計上すべき取引がなかったかを確認しました。", 1, 1, nullptr, nullptr, nullptr},
    {"消費税区分の確認", "商品券の購入を課税取引とするなど、消費税の取り扱いに誤りがないか確認しました。", 2, 0, "6212", "6107", nullptr},
};

// A missing code becomes the bare word NULL, so the column holds no value instead of a quoted
// text.
QString codeOrNull(const char* code)
{
    return code ? sqlQuote(QLatin1String(code)) : QStringLiteral("NULL");
}

} // namespace

QStringList KansaItemInserts(int dataType)
{
    QStringList statements;
    int rec = 0;
    for (const KansaItem& item : kItems) {
        ++rec;
        // The marker %1 stands twice, so the third item gets REC 3 and JUNJO 3. The texts go in
        // before the later values, so a table text must not itself contain a marker such as %1.
        statements << QStringLiteral("INSERT INTO KANSA_ITEM (REC, JUNJO, TEXT, NOTE, PRINT, CHECKMARK, CHOUBO, KENSAKU, "
                                     "MOT_KCODE, TOZ_KCODE) VALUES (%1, %1, %2, %3, 0, 0, %4, %5, %6, %7);")
                          .arg(rec)
                          .arg(sqlQuote(QString::fromUtf8(item.text)), sqlQuote(QString::fromUtf8(item.note)))
                          .arg(item.choubo)
                          .arg(item.kensaku)
                          .arg(codeOrNull(dataType == 1 ? item.motCorporation : item.motOther), codeOrNull(item.toz));
    }
    return statements;
}
