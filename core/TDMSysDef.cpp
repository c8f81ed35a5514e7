// Operator settings: the SYSDEF row, the SYSTEMINI values and the operator's typed settings.
#include "core/TDM.h"

#include <optional>

#include <QFontDatabase>
#include <QGuiApplication>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Moves the operator's settings between the database and the shared SystemDef() object.
// fnGetSysDef reads the SYSDEF row, creating it at the first log-on, spreads its packed bits into
// single flags, and then adds the SYSTEMINI rows and the typed settings read by key. fnPutSysDef
// goes the other way: it packs the flags, updates the row, writes the typed settings and commits.
// Both walk the same tables of names and member pointers, which keeps reading and writing in step.
// SystemDef().OPNO must be set before either runs, since it selects the row.
const QString kInteger = QStringLiteral("整数");
const QString kText = QStringLiteral("文字");

// SYSDEF columns in the order of the update statement; each lands in the field of its name.
struct SysDefColumn
{
    const char* name;
    // One of the two pointers is set in each table row. The loops test intField and otherwise use
    // textField, so a row with both null would go through a null member pointer.
    int32_t TSystemDef::*intField;
    QString TSystemDef::*textField;
};

// One entry here serves both the read and the update. The name is looked up in the result and also
// put into the UPDATE text as column and parameter, so it must exist in SYSDEF. Reserve2 and
// Reserve4 travel as whole numbers, which is why the flags are unpacked after reading and packed
// before writing.
const SysDefColumn kSysDefColumns[] = {
    {"DataDir", nullptr, &TSystemDef::DataDir},
    {"PrinterName", nullptr, &TSystemDef::PrinterName},
    {"MFTop", &TSystemDef::MFTop, nullptr},
    {"MFLeft", &TSystemDef::MFLeft, nullptr},
    {"MFWidth", &TSystemDef::MFWidth, nullptr},
    {"MFHeight", &TSystemDef::MFHeight, nullptr},
    {"LastMenu", &TSystemDef::LastMenu, nullptr},
    {"FontName", nullptr, &TSystemDef::FontName},
    {"FontSize", &TSystemDef::FontSize, nullptr},
    {"FontStyle", &TSystemDef::FontStyle, nullptr},
    {"FontCharset", &TSystemDef::FontCharSet, nullptr},
    {"FontHeight", &TSystemDef::FontHeight, nullptr},
    {"GridResize", &TSystemDef::GridResize, nullptr},
    {"ShowHint", &TSystemDef::ShowHint, nullptr},
    {"GridMaxRow", &TSystemDef::GridMaxRow, nullptr},
    {"GridRsiz", &TSystemDef::GridRsiz, nullptr},
    {"ClientColor", &TSystemDef::ClientColor, nullptr},
    {"ClientColor1", &TSystemDef::ClientColor1, nullptr},
    {"ClientColor2", &TSystemDef::ClientColor2, nullptr},
    {"ClientColor3", &TSystemDef::ClientColor3, nullptr},
    {"ForeColor", &TSystemDef::ForeColor, nullptr},
    {"BorderColor", &TSystemDef::BorderColor, nullptr},
    {"ActiveColor", &TSystemDef::ActiveColor, nullptr},
    {"ThruBorderColor", &TSystemDef::ThruBorderColor, nullptr},
    {"ColHeaderColor", &TSystemDef::ColHeaderColor, nullptr},
    {"FixedTopColor", &TSystemDef::FixedTopColor, nullptr},
    {"RowHeaderColor", &TSystemDef::RowHeaderColor, nullptr},
    {"FixedLeftColor", &TSystemDef::FixedLeftColor, nullptr},
    {"TotalColor", &TSystemDef::TotalColor, nullptr},
    {"NetColor1", &TSystemDef::NetColor1, nullptr},
    {"NetColor2", &TSystemDef::NetColor2, nullptr},
    {"PLineColor1", &TSystemDef::PLineColor1, nullptr},
    {"PLineColor2", &TSystemDef::PLineColor2, nullptr},
    {"PreviewZOOM", &TSystemDef::PreviewZOOM, nullptr},
    {"PanelColor", &TSystemDef::PanelColor, nullptr},
    {"PanelBackColor", &TSystemDef::PanelBackColor, nullptr},
    {"MenuPrintSw", &TSystemDef::MenuPrintSw, nullptr},
    {"HojWait", &TSystemDef::HojWait, nullptr},
    {"DicSwitch", &TSystemDef::DicSwitch, nullptr},
    {"DicTekAuto", &TSystemDef::DicTekAuto, nullptr},
    {"DicTorAuto", &TSystemDef::DicTorAuto, nullptr},
    {"DicUsednt", &TSystemDef::DicUsednt, nullptr},
    {"DicType", &TSystemDef::DicType, nullptr},
    {"DicNum1", &TSystemDef::DicNum1, nullptr},
    {"DicNum2", &TSystemDef::DicNum2, nullptr},
    {"DicSortType", &TSystemDef::DicSortType, nullptr},
    {"ColHeaderGradColor1", &TSystemDef::ColHeaderGradColor1, nullptr},
    {"ColHeaderGradColor2", &TSystemDef::ColHeaderGradColor2, nullptr},
    {"ShowDataSentaku", &TSystemDef::ShowDataSentaku, nullptr},
    {"ZenkaiDrive", nullptr, &TSystemDef::ZenkaiDrive},
    {"UserPrint", &TSystemDef::UserPrint, nullptr},
    {"SwkTotal", &TSystemDef::SwkTotal, nullptr},
    {"SwkLine", &TSystemDef::SwkLine, nullptr},
    {"KingakuPlus", &TSystemDef::KingakuPlus, nullptr},
    {"ZeroPrint", &TSystemDef::ZeroPrint, nullptr},
    {"SankakuPlus", &TSystemDef::SankakuPlus, nullptr},
    {"TEK_AUTOUP", &TSystemDef::TEK_AUTOUP, nullptr},
    {"TOR_AUTOUP", &TSystemDef::TOR_AUTOUP, nullptr},
    {"Reserve1", &TSystemDef::Reserve1, nullptr},
    {"Reserve2", &TSystemDef::Reserve2, nullptr},
    {"Reserve3", &TSystemDef::Reserve3, nullptr},
    {"Reserve4", &TSystemDef::Reserve4, nullptr},
    {"Reserve5", &TSystemDef::Reserve5, nullptr},
    {"SSTR", nullptr, &TSystemDef::SSTR},
};

