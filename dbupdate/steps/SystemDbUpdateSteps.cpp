/*
 * Builds the update list of the system database: each record pairs a version with the procedure
 * that brings the data to it and with the texts describing the change. The list is put together
 * whole in the ordinary wording, then one record is reworded for the federation edition. No
 * procedure runs here; the records only hold them.
 */
#include "dbupdate/steps/SystemDbUpdateSteps.h"

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "dbupdate/steps/SystemDbUpdateProcs.h"

TArrayDbUpdateListRec MakeSystemUpdateList()
{
    const QString product = AppInfo().AppTitle;
    // Fields run in this order: three version parts, procedure, flag, title, memo. Keep new
    // records in ascending version order.
    TArrayDbUpdateListRec list = {
        {0, 3, 1, SystemDbUpdate031, 1, QStringLiteral("共有サーバー機能の追加"), QStringLiteral("共有サーバー機能を追加します。")},
        {0, 3, 2, SystemDbUpdate032, 0, QStringLiteral("電子帳簿用ユーザーの追加"), QStringLiteral("電子帳簿用ユーザーを追加します。")},
        {0, 3, 3, SystemDbUpdate033, 0, QStringLiteral("経営ミロベインユーザーの追加"), QStringLiteral("経営ミロベインユーザーを追加します。")},
        {1, 0, 1, SystemDbUpdate101, 0, QStringLiteral("データリスト上のデータフォルダ名を大文字に統一"),
         QStringLiteral("データリスト上のデータフォルダ名が大文字と小文字の混在表記のため全て大文字に統一します。")},
        {3, 0, 0, SystemDbUpdate300, 0, QStringLiteral("旧バージョンデータの更新を禁止する機能を追加"),
         QStringLiteral("旧バージョンデータの更新を設定により禁止することが可能になります。")},
        {3, 0, 5, SystemDbUpdate305, 0, QStringLiteral("データ合算機能の追加"), QStringLiteral("データの合算処理が可能になります。")},
        {3, 0, 7, SystemDbUpdate307, 0, QStringLiteral("処理コントロールデータの改修"),
         QStringLiteral("処理レベルによる処理コントロールのデータ関連性を改修します。")},
        {4, 0, 0, SystemDbUpdate400, 1, QStringLiteral("データ選択に会社コード列を追加 他"),
         QStringLiteral("１）データ選択で会社コードをキーとした検索機能が利用可能となります。\r"
                        "２）コード体系保存件数が20件へ拡張となります。")},
        {4, 0, 2, SystemDbUpdate402, 1, QStringLiteral("データ選択でデータの破損検証"),
         QStringLiteral("１）データ選択でデータの破損を検証する機能が追加されます。")},
        {5, 0, 0, SystemDbUpdate500, 1, QStringLiteral("Ｃ／Ｓ版でフォルダ毎にデータを管理する機能を追加"),
         QStringLiteral("１）Ｃ／Ｓ版でフォルダ毎にデータを管理する機能を追加する。")},
        {7, 0, 0, SystemDbUpdate700, 0, product + QStringLiteral("１５のデータ形式に変換"),
         QStringLiteral("１）") + product + QStringLiteral("１５のデータ形式に変換する。")},
        {7, 0, 4, SystemDbUpdate704, 0, QStringLiteral("消費税・特定課税仕入れ に対応"), QStringLiteral("１）特定課税仕入れの取引 に対応します。")},
        {8, 0, 0, SystemDbUpdate800, 1, QStringLiteral("マイナンバー制度に対応"), QStringLiteral("１）マイナンバー制度に対応する。")},
        {8, 0, 2, SystemDbUpdate802, 1, QStringLiteral("メニューの起動管理方法を変更"), QStringLiteral("１）メニューの起動管理方法を変更する")},
        {9, 0, 4, SystemDbUpdate904, 1, QStringLiteral("仕訳帳、元帳の入力方法の管理項目を変更"),
         QStringLiteral("１）仕訳帳、元帳の入力方法の管理項目を変更する。")},
    };
    if (IsFederationEdition()) {
        // Index 10 is the 7.0.0 record, counting from zero: 0.3.1 is 0, 3.0.0 is 4, 5.0.0 is 9. A
        // record inserted earlier in the list shifts it, and this index must move too. Version,
        // procedure and flag stay as they are.
        TDbUpdateListRec& step700 = list[10];
        step700.Title = QStringLiteral("個別原価管理機能の追加");
        step700.Memo = QStringLiteral("１）個別原価管理機能を追加する。");
    }
    return list;
}
