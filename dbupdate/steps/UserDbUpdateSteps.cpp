/*
 * Builds the update list of the accounting database, from 0.1.1 up to 10.0.0, each record joining
 * a version to its procedure, flag and texts. The application title and the edition are read once
 * at the start, and the records are then appended in ascending version order through one small
 * helper. The edition changes wording alone: both editions get the same versions, procedures and
 * flags in the same order. The procedures are stored, not run, and the texts are fixed when the
 * list is built, so a later change of title or edition needs a new list.
 */
#include "dbupdate/steps/UserDbUpdateSteps.h"

#include <utility>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "dbupdate/steps/UserDbUpdateProcs.h"

namespace {

// Takes the procedure last, although the record holds it fourth, before the flag and texts. Left
// out, it becomes an empty std::function, which throws std::bad_function_call when called; every
// record made below passes one.
TDbUpdateListRec step(int major, int minor1, int minor2, int backupFlag, const QString& title, const QString& memo,
                      std::function<int()> proc = {})
{
    return {major, minor1, minor2, std::move(proc), backupFlag, title, memo};
}

// The federation edition shows this in place of most service steps' own texts.
void useGeneralText(TDbUpdateListRec& rec)
{
    // Overwrites the two texts only. Version, procedure and flag stay, so the step still does the
    // same work under the general wording.
    rec.Title = QStringLiteral("機能強化および不具合修正");
    rec.Memo = QStringLiteral("１）機能強化および不具合の修正（詳しくはＨＰで確認ください）");
}

} // namespace