// Bits of Reserve2 and Reserve4 that carry this program's flags (bit n = 1 << (n - 1)).
const int32_t kReserve2Owned = 0x3;
// 0x7FF covers bits 1 to 11. A flag added in bit 12 needs a mask of 0xFFF; otherwise packFlags
// would only OR it onto the stored value and could never clear it.
const int32_t kReserve4Owned = 0x7FF;

// Bits are counted from 1, so bit(0x200, 10) shifts by 9 and gives true.
bool bit(int32_t value, int n)
{
    return (value >> (n - 1)) & 1;
}

void unpackFlags(TSystemDef& sd)
{
    sd.Reserve2Bit1 = bit(sd.Reserve2, 1);
    sd.Reserve2Bit2 = bit(sd.Reserve2, 2);
    sd.KyoyuDataAuto = bit(sd.Reserve4, 1);
    sd.DataListUpdate = bit(sd.Reserve4, 2);
    sd.Reserve4Bit3 = bit(sd.Reserve4, 3);
    sd.Reserve4Bit4 = bit(sd.Reserve4, 4);
    // Bits 5 and 6 together hold one setting with the values 0, 1 and 2. Bit 5 wins when both are
    // set, so a stored 0x30 reads as 1 and is packed back as 0x10.
    sd.Reserve4Bit56 = bit(sd.Reserve4, 5) ? 1 : bit(sd.Reserve4, 6) ? 2 : 0;
    // Only a starting value: fnGetSysDef later replaces it with the typed setting of the same
    // name.
    sd.元帳最終行残高出力区 = bit(sd.Reserve4, 7);
    sd.Reserve4Bit8 = bit(sd.Reserve4, 8);
    sd.Reserve4Bit9 = bit(sd.Reserve4, 9);
    sd.WarekiDisplay = bit(sd.Reserve4, 10);
    sd.Reserve4Bit11 = bit(sd.Reserve4, 11);
}

