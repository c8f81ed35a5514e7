/*
 * Keeps two fixed menu layouts as short tables of their used places and answers which module a
 * place started. Each table is spread once, at first use, into a full list of 20 places a page,
 * where the places without a table row stay as empty entries. A lookup picks the list by
 * processing level, searches it for page and position, and then lets the federation edition
 * replace four places of the first page. The lists are shared and never change after they are
 * built; the conversion of JOBCONTROL depends on them to turn stored places into module ids.
 */
#include "dbupdate/steps/MenuListOldHistory.h"

#include "core/TSystemDef.h"
#include "core/TextFields.h"

namespace {

// One used place of a layout. The rows are plain literals, so the tables need no construction at
// start-up; the conversion to QString waits until layout runs.
struct PlaceRow
{
    // Counts from 1 and must not exceed the page count handed to layout, which uses it for an
    // index without a check.
    int page;
    // Counts from 0 to 19. A value of 20 would land on the first place of the next page, or past
    // the end of the list on the last page.
    int position;
    // The same id may stand at several places; QmSiwake is at positions 0 and 1 of page 1, told
    // apart only by its parameters.
    const char* moduleId;
    // Either empty or a name=value line. FindOldMenuProc hands on the SyoriType line, which
    // becomes PROC_OPTION in the conversion of the job control.
    const char* params;
    // Only carried into the list; the lookup below does not read it.
    const char* caption;
};

// Used places (page, position, module id, parameters, caption); the others are empty.
const PlaceRow kLowPlaces[] = {
    {1, 0, "QmSiwake", "SyoriType=1", "仕訳入力"},
    {1, 1, "QmSiwake", "SyoriType=0", "仕訳帳"},
    {1, 2, "QmMonitor", "", "仕訳モニター"},
    {1, 3, "QmMotocho", "SyoriType=0", "総勘定元帳"},
    {1, 4, "QmSisanhyo", "", "合計残高試算表"},
    {1, 5, "QmNippou", "", "日報入力"},
    {1, 10, "QmDataGassan", "", "データ合算"},
    {2, 0, "QmHojinKessansyo", "", "決算書"},
    {2, 1, "QmCashFlow", "", "ｷｬｯｼｭﾌﾛｰ計算書"},
    {2, 2, "QmIkkatuPrint", "", "一括印刷"},
    {2, 3, "QmGaikyosyo", "", "法人事業概況書（資料）"},
    {2, 5, "QmKojinKessansyo", "", "青色申告決算書"},
    {2, 6, "QmGenkaSyokyaku", "", "減価償却"},
    {2, 7, "QmTouzaChoseihyo", "SyoriType=0", "当座残高調整表"},
    {2, 10, "QmNendoKousin", "", "翌年度更新"},
    {2, 11, "QmKurikosiChosei", "", "繰越残高調整"},
    {2, 14, "QmIkkatuZeinuki", "", "期末一括税抜処理"},
    {2, 15, "QmDensiChoubo", "", "電子帳簿作成"},
    {3, 0, "QmTaxKazeiSet", "", "課税方式設定"},
    {3, 1, "QmTaxSinkokusyo", "", "消費税申告書"},
    {3, 2, "QmTaxUtiwakesyo", "", "消費税内訳書"},
    {3, 3, "QmTaxSyukeihyo", "", "消費税集計表"},
    {3, 4, "QmTaxSisanhyo", "", "消費税試算表"},
    {3, 5, "QmTaxSinkokusyoSyusei", "", "消費税申告書修正"},
    {4, 0, "QmSimulation", "", "損益分析ｼﾐｭﾚｰｼｮﾝ"},
    {4, 1, "QmGetujiHikakuGraph", "", "月次比較損益構成グラフ"},
    {4, 2, "QmSankiHikakuGraph", "", "３期比較損益構成グラフ"},
    {4, 3, "QmSankiKamokuGraph", "", "３期比較科目別推移グラフ"},
    {4, 4, "QmKeieiBunseki", "", "３期比較経営分析表"},
    {4, 5, "QmSogoHikakuPL", "", "総合比較損益計算書"},
    {4, 6, "QmYojitutaihi", "", "予実対比損益計算書"},
    {4, 7, "QmYosoku", "", "予測損益計算書"},
    {4, 8, "QmGetujiHikaku", "", "月次比較財務諸表"},
    {4, 9, "QmSankiHikaku", "", "３期比較財務諸表"},
    {4, 10, "QmBumonHikakuBL", "", "部門比較財務諸表"},
    {4, 11, "QmSikinguri", "", "資金繰実績表"},
    {4, 12, "QmSitenHikakuBL", "", "支店比較財務諸表"},
    {4, 17, "QmKanendoZan", "", "過年度残高登録"},
    {4, 18, "QmYosan", "", "予算登録"},
    {4, 19, "QmZenkamoku2", "", "全科目データ出力"},
    {5, 0, "QmKihon2", "", "基本設定"},
    {5, 1, "QmBumon2", "", "部門設定"},
    {5, 2, "QmKamoku2", "", "科目設定"},
    {5, 3, "QmKaisizan2", "", "開始残高登録"},
    {5, 4, "QmBumKaisizan2", "", "部門開始残高登録"},
    {5, 5, "QmSitenGroup", "", "本支店グループ設定"},
    {5, 15, "QmCodeHenkou", "", "コード変更"},
    {6, 0, "QmCodeTaikei", "", "コード体系登録"},
    {6, 1, "QmOperator", "", "オペレータ登録"},
    {6, 5, "QmSiwakeText", "SyoriType=2", "仕訳の全削除"},
    {6, 6, "QmSiwakeText", "SyoriType=1", "仕訳のエクスポート"},
    {6, 7, "QmSiwakeText", "SyoriType=0", "仕訳のインポート"},
    {6, 10, "QmSiwakeJisyoCP", "", "辞書のコピー"},
    {6, 11, "QmSiwakeJisyoEx", "SyoriType=0", "摘要辞書設定"},
    {6, 12, "QmSiwakeJisyoEx", "SyoriType=1", "取引先辞書設定"},
    {6, 13, "QmBookmarkSet", "", "お気に入りメニュー登録"},
    {6, 15, "QmSiwakeSyufuku", "", "仕訳残高修復"},
    {6, 19, "QmChouboSet", "", "帳簿設定"},
    {7, 0, "QmUtiwake01", "", "①預貯金等"},
    {7, 1, "QmUtiwake02", "", "②受取手形"},
    {7, 2, "QmUtiwake03", "", "③売掛金（未収入金）"},
    {7, 3, "QmUtiwake04", "", "④仮払金（前渡金）・貸付金"},
    {7, 4, "QmUtiwake05", "", "⑤棚卸資産"},
    {7, 5, "QmUtiwake06", "", "⑥有価証券"},
    {7, 6, "QmUtiwake07", "", "⑦固定資産"},
    {7, 7, "QmUtiwake08", "", "⑧支払手形"},
    {7, 8, "QmUtiwake09", "", "⑨買掛金（未払金・未払費用）"},
    {7, 9, "QmUtiwake10", "", "⑩仮受金（前受金・預り金）"},
    {7, 10, "QmUtiwake11", "", "⑪借入金及び支払利子"},
    {7, 11, "QmUtiwake12", "", "⑫土地の売上高等"},
    {7, 12, "QmUtiwake13", "", "⑬売上高等事業所別"},
    {7, 13, "QmUtiwake14", "", "⑭役員報酬手当・人件費"},
    {7, 14, "QmUtiwake15", "", "⑮地代家賃・工業所有権"},
    {7, 15, "QmUtiwake16", "", "⑯雑益・雑損失等"},
    {7, 16, "QmUtiwake17", "", "その他の内訳書"},
    {7, 19, "QmUtiwakeAll", "", "連続印刷"},
    {8, 0, "QmDataTusin", "SyoriType=1", "データ送信"},
    {8, 1, "QmDataTusin", "SyoriType=2", "データ受信"},
    {8, 2, "QmTusinSettei", "SyoriType=1", "通信設定"},
    {8, 5, "QmRyvHozn", "SyoriType=1", "ＲｙＶ保存"},
    {8, 6, "QmRyvHozn", "SyoriType=2", "ＲｙＶ復元"},
    {8, 10, "QmDataTusin", "SyoriType=3", "現金出納帳送信"},
    {8, 11, "QmDataTusin", "SyoriType=4", "現金出納帳受信"},
    {8, 12, "QmTusinSettei", "SyoriType=2", "現金出納帳通信設定"},
    {8, 13, "QmDataTusin", "SyoriType=8", "現金出納帳中継ｻｰﾊﾞｰ確認"},
    {8, 14, "QmDataTusin", "SyoriType=5", "現金出納帳マスター送信"},
    {9, 0, "QmKansa", "", "監査処理"},
    {9, 1, "QmOASettei", "", "カスタマイズ"},
    {9, 2, "QmAoInfo", "", "事務所情報の登録"},
    {9, 3, "QmMirovaMenuCtl", "", "経営ミロベインのメニュー制御"},
    {9, 4, "QmVexalMenu", "", "プロオプション"},
    {10, 0, "QmMirovane1", "", "比較経営分析"},
    {10, 1, "QmMirovane_HendouSoneki", "", "予実対比変動損益計算書"},
    {10, 10, "QmHikakuSuiihyo", "", "比較推移表"},
};

// Used places (page, position, module id, parameters, caption); the others are empty.
const PlaceRow kHighPlaces[] = {
    {1, 0, "QmSiwake", "SyoriType=1", "仕訳入力"},
    {1, 1, "QmSiwake", "SyoriType=0", "仕訳帳"},
    {1, 2, "QmMonitor", "", "仕訳モニター"},
    {1, 3, "QmMotocho", "SyoriType=0", "総勘定元帳"},
    {1, 4, "QmSisanhyo", "", "合計残高試算表"},
    {1, 5, "QmNippou", "", "窓口日報入力"},
    {1, 10, "QmDataGassan", "", "データ合算"},
    {2, 0, "QmMBKessansyo", "", "決算報告書"},
    {2, 1, "QmMBKessansyoSisetsu", "", "施設別決算報告書"},
    {2, 2, "QmMBHokukuJigyo", "", "事業報告書（様式1）"},
    {2, 3, "QmMBHokukuZaisan", "", "財産目録（様式2,3,4）"},
    {2, 4, "QmMBHokukuKansa", "", "監事監査報告書（様式5）"},
    {2, 5, "QmCashFlow", "", "ｷｬｯｼｭﾌﾛｰ計算書"},
    {2, 6, "QmIkkatuPrint", "", "一括印刷"},
    {2, 7, "QmGaikyosyo", "", "法人事業概況書（資料）"},
    {2, 8, "QmGenkaSyokyaku", "", "減価償却"},
    {2, 9, "QmTouzaChoseihyo", "SyoriType=0", "当座残高調整表"},
    {2, 10, "QmNendoKousin", "", "翌年度更新"},
    {2, 11, "QmKurikosiChosei", "", "繰越残高調整"},
    {2, 14, "QmIkkatuZeinuki", "", "期末一括税抜処理"},
    {2, 15, "QmDensiChoubo", "", "電子帳簿作成"},
    {3, 0, "QmTaxKazeiSet", "", "課税方式設定"},
    {3, 1, "QmTaxSinkokusyo", "", "消費税申告書"},
    {3, 2, "QmTaxUtiwakesyo", "", "消費税内訳書"},
    {3, 3, "QmTaxSyukeihyo", "", "消費税集計表"},
    {3, 4, "QmTaxSisanhyo", "", "消費税試算表"},
    {3, 5, "QmTaxSinkokusyoSyusei", "", "消費税申告書修正"},
    {4, 0, "QmSimulation", "", "損益分析ｼﾐｭﾚｰｼｮﾝ"},
    {4, 1, "QmGetujiHikakuGraph", "", "月次比較損益構成グラフ"},
    {4, 2, "QmSankiHikakuGraph", "", "３期比較損益構成グラフ"},
    {4, 3, "QmSankiKamokuGraph", "", "３期比較科目別推移グラフ"},
    {4, 4, "QmKeieiBunseki2", "", "３期比較経営分析表"},
    {4, 5, "QmSogoHikakuPL", "", "総合比較損益計算書"},
    {4, 6, "QmYojitutaihi", "", "予実対比損益計算書"},
    {4, 7, "QmYosoku2", "", "予測損益計算書"},
    {4, 8, "QmGetujiHikaku", "", "月次比較財務諸表"},
    {4, 9, "QmSankiHikaku", "", "３期比較財務諸表"},
    {4, 10, "QmBumonHikakuBL", "", "部門比較財務諸表"},
    {4, 11, "QmSikinguri", "", "資金繰実績表"},
    {4, 12, "QmSitenHikakuBL", "", "施設比較財務諸表"},
    {4, 17, "QmKanendoZan", "", "過年度残高登録"},
    {4, 18, "QmYosan2", "", "予算登録"},
    {4, 19, "QmZenkamoku2", "", "全科目データ出力"},
    {5, 0, "QmKihon2", "", "基本設定"},
    {5, 1, "QmBumon2", "", "部門設定"},
    {5, 2, "QmMBKamoku2", "", "科目設定"},
    {5, 3, "QmKaisizan2", "", "開始残高登録"},
    {5, 4, "QmBumKaisizan2", "", "部門開始残高登録"},
    {5, 5, "QmSitenGroup", "", "施設グループ設定"},
    {5, 15, "QmCodeHenkou", "", "コード変更"},
    {6, 0, "QmCodeTaikei", "", "コード体系登録"},
    {6, 1, "QmOperator", "", "オペレータ登録"},
    {6, 5, "QmSiwakeText", "SyoriType=2", "仕訳の全削除"},
    {6, 6, "QmSiwakeText", "SyoriType=1", "仕訳のエクスポート"},
    {6, 7, "QmSiwakeText", "SyoriType=0", "仕訳のインポート"},
    {6, 10, "QmSiwakeJisyoCP", "", "辞書のコピー"},
    {6, 11, "QmSiwakeJisyoEx", "SyoriType=0", "摘要辞書設定"},
    {6, 12, "QmSiwakeJisyoEx", "SyoriType=1", "取引先辞書設定"},
    {6, 13, "QmBookmarkSet", "", "お気に入りメニュー登録"},
    {6, 15, "QmSiwakeSyufuku", "", "仕訳残高修復"},
    {6, 19, "QmChouboSet", "", "帳簿設定"},
    {7, 0, "QmUtiwake01", "", "①預貯金等"},
    {7, 1, "QmUtiwake02", "", "②受取手形"},
    {7, 2, "QmUtiwake03", "", "③売掛金（未収入金）"},
    {7, 3, "QmUtiwake04", "", "④仮払金（前渡金）・貸付金"},
    {7, 4, "QmUtiwake05", "", "⑤棚卸資産"},
    {7, 5, "QmUtiwake06", "", "⑥有価証券"},
    {7, 6, "QmUtiwake07", "", "⑦固定資産"},
    {7, 7, "QmUtiwake08", "", "⑧支払手形"},
    {7, 8, "QmUtiwake09", "", "⑨買掛金（未払金・未払費用）"},
    {7, 9, "QmUtiwake10", "", "⑩仮受金（前受金・預り金）"},
    {7, 10, "QmUtiwake11", "", "⑪借入金及び支払利子"},
    {7, 11, "QmUtiwake12", "", "⑫土地の売上高等"},
    {7, 12, "QmUtiwake13", "", "⑬売上高等事業所別"},
    {7, 13, "QmUtiwake14", "", "⑭役員報酬手当・人件費"},
    {7, 14, "QmUtiwake15", "", "⑮地代家賃・工業所有権"},
    {7, 15, "QmUtiwake16", "", "⑯雑益・雑損失等"},
    {7, 16, "QmUtiwake17", "", "その他の内訳書"},
    {7, 19, "QmUtiwakeAll", "", "連続印刷"},
    {8, 0, "QmDataTusin", "SyoriType=1", "データ送信"},
    {8, 1, "QmDataTusin", "SyoriType=2", "データ受信"},
    {8, 2, "QmTusinSettei", "SyoriType=1", "通信設定"},
    {8, 5, "QmRyvHozn", "SyoriType=1", "ＲｙＶ保存"},
    {8, 6, "QmRyvHozn", "SyoriType=2", "ＲｙＶ復元"},
    {8, 10, "QmDataTusin", "SyoriType=3", "現金出納帳送信"},
    {8, 11, "QmDataTusin", "SyoriType=4", "現金出納帳受信"},
    {8, 12, "QmTusinSettei", "SyoriType=2", "現金出納帳通信設定"},
    {8, 13, "QmDataTusin", "SyoriType=8", "現金出納帳中継ｻｰﾊﾞｰ確認"},
    {8, 14, "QmDataTusin", "SyoriType=5", "現金出納帳マスター送信"},
    {9, 0, "QmKansa", "", "監査処理"},
    {9, 1, "QmOASettei", "", "カスタマイズ"},
    {9, 2, "QmAoInfo", "", "事務所情報の登録"},
    {9, 3, "QmMirovaMenuCtl", "", "経営ミロベインのメニュー制御"},
    {9, 4, "QmVexalMenu", "", "プロオプション"},
    {10, 10, "QmHikakuSuiihyo", "", "比較推移表"},
    {11, 0, "QmFuzokuKikan", "", "処理決算期設定"},
    {11, 1, "QmFuzokuM01", "", "純資産明細表"},
    {11, 2, "QmFuzokuM02", "", "固定資産明細表"},
    {11, 3, "QmFuzokuM03", "", "貸付金明細表"},
    {11, 4, "QmFuzokuM04", "", "借入金明細表"},
    {11, 5, "QmFuzokuM05", "", "引当金明細表"},
    {11, 6, "QmFuzokuM06", "", "補助金明細表"},
    {11, 7, "QmFuzokuM07", "", "担保権の明細表"},
    {11, 8, "QmFuzokuM08", "", "給与費明細表"},
    {11, 9, "QmFuzokuM09", "", "本部費明細表"},
    {11, 10, "QmFuzokuR01", "", "有形固定資産明細表"},
    {11, 11, "QmFuzokuR02", "", "無形固定資産明細表"},
    {11, 12, "QmFuzokuR03", "", "任意積立金明細表"},
    {11, 13, "QmFuzokuR04", "", "減価償却明細表"},
    {11, 14, "QmFuzokuR05", "", "引当金明細表"},
    {11, 19, "QmFuzokuIkkatu", "", "一括印刷"},
    {12, 0, "QmGenkaHaifuSettei", "", "配賦率設定"},
    {12, 1, "QmGenkaKeisan01", "", "配賦基準表"},
    {12, 2, "QmGenkaKeisan02", "", "共通費配賦率一覧表"},
    {12, 3, "QmGenkaKeisan03", "", "部門配賦一覧表"},
    {12, 4, "QmGenkaKeisan04", "", "部門原価配賦計算総括表"},
    {12, 5, "QmGenkaKeisan05", "", "材料費配賦明細表"},
    {12, 6, "QmGenkaKeisan06", "", "給与費配賦明細表"},
    {12, 7, "QmGenkaKeisan07", "", "委託費配賦明細表"},
    {12, 8, "QmGenkaKeisan08", "", "部門別減価償却費一覧表"},
    {12, 9, "QmGenkaKeisan09", "", "部門別資産使用割合確認表"},
    {12, 10, "QmGenkaKeisan10", "", "移動推移損益計算書"},
    {12, 11, "QmGenkaKeisan11", "", "診療科別原価計算表"},
};

// Works in two passes: first every place is created empty, in page and position order, then the
// table rows are written over their places. The table size is deduced from the array, so rows can
// be added without keeping a count.
template <size_t N>
std::vector<TMenuListRec> layout(const PlaceRow (&places)[N], int pages)
{
    std::vector<TMenuListRec> list;
    // Reserves 200 entries for 10 pages and 240 for 12, so the list does not grow in steps while
    // it is filled.
    list.reserve(static_cast<size_t>(pages) * 20);
    // This order, page by page with 20 places each, is what the index calculation of the second
    // pass relies on; gaps must be filled too, or later places would shift.
    for (int page = 1; page <= pages; ++page) {
        for (int position = 0; position < 20; ++position) {
            // A fresh record already describes an empty place: no module id and menu number -1.
            // Only its page and position are added.
            TMenuListRec rec;
            rec.Group = page;
            rec.Position = position;
            list.push_back(rec);
        }
    }
    int menuNo = 0;
    for (const PlaceRow& p : places) {
        // Page 3, position 5 gives (3 - 1) * 20 + 5 = 45. If two rows named the same place, the
        // later one would silently replace the earlier.
        TMenuListRec& rec = list[static_cast<size_t>((p.page - 1) * 20 + p.position)];
        // The literals hold UTF-8, which matters for the Japanese captions.
        rec.ModuleId = QString::fromUtf8(p.moduleId);
        rec.Params = QString::fromUtf8(p.params);
        rec.Caption = QString::fromUtf8(p.caption);
        // Numbers only the used places, from 1 in table order, not by position. In both tables the
        // seventh row is page 1, position 10: it gets number 7 although its index is 10, and the
        // first row of page 2 gets 8. Moving a row within the table therefore changes its number
        // and those of its neighbours.
        rec.MenuNo = ++menuNo;
    }
    return list;
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// language guarantees that the list is initialised once even when two threads call at the same
// time.
const std::vector<TMenuListRec>& OldMenuListLow()
{
    // The page count must cover the highest page of the table, here 10.
    static const std::vector<TMenuListRec> list = layout(kLowPlaces, 10);
    return list;
}

// Built and kept like the low list, but with pages 11 and 12 as well.
const std::vector<TMenuListRec>& OldMenuListHigh()
{
    static const std::vector<TMenuListRec> list = layout(kHighPlaces, 12);
    return list;
}

// Gives an empty result for a place that is unused or lies outside the layout, so the caller has
// to test the module id; ConvertJobControl skips such rows.
TOldMenuProc FindOldMenuProc(int level, int page, int position)
{
    TOldMenuProc proc;
    // Level 1000 still takes the low list and 1001 the high one. For page 5, position 2 the first
    // gives QmKamoku2 and the second QmMBKamoku2.
    const std::vector<TMenuListRec>& list = level > 1000 ? OldMenuListHigh() : OldMenuListLow();
    // Searches by the stored page and position instead of calculating an index, so numbers read
    // from a database, such as page 0 or position 20, just find nothing.
    for (const TMenuListRec& rec : list) {
        if (rec.Group != page || rec.Position != position)
            continue;
        // The list holds empty places too, so a match may still leave this empty.
        proc.ModuleId = rec.ModuleId;
        // Takes only the SyoriType line of the parameters. Page 6, position 12 gives
        // QmSiwakeJisyoEx with SyoriType=1; without the option it could not be told from position
        // 11.
        proc.Option = fnGetNameLine(rec.Params, QStringLiteral("SyoriType"));
        // Each place occurs once in the list, so the first match is the answer.
        break;
    }
    // Runs after the search so that it can replace its result. Positions 15, 17, 18 and 19 of page
    // 1 are empty in the low list, so no standard module is lost; the other places of the page
    // keep what was found. Levels above 1000 are left alone in this edition too.
    if (level <= 1000 && IsFederationEdition() && page == 1) {
        switch (position) {
        // Each case sets the whole result anew and leaves the second module id empty, since it is
        // filled in after the switch.
        case 15: proc = {QStringLiteral("QmOrvalisSiwake"), QStringLiteral("SyoriType=1"), {}}; break;
        case 17: proc = {QStringLiteral("QmKobetuIchiranhyo"), {}, {}}; break;
        case 18: proc = {QStringLiteral("QmKobetuMeisaihyo"), {}, {}}; break;
        case 19: proc = {QStringLiteral("QmKobetuMotocho"), {}, {}}; break;
        default: break;
        }
    }
    // Has to follow the federation cases, which would otherwise clear the copy. For a place
    // without a module both ids stay empty.
    proc.ModuleId2 = proc.ModuleId;
    return proc;
}