TArrayDbUpdateListRec MakeAccountingUpdateList()
{
    const QString app = AppInfo().AppTitle;
    const bool federation = IsFederationEdition();
    TArrayDbUpdateListRec list;
    // Fifty is the exact number of records in either edition, since each edition branch below
    // appends one record whichever way it goes. It only spares regrowth; raise it when adding a
    // step.
    list.reserve(50);

    // The flag is 1 for every record but 0.2.0, 0.3.0, 0.3.2 and 0.4.0. Memo lines are parted by a
    // bare \r.
    list.push_back(step(0, 1, 1, 1, QStringLiteral("減価償却処理を追加　他"),
                        QStringLiteral("1)減価償却処理用のテーブルを作成します。\r2)３期比較経営分析用のプロシジャーを作成します。"),
                        UserDbUpdate011));
    list.push_back(step(0, 1, 2, 1, QStringLiteral("当座残高調整表を追加"), QStringLiteral("当座残高調整表用のプロシジャーを作成します。"),
                        UserDbUpdate012));
    list.push_back(step(0, 1, 3, 1, QStringLiteral("監査処理機能を追加"), QStringLiteral("監査処理用のテーブルを作成します。"),
                        UserDbUpdate013));
    // The procedure loads the cash-flow lines from a resource of their own, which 0.2.2 loads
    // again after a reset. A change to that resource therefore reaches both steps.
    list.push_back(step(0, 1, 4, 1, QStringLiteral("キャッシュ・フロー計算書を追加"),
                        QStringLiteral("キャッシュ・フロー計算書用のテーブルを作成します。"),
                        UserDbUpdate014));
    // The procedure first asks whether KESSAN has CHUKI_TITLEPRINT and adds the statements for
    // that column only when it is missing. If the database cannot be asked, it returns
    // dbuIsqlFailed without running its script.
    list.push_back(step(0, 1, 5, 1, QStringLiteral("ページ辞書機能の仕様変更 他"),
                        QStringLiteral("1)補助または部門を削除したときに、削除対象の補助または部門がページ辞書仕訳に使用されていた場合に削除されないように仕様を変更しました。\r"
                                       "2)決算書の注記表「タイトルと会計期間を印刷する」のフィールドを追加しました。\r"
                                       "3)青色申告書用テーブルを作成します。"),
                        UserDbUpdate015));
    // Flag 0 goes with a procedure that adds no statements of its own and only runs the version
    // stamp. The same holds for 0.3.0, 0.3.2 and 0.4.0.
    list.push_back(step(0, 2, 0, 0, QStringLiteral("アンブレル財務０９評価版 Ver0.2.0"),
                        QStringLiteral("アンブレル財務０９評価版 Ver0.2.0データへ更新します。"), UserDbUpdate020));
    list.push_back(step(0, 2, 1, 1, QStringLiteral("過年度残高の修復 "), QStringLiteral("過年度残高を修復します。"),
                        UserDbUpdate021));
    // The flag is 1 even though this step can also end up as a stamp alone: that happens when
    // KAMOKUMST already has GROUPM0, which is known only once the procedure asks the database.
    list.push_back(step(0, 2, 2, 1, QStringLiteral("科目マスタの構造変更 他"),
                        QStringLiteral("1)科目マスタの構造を変更します。\r2)キャッシュフロー項目を再作成します。\r"
                                       "3)青色申告決算書で上書入力に対応します。\r4)内訳書用テーブルを作成します。"),
                        UserDbUpdate022));
    list.push_back(step(0, 3, 0, 0, QStringLiteral("アンブレル財務０９評価版 Ver0.3.0"),
                        QStringLiteral("アンブレル財務０９評価版 Ver0.3.0データへ更新します。"), UserDbUpdate030));
    list.push_back(step(0, 3, 1, 1, QStringLiteral("３期比較集計プログラムの更新 他"),
                        QStringLiteral("３期比較集計プログラムを更新します。\r基本情報に通信フォルダー列を追加します。"),
                        UserDbUpdate031));
    list.push_back(step(0, 3, 2, 0, QStringLiteral("電子帳簿用ユーザーの追加"), QStringLiteral("電子帳簿用ユーザーを追加します。"),
                        UserDbUpdate032));
    // The procedure picks its account updates by the DATATYPE and CODETYPE of the open data set,
    // so AccInf() must describe the data set being updated when the step runs. Building the list
    // does not need it.
    list.push_back(step(0, 3, 3, 1, QStringLiteral("経営ミロベイン機能の追加 他"),
                        QStringLiteral("比較経営分析表の初期値を設定します。\r元入金の繰り入れ計算を更新します。"),
                        UserDbUpdate033));
    list.push_back(step(0, 3, 4, 1, QStringLiteral("特定科目コード取得プログラムの変更 他"),
                        QStringLiteral("特定科目コード取得プログラムを変更します。\r試算表用の当座資産分類コードを変更します。"),
                        UserDbUpdate034));
    list.push_back(step(0, 4, 0, 0, QStringLiteral("アンブレル財務０９評価版 Ver0.4.0"),
                        QStringLiteral("アンブレル財務０９評価版 Ver0.4.0データへ更新します。"), UserDbUpdate040));
    // Replaces the whole of KANSA_ITEM: the old rows are deleted and the inserts chosen by
    // DATATYPE follow, so this step too depends on the company record in force when it runs.
    list.push_back(step(0, 4, 1, 1, QStringLiteral("監査処理項目の変更"), QStringLiteral("監査処理の規定項目を変更します。"),
                        UserDbUpdate041));
    list.push_back(step(1, 0, 0, 1, QStringLiteral("アンブレル財務０９ Ver1.0.0"), QStringLiteral("アンブレル財務０９ Ver1.0.0データへ更新します。"),
                        UserDbUpdate100));
    list.push_back(step(1, 0, 1, 1, QStringLiteral("財務分析で期中開始データが適正に集計されない不具合を修正 他"),
                        QStringLiteral("１）財務分析で期中開始データが適正に集計されるように修正します。\r"
                                       "２）比較経営分析の科目内訳表示範囲を修正します。（経営ミロベイン）"),
                        UserDbUpdate101));
    list.push_back(step(1, 0, 2, 1, QStringLiteral("コンバートデータの減価償却資産の修復 他"),
                        QStringLiteral("１）コンバートデータの減価償却資産を修復します。\r"
                                       "２）前期末残高が正しいか評価し、異常があった場合は修復します。"),
                        UserDbUpdate102));
    list.push_back(step(1, 0, 3, 1, QStringLiteral("本・支店管理データの予算または過年度残高を調整 他"),
                        QStringLiteral("１）本・支店管理データの予算または過年度残高を調整します。\r"
                                       "２）定形試算表の共通部門集計を適正に処理出来るように修正します。"),
                        UserDbUpdate103));
    // Version numbers may leave gaps: 1.0.3 is followed directly by 1.0.5.
    list.push_back(step(1, 0, 5, 1, QStringLiteral("合計残高試算表の集計項目名称の変更機能を追加"),
                        QStringLiteral("１）合計残高試算表の集計項目名称の変更機能を追加します。"),
                        UserDbUpdate105));
    list.push_back(step(2, 0, 0, 1, QStringLiteral("アンブレル財務１０のデータ形式に変換"),
                        QStringLiteral("１）アンブレル財務１０のデータ形式に変換します。"), UserDbUpdate200));
    list.push_back(step(2, 0, 4, 1, QStringLiteral("出納帳スペシャル機能の追加"), QStringLiteral("１）出納帳スペシャル機能を追加します。"),
                        UserDbUpdate204));
    // From here to 7.0.4 the procedures run through shippedStep, which checks that every script
    // file chosen for the version exists before it touches the live database. A missing file thus
    // ends the step with dbuFileMissing while the data is still unchanged.
    list.push_back(step(3, 0, 0, 1, QStringLiteral("アンブレル財務１１のデータ形式に変換"),
                        QStringLiteral("１）アンブレル財務１１のデータ形式に変換します。"),
                        UserDbUpdate300));
    list.push_back(step(3, 0, 1, 1, QStringLiteral("仕訳更新プログラムの改修"), QStringLiteral("１）仕訳の更新プログラムを改修します。"),
                        UserDbUpdate301));
    list.push_back(step(3, 0, 3, 1, QStringLiteral("科目設定プログラムの改修 他"),
                        QStringLiteral("１）医療法人用の科目設定の更新プログラムを改修します。\r"
                                       "２）医療法人用の残高集計プログラムを改修します。"),
                        UserDbUpdate303));
    list.push_back(step(3, 0, 4, 1, QStringLiteral("現金出納帳の送受信処理の改修"),
                        QStringLiteral("１）現金出納帳の送受信処理の更新プログラムを改修します。"),
                        UserDbUpdate304));
    // Before its script is built, this step works on the live database: it notes the kind of
    // medical accounts while the script has not yet added any, and for converted data it copies
    // opening balances.
    list.push_back(step(3, 0, 6, 1, QStringLiteral("医療法人データの既定科目数の増加 他"),
                        QStringLiteral("１）医療法人データの既定の科目数を増やします。"),
                        UserDbUpdate306));
    list.push_back(step(3, 0, 7, 1, QStringLiteral("医療法人データの施設グループ集計を追加 他"),
                        QStringLiteral("１）医療法人データの施設グループ集計を追加します。\r２）窓口日報の参照キーを変更します。\r"
                                       "３）支店比較パターンの保持情報を変更します。"),
                        UserDbUpdate307));
    // From this record on, the yearly conversion texts take the product name from the application
    // title instead of spelling it out. The number in the text is the major version plus 8: 4.0.0
    // gives １２, 7.0.0 gives １５ and 9.0.0 gives １７.
    list.push_back(step(4, 0, 0, 1, app + QStringLiteral("１２のデータ形式に変換"),
                        QStringLiteral("１）") + app + QStringLiteral("１２のデータ形式に変換します。\r２）過年度残高集計処理を高速化します。"),
                        UserDbUpdate400));
    list.push_back(step(4, 0, 2, 1, QStringLiteral("消費税の仕入税額控除制度における追加要件に対応 他"),
                        QStringLiteral("１）消費税の仕入税額控除制度における追加要件に対応します。\r"
                                       "２）還付申告書への「消費税の還付申告に関する明細書」に対応します。\r"
                                       "３）減価償却制度の平成23年12月改正に対応します。"),
                        UserDbUpdate402));
    list.push_back(step(5, 0, 0, 1, app + QStringLiteral("１３のデータ形式に変換"),
                        QStringLiteral("１）") + app + QStringLiteral("１３のデータ形式に変換します。\r"),
                        UserDbUpdate500));
    list.push_back(step(5, 0, 2, 1, QStringLiteral("法人・個人データの日報入力に対応 他"),
                        QStringLiteral("１）法人・個人データの日報入力に対応します。"),
                        UserDbUpdate502));
    list.push_back(step(5, 0, 5, 1, QStringLiteral("法人決算書の手形相殺機能に対応"), QStringLiteral("１）法人決算書の手形相殺機能に対応します。"),
                        UserDbUpdate505));
    list.push_back(step(6, 0, 0, 1, app + QStringLiteral("１４のデータ形式に変換 他"),
                        QStringLiteral("１）") + app + QStringLiteral("１４のデータ形式に変換します。\r"
                                                                       "２）過年度残高に税込・税抜額の記録が可能になります。\r"
                                                                       "３）法人・個人データの製造原価報告書に外注費ブロックを追加します。"),
                        UserDbUpdate600));
    list.push_back(step(6, 1, 0, 1, app + QStringLiteral("１４ 消費税改正版のデータ形式に変換 他"),
                        QStringLiteral("１）２０１４年４月の消費税改正 に対応します。\r"),
                        UserDbUpdate610));
    list.push_back(step(6, 1, 3, 1, QStringLiteral("仕訳変更時の並び順の調整 他"),
                        QStringLiteral("１）決算同日仕訳変更時の並び順を調整します。\r"
                                       "２）定形試算表の販売費及び一般管理費の集計項目名称（縦）の入力文字数を拡張します。"),
                        UserDbUpdate613));
    // Kept in a variable so that its memo can still grow before it enters the list. Its procedure
    // converts the data password first and ends the step without running the script if that
    // conversion does not succeed.
    TDbUpdateListRec v700 = step(7, 0, 0, 1, app + QStringLiteral("１５のデータ形式に変換 他"),
                                 QStringLiteral("１）") + app + QStringLiteral("１５のデータ形式に変換します。\r"
                                                                                "２）「個人／農業」体系を新たに追加し、青色申告決算書（農業所得用）を作成します。"),
                                 UserDbUpdate700);
    // The base memo ends without a line break, so the added third item brings its own leading \r.
    if (federation)
        v700.Memo += QStringLiteral("\r３）個別原価管理機能を新たに追加します。");
    // The list receives a copy; changes made to v700 after this line would not reach it.
    list.push_back(v700);
    list.push_back(step(7, 0, 2, 1, QStringLiteral("簡易課税制度のみなし仕入率の見直し"),
                        QStringLiteral("１）簡易課税制度のみなし仕入率の見直しに対応します。\r"),
                        UserDbUpdate702));
    // Both branches append version 7.0.3 with the same procedure and flag; only the texts differ.
    // A change to the version, flag or procedure has to be made in both.
    if (federation)
        list.push_back(step(7, 0, 3, 1, QStringLiteral("消費税試算表の仕訳帳ジャンプ機能の仕様変更"),
                            QStringLiteral("１）消費税試算表の仕訳帳ジャンプ機能の仕様を変更しました。\r"),
                            UserDbUpdate703));
    else
        list.push_back(step(7, 0, 3, 1, QStringLiteral("医療法人データの決算書レイアウトを変更"),
                            QStringLiteral("１）医療法人データの決算書レイアウトを変更しました。\r"),
                            UserDbUpdate703));
    list.push_back(step(7, 0, 4, 1, QStringLiteral("消費税・特定課税仕入れ に対応"), QStringLiteral("１）消費税申告書・付表の新様式に対応します。\r"),
                        UserDbUpdate704));
    list.push_back(step(8, 0, 0, 1, app + QStringLiteral("１６のデータ形式に変換 他"),
                        QStringLiteral("１）") + app + QStringLiteral("１６のデータ形式に変換する。\r２）マイナンバー制度に対応する。"),
                        UserDbUpdate800));
    // Again one version with two wordings. This record stands before firstGeneral, so its
    // federation text is not overwritten by the loop at the end.
    if (federation)
        list.push_back(step(8, 0, 2, 1, QStringLiteral("不具合修正"), QStringLiteral("１）不具合を修正（詳しくはＨＰで確認ください）"),
                            UserDbUpdate802));
    else
        list.push_back(step(8, 0, 2, 1, QStringLiteral("予算管理機能強化"), QStringLiteral("１）法人データの予算管理を強化します。"),
                            UserDbUpdate802));

    // From 8.0.3 on the federation edition shows the general text.
    const size_t firstGeneral = list.size();
    // This record has index 42, the value just stored in firstGeneral. A step inserted above that
    // line keeps its own texts in the federation edition, while one appended below it loses them.
    list.push_back(step(8, 0, 3, 1, QStringLiteral("個人データの予算管理機能強化 他"),
                        QStringLiteral("１）個人データの予算管理を強化します。\r"
                                       "２）決算書の個別注記表項目を「法人税のベルカーン」へ連動可能にします。"),
                        UserDbUpdate803));
    list.push_back(step(9, 0, 0, 1, app + QStringLiteral("１７のデータ形式に変換"),
                        QStringLiteral("１）") + app + QStringLiteral("１７のデータ形式に変換する。"), UserDbUpdate900));
    list.push_back(step(9, 0, 1, 1, QStringLiteral("補助の削除処理障害に対応"),
                        QStringLiteral("１）補助の削除処理が適正におこなえるように対応します。"), UserDbUpdate901));
    list.push_back(step(9, 0, 2, 1, QStringLiteral("仕訳帳の法人全体参照時の機能強化 他"),
                        QStringLiteral("１）仕訳帳の法人全体参照時に仕訳登録や他支店への訂正が可能となります。\r"
                                       "２）総勘定元帳の法人全体参照時に仕訳登録や他支店への訂正が可能となります。\r"
                                       "３）仕訳モニターで法人全体の参照が可能となります。"),
                        UserDbUpdate902));
    list.push_back(step(9, 0, 3, 1, QStringLiteral("法人全体試算表の科目内訳の取得方法を変更 他"),
                        QStringLiteral("１）法人全体試算表の科目内訳の取得方法を変更しました。"), UserDbUpdate903));
    list.push_back(step(9, 0, 4, 1, QStringLiteral("中期予算作成時の実績額の調整機能 他"),
                        QStringLiteral("１）中期予算作成時に実績額の調整が可能となります。\r"
                                       "２）汎用仕訳データのインポートが可能となります。\r"
                                       "３）フリーウェイ仕訳データのインポートが可能となります。\r"
                                       "４）ページ辞書からの仕訳追加時にグループ化し登録します。"),
                        UserDbUpdate904));
    list.push_back(step(9, 0, 5, 1, QStringLiteral("中期予算作成の一括調整機能の不具合修正"),
                        QStringLiteral("１）中期予算作成の実績調整の一括調整機能の不具合を修正しました。"), UserDbUpdate905));
    list.push_back(step(10, 0, 0, 1, QStringLiteral("試算表、分析帳票の印刷で出力科目の設定機能を追加 他"),
                        QStringLiteral("１）試算表、分析帳票の印刷で出力科目が設定可能となりました。\r"
                                       "２）製造原価報告書に当期製造費用行を追加しました。\r"
                                       "３）繰越残高調整で前期データの内訳書の移行機能を追加しました。\r"
                                       "４）総勘定元帳の印刷時に総計行の出力の有無が選択可能となりました。"),
                        UserDbUpdate1000));
    if (federation) {
        // Runs over indexes 42 to 49: 8.0.3, 9.0.0 to 9.0.5 and 10.0.0. It must come after the
        // last append, because the upper bound is the size of the list at this point and a record
        // added later would keep its own texts.
        for (size_t i = firstGeneral; i < list.size(); ++i)
            useGeneralText(list[i]);
    }
    return list;
}