// The flags packed back; bits this program does not own keep their stored value.
void packFlags(TSystemDef& sd)
{
    // Only the value 1 sets a bit; a flag holding 2, for example, is stored as clear. set(1, 10)
    // gives 1 << 9, which is 512.
    auto set = [](int32_t flag, int n) { return flag == 1 ? int32_t(1) << (n - 1) : 0; };
    // The owned bits are cleared before the flags are put in, so a flag that was switched off
    // really disappears. A stored 0xF with both flags at 0 becomes 0xC.
    sd.Reserve2 = (sd.Reserve2 & ~kReserve2Owned) | set(sd.Reserve2Bit1, 1) | set(sd.Reserve2Bit2, 2);
    sd.Reserve4 = (sd.Reserve4 & ~kReserve4Owned) | set(sd.KyoyuDataAuto, 1) | set(sd.DataListUpdate, 2)
                  | set(sd.Reserve4Bit3, 3) | set(sd.Reserve4Bit4, 4) | (sd.Reserve4Bit56 == 1 ? 1 << 4 : 0)
                  | (sd.Reserve4Bit56 == 2 ? 1 << 5 : 0) | set(sd.元帳最終行残高出力区, 7) | set(sd.Reserve4Bit8, 8)
                  | set(sd.Reserve4Bit9, 9) | set(sd.WarekiDisplay, 10) | set(sd.Reserve4Bit11, 11);
}

// The print-title keys with their cells and read defaults, in reading order.
struct PrintTitleKey
{
    const char* key;
    TSystemDef::PrintTitleRow row;
    TSystemDef::PrintTitleColumn column;
    // Used for reading only; fnPutSysDef writes whatever the cell holds by then.
    const char* defaultText;
};

// Cells without an entry, such as ptExpenses under ptAllAccounts, have no stored title and stay
// empty after fnGetSysDef has cleared the grid.
const PrintTitleKey kPrintTitleKeys[] = {
    {"全科目ＢＳタイトル", TSystemDef::ptBS, TSystemDef::ptAllAccounts, "資産・負債・純資産"},
    {"全科目資産タイトル", TSystemDef::ptAssets, TSystemDef::ptAllAccounts, "資産の部"},
    {"全科目負債タイトル", TSystemDef::ptLiabilities, TSystemDef::ptAllAccounts, "負債・純資産の部"},
    {"全科目ＰＬタイトル", TSystemDef::ptPL, TSystemDef::ptAllAccounts, "損益"},
    {"定形A4資産タイトル", TSystemDef::ptAssets, TSystemDef::ptFixedA4, "資産の部"},
    {"定形A4負債タイトル", TSystemDef::ptLiabilities, TSystemDef::ptFixedA4, "負債・純資産の部"},
    {"定形A4ＰＬタイトル", TSystemDef::ptPL, TSystemDef::ptFixedA4, "損益"},
    {"定形A4販売費タイトル", TSystemDef::ptExpenses, TSystemDef::ptFixedA4, "販売費・一般管理費"},
    {"定形A3ＢＳタイトル", TSystemDef::ptBS, TSystemDef::ptFixedA3, "資産・負債・純資産"},
    {"定形A3ＰＬタイトル", TSystemDef::ptPL, TSystemDef::ptFixedA3, "損益"},
};

struct IntKey
{
    const char* key;
    // The pointer type admits int32_t members only; a setting kept in a field of another type
    // cannot be listed and needs its own read and write line.
    int32_t TSystemDef::*field;
};

// Read for every edition after the verification setting, default "0" unless listed.
const IntKey kLaterKeys[] = {
    {"サーバのデータの場所", &TSystemDef::サーバのデータの場所},
    {"摘要項目の編集モード", &TSystemDef::摘要項目の編集モード},
    {"摘要項目の入力区分", &TSystemDef::摘要項目の入力区分},
    {"取引先項目の入力区分", &TSystemDef::取引先項目の入力区分},
    {"裏面の罫線印刷区分", &TSystemDef::裏面の罫線印刷区分},
    {"消費税コード印刷区分", &TSystemDef::消費税コード印刷区分},
    {"決算書手形相殺区分", &TSystemDef::決算書手形相殺区分},
    {"決算書販売費組入区分", &TSystemDef::決算書販売費組入区分},
    {"試算表行数調整区分", &TSystemDef::試算表行数調整区分},
    {"連想辞書コード入力区", &TSystemDef::連想辞書コード入力区},
    {"連想辞書リスト並び順", &TSystemDef::連想辞書リスト並び順},
};

// The index is shared with kDictionaryDefaults, kFirstDictionary and kFirstDictionaryFederation,
// and the loops in fnGetSysDef count to a fixed 8. A switch added or moved here has to be changed
// in those three arrays and loops as well.
const IntKey kDictionaryKeys[] = {
    {"摘要＿辞書開く区分", &TSystemDef::摘要＿辞書開く区分},
    {"摘要＿連想開く区分", &TSystemDef::摘要＿連想開く区分},
    {"摘要＿自動開く区分", &TSystemDef::摘要＿自動開く区分},
    {"摘要＿入力なし区分", &TSystemDef::摘要＿入力なし区分},
    {"取引先＿辞書開く区分", &TSystemDef::取引先＿辞書開く区分},
    {"取引先＿連想開く区分", &TSystemDef::取引先＿連想開く区分},
    {"取引先＿自動開く区分", &TSystemDef::取引先＿自動開く区分},
    {"取引先＿入力なし区分", &TSystemDef::取引先＿入力なし区分},
};
// Read defaults of the dictionary switches, in the order above.
const char* const kDictionaryDefaults[] = {"1", "0", "0", "0", "1", "0", "0", "0"};

// The setting names are Japanese UTF-8 literals, so they need this decoding; QLatin1String, which
// serves for the ASCII column names, would garble them.
QString key(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The stored first-log-on values of the dictionary switches (standard edition, then federation).
const int kFirstDictionary[] = {1, 0, 1, 0, 1, 0, 1, 0};
// These are written at the first log-on and differ from the read defaults: 摘要＿自動開く区分 is stored as
// 1, while its read default is "0".
const int kFirstDictionaryFederation[] = {0, 1, 1, 0, 1, 0, 0, 0};

// Changes SCREENFONT only when the stored family is installed; otherwise the font stays as it was,
// size and style included.
void applyScreenFont(TSystemDef& sd)
{
    // Without a GUI there is no list of installed fonts, so nothing counts as installed.
    if (!qGuiApp || sd.FontName.isEmpty() || !QFontDatabase::families().contains(sd.FontName))
        return;
    QFont font = sd.SCREENFONT;
    font.setFamily(sd.FontName);
    // A size of zero or less means none was chosen and keeps the current one.
    if (sd.FontSize > 0)
        font.setPointSize(sd.FontSize);
    // 1 is bold, 2 italic, 3 both and 0 neither. Any other number leaves the style of the current
    // font.
    switch (sd.FontStyle) {
    case 0: font.setBold(false); font.setItalic(false); break;
    case 1: font.setBold(true); font.setItalic(false); break;
    case 2: font.setBold(false); font.setItalic(true); break;
    case 3: font.setBold(true); font.setItalic(true); break;
    default: break;
    }
    sd.SCREENFONT = font;
}

} // namespace

// Fills SystemDef() step by step, so after a false result the object may be partly loaded, and the
// message shown announces the end of the application. GROUPID must be set as well as OPNO: the
// verification setting is read under GROUPID * 10000 + 9999, which is 39999 for group 3, and
// fnPutSysDef does not write it back.
bool TDM::fnGetSysDef()
{
    TSystemDef& sd = SystemDef();
    const bool federation = IsFederationEdition();
    try {
        FbTransactionGuard tr(IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE"));
        q.Bind({{"OPCODE", sd.OPNO}});
        q.Open();
        if (q.Eof()) { // first log-on of the operator
            q.Close();
            // Columns not named here take the defaults of the table itself; the row is opened
            // again below to pick them up.
            FbQuery put(tr, QStringLiteral(
                "INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,ColHeaderGradColor2,"
                "ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,NetColor1,NetColor2,PLineColor1,"
                "PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto) VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,"
                ":ColHeaderGradColor2,:ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:NetColor1,"
                ":NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)"));
            const std::pair<const char*, qint64> values[] = {
                {"OPCODE", sd.OPNO},
                {"ColHeaderColor", DefColHeaderColor},
                {"ColHeaderGradColor1", DefColHeaderGradColor1},
                {"ColHeaderGradColor2", DefColHeaderGradColor2},
                {"ClientColor", DefClientColor},
                {"ClientColor1", DefClientColor1},
                {"ClientColor2", DefClientColor2},
                {"TotalColor", DefTotalColor},
                {"ActiveColor", DefActiveColor},
                {"NetColor1", RgbColor(215, 255, 215)},
                {"NetColor2", RgbColor(215, 255, 215)},
                {"PLineColor1", RgbColor(0, 121, 0)},
                {"PLineColor2", RgbColor(0, 121, 0)},
                {"DICSWITCH", federation ? 2 : 0},
                {"DicTekAuto", federation ? 2 : 1},
                {"DicTorAuto", federation ? 0 : 1},
            };
            for (const auto& [name, value] : values)
                put.ParamByName(QLatin1String(name)).SetInteger(value);
            put.ExecQuery();
            // Runs the same SELECT again with the operator still bound. The new row is visible
            // although uncommitted, because both queries share the transaction, and the common
            // path below can read it like an old one.
            q.Open();
            // The standard values go in for both editions; the federation loop further down writes
            // the same eight keys again, so its values must come second.
            for (int i = 0; i < 8; ++i)
                PutSysReg(key(kDictionaryKeys[i].key), kInteger, kFirstDictionary[i]);
            if (federation) {
                const std::pair<const char*, int> more[] = {
                    {"次項目移動区分", 1}, {"科目コード桁数", 0}, {"補助コード桁数", 0}, {"部門コード桁数", 1},
                    {"仕訳日付フォーカス", 1}, {"元帳最終行残高出力区", 1}, {"試算表集計出力区分", 1},
                    {"元帳１行出力区分", 0}, {"元帳付箋マーク出力区", 0}, {"連想辞書抽出条件区分", 1}};
                for (const auto& [name, value] : more)
                    PutSysReg(key(name), kInteger, value);
                for (int i = 0; i < 8; ++i)
                    PutSysReg(key(kDictionaryKeys[i].key), kInteger, kFirstDictionaryFederation[i]);
            }
        }
        // Needs the query to be open on a row, which the first log-on branch has ensured by this
        // point.
        for (const SysDefColumn& c : kSysDefColumns) {
            const FbField& f = q.FieldByName(QLatin1String(c.name));
            if (c.intField)
                sd.*c.intField = f.AsInteger();
            else
                sd.*c.textField = f.AsString();
        }
        // Zero counts as not set, so black cannot be chosen for either gradient colour: the first
        // becomes white and the second a light grey. The replacement is what the next fnPutSysDef
        // stores.
        if (sd.ColHeaderGradColor1 == 0)
            sd.ColHeaderGradColor1 = RgbColor(255, 255, 255);
        if (sd.ColHeaderGradColor2 == 0)
            sd.ColHeaderGradColor2 = RgbColor(187, 187, 187);
        q.Close();
        // Has to follow the column loop, which loads the Reserve2 and Reserve4 values it takes
        // apart.
        unpackFlags(sd);

        // Cleared first so that a missing row 10 does not leave values from an earlier load.
        sd.SysIniName.clear();
        sd.SysIniJyusho.clear();
        sd.SysIniTel.clear();
        sd.SysIniReserve1 = sd.SysIniReserve2 = sd.SysIniReserve3 = 0;
        TSystemIniRec row10;
        row10.REC = 10;
        if (GetSysIni(row10)) {
            GetXstrValue(row10.SSTR, QStringLiteral("NAME"), sd.SysIniName);
            GetXstrValue(row10.SSTR, QStringLiteral("JYUSHO"), sd.SysIniJyusho);
            GetXstrValue(row10.SSTR, QStringLiteral("TEL"), sd.SysIniTel);
            sd.SysIniReserve1 = row10.RESERVE1;
            sd.SysIniReserve2 = row10.RESERVE2;
            sd.SysIniReserve3 = row10.RESERVE3;
        }
        // Stays 0 without row 20. In the federation edition with EditionKind 2 it is forced to 1
        // further down, whatever the row says.
        sd.AdminForAll = 0;
        TSystemIniRec row20;
        row20.REC = 20;
        if (GetSysIni(row20))
            sd.AdminForAll = row20.RESERVE1;

        auto readInt = [&](const char* name, const QString& defaultText) {
            return GetSysReg(key(name), kInteger, defaultText).toInt();
        };
        // These are the values of the standard edition, which skips the federation block.
        // 試算表集計出力区分 and 元帳付箋マーク出力区 are read again later for both editions, with the value held at
        // that point as default.
        sd.次項目移動区分 = 0;
        sd.科目コード桁数 = sd.補助コード桁数 = sd.部門コード桁数 = 0;
        sd.仕訳日付フォーカス = 2;
        sd.試算表集計出力区分 = 0;
        sd.元帳１行出力区分 = sd.元帳付箋マーク出力区 = sd.連想辞書抽出条件区分 = 0;
        if (federation) {
            sd.次項目移動区分 = readInt("次項目移動区分", QStringLiteral("1"));
            sd.科目コード桁数 = static_cast<int8_t>(readInt("科目コード桁数", QStringLiteral("0")));
            sd.補助コード桁数 = static_cast<int8_t>(readInt("補助コード桁数", QStringLiteral("0")));
            sd.部門コード桁数 = static_cast<int8_t>(readInt("部門コード桁数", QStringLiteral("1")));
            if (EditionKind == 2)
                sd.AdminForAll = 1;
            sd.仕訳日付フォーカス = static_cast<int8_t>(readInt("仕訳日付フォーカス", QStringLiteral("1")));
            // Replaces the value unpacked from Reserve4 bit 7, so the common read below starts
            // from 1 in this edition.
            sd.元帳最終行残高出力区 = 1;
            sd.試算表集計出力区分 = 1;
            sd.元帳１行出力区分 = readInt("元帳１行出力区分", QStringLiteral("0"));
            sd.元帳付箋マーク出力区 = readInt("元帳付箋マーク出力区", QStringLiteral("0"));
            sd.連想辞書抽出条件区分 = readInt("連想辞書抽出条件区分", QStringLiteral("1"));
        }
        // The current value serves as default: bit 7 of Reserve4 in the standard edition, 1 in the
        // federation edition. A standard operator with bit 7 set and no typed setting therefore
        // gets 1.
        sd.元帳最終行残高出力区 = readInt("元帳最終行残高出力区", QString::number(sd.元帳最終行残高出力区));
        sd.試算表集計出力区分 = readInt("試算表集計出力区分", QString::number(sd.試算表集計出力区分));
        // The two editions have opposite defaults for the output switches below: on is "1" for the
        // federation and "0" for the standard edition, and off is the reverse.
        const QString on = federation ? QStringLiteral("1") : QStringLiteral("0");
        const QString off = federation ? QStringLiteral("0") : QStringLiteral("1");
        sd.元帳タイトル出力区分 = readInt("元帳タイトル出力区分", on);
        sd.試算表ＢＳ改ページ区 = readInt("試算表ＢＳ改ページ区", off);
        sd.試算表タイトル出力区 = readInt("試算表タイトル出力区", on);
        sd.試算表期間出力区分 = readInt("試算表期間出力区分", on);

        sd.試算表タイトル = GetSysReg(key("試算表タイトル"), kText, QStringLiteral("試　算　表")).toString();
        sd.２期試算表タイトル = GetSysReg(key("２期試算表タイトル"), kText, QStringLiteral("２期比較試算表")).toString();
        for (auto& row : sd.PrintTitles)
            for (QString& cell : row)
                cell.clear();
        for (const PrintTitleKey& t : kPrintTitleKeys)
            sd.PrintTitles[t.row][t.column] = GetSysReg(key(t.key), kText, key(t.defaultText)).toString();

        // One verification setting for the whole operator group.
        sd.データ破損チェック区 = funcGetSysReg(QStringLiteral("データ破損チェック区"), kInteger, QStringLiteral("1"),
                                         sd.GROUPID * 10000 + 9999)
                                .toInt();
        // For the standard edition this is the first read, with default 0; for the federation
        // edition it repeats the read above.
        sd.元帳付箋マーク出力区 = readInt("元帳付箋マーク出力区", QString::number(sd.元帳付箋マーク出力区));
        for (const IntKey& k : kLaterKeys)
            sd.*k.field = readInt(k.key, k.field == &TSystemDef::消費税コード印刷区分 ? QStringLiteral("1")
                                                                                 : QStringLiteral("0"));
        // The standard edition ignores the stored value just read. As the field is also in
        // kLaterKeys, the next fnPutSysDef stores this 1.
        if (!federation)
            sd.消費税コード印刷区分 = 1;
        for (int i = 0; i < 8; ++i)
            sd.*kDictionaryKeys[i].field = readInt(kDictionaryKeys[i].key, QLatin1String(kDictionaryDefaults[i]));

        // Comes after the column loop because it works from the loaded FontName, FontSize and
        // FontStyle.
        applyScreenFont(sd);
        // Also makes the row inserted at a first log-on permanent. If a step before this throws,
        // that row is not committed and the next log-on starts as a first one again.
        tr.Commit();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnGetSysDef"),
                   QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。"));
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。"),
                    ExceptionText(e));
    }
    return false;
}

// A false result means the row update or the final commit failed. A single typed setting that
// could not be written does not change the result.
bool TDM::fnPutSysDef()
{
    TSystemDef& sd = SystemDef();
    const QString message = QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。");
    // The row and every typed setting in one transaction, committed once: a commit each
    // flushed the database some fifty times per write. A typed setting that fails is named
    // by its own box and left out; the others are still written.
    std::optional<FbTransactionGuard> tr;
    try {
        // Must run before the parameters are filled, since it puts the single flags back into the
        // Reserve2 and Reserve4 fields that the loop sends.
        packFlags(sd);
        // Shouhyou is not named: this program holds no value for it, so it keeps what is stored.
        QStringList assignments;
        // Both places take the same name, giving for example "MFTop=:MFTop", so the parameter loop
        // below can find each one by its column name.
        for (const SysDefColumn& c : kSysDefColumns)
            assignments << QStringLiteral("%1=:%1").arg(QLatin1String(c.name));
        // The guard is created here so that a failure to start is caught, but it is declared
        // outside the try because the typed settings and the commit come after it. The early
        // returns drop it uncommitted.
        tr.emplace(IBTransactionDEF);
        FbQuery q(*tr, QStringLiteral("UPDATE SYSDEF SET ") + assignments.join(QLatin1Char(','))
                          + QStringLiteral(" WHERE OPCODE=:OPCODE"));
        for (const SysDefColumn& c : kSysDefColumns) {
            FbParam& p = q.ParamByName(QLatin1String(c.name));
            if (c.intField)
                p.SetInteger(sd.*c.intField);
            else
                p.SetString(sd.*c.textField);
        }
        q.Bind({{"OPCODE", sd.OPNO}});
        // An operator without a SYSDEF row is no error: the UPDATE then matches nothing. The row
        // has to come from an earlier fnGetSysDef.
        q.ExecQuery();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnPutSysDef"), message);
        return false;
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
        return false;
    }

    auto putInt = [&](const char* name, int value) { PutSysReg(key(name), kInteger, value); };
    // The standard edition does not write these because it holds only fixed values for them. The
    // exception is 元帳付箋マーク出力区, which is written for both editions further down.
    if (IsFederationEdition()) {
        putInt("次項目移動区分", sd.次項目移動区分);
        putInt("科目コード桁数", sd.科目コード桁数);
        putInt("補助コード桁数", sd.補助コード桁数);
        putInt("部門コード桁数", sd.部門コード桁数);
        putInt("仕訳日付フォーカス", sd.仕訳日付フォーカス);
        putInt("元帳１行出力区分", sd.元帳１行出力区分);
        putInt("元帳付箋マーク出力区", sd.元帳付箋マーク出力区);
        putInt("連想辞書抽出条件区分", sd.連想辞書抽出条件区分);
    }
    putInt("試算表集計出力区分", sd.試算表集計出力区分);
    putInt("元帳タイトル出力区分", sd.元帳タイトル出力区分);
    putInt("試算表ＢＳ改ページ区", sd.試算表ＢＳ改ページ区);
    putInt("試算表タイトル出力区", sd.試算表タイトル出力区);
    PutSysReg(key("試算表タイトル"), kText, sd.試算表タイトル);
    PutSysReg(key("２期試算表タイトル"), kText, sd.２期試算表タイトル);
    // Uses the same table as the read, so a title edited in its cell returns under the key it came
    // from.
    for (const PrintTitleKey& t : kPrintTitleKeys)
        PutSysReg(key(t.key), kText, sd.PrintTitles[t.row][t.column]);
    // The same value has already gone into bit 7 of Reserve4 through packFlags, but this typed
    // setting is the one that decides at the next load.
    putInt("元帳最終行残高出力区", sd.元帳最終行残高出力区);
    // 試算表行数調整区分 is read but deliberately skipped here, so a change made in memory lasts only until
    // the next fnGetSysDef.
    for (const IntKey& k : kLaterKeys)
        if (k.field != &TSystemDef::試算表行数調整区分)
            putInt(k.key, sd.*k.field);
    putInt("元帳付箋マーク出力区", sd.元帳付箋マーク出力区);
    putInt("試算表期間出力区分", sd.試算表期間出力区分);
    for (const IntKey& k : kDictionaryKeys)
        putInt(k.key, sd.*k.field);
    try {
        // Nothing written above is permanent until this succeeds; if it fails, the row and the
        // typed settings are lost together.
        tr->Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.fnPutSysDef"), message);
        return false;
    }
    return true;
}
