/*
 * Edits the search conditions of a data-set list in a dialog. The constructor builds the controls
 * and loads the operator and product version lists once; Setup then copies Rec into the controls,
 * and btnOKClick copies the controls back into Rec. Setup therefore has to run after the owner has
 * filled Rec and before the dialog is shown. Combo positions are translated to and from the stored
 * values, with position 0 standing for no choice.
 */
#include "selection/TDataListKensakuBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/AppGlobals.h"
#include "core/MessageHook.h"
#include "core/TAppInfoRec.h"
#include "core/TSeihinVersionList.h"
#include "core/TSystemDef.h"
#include "core/TUserList.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxComboBox.h"
#include "ui/controls/TxEdit.h"
#include "selection/DialogButton.h"
#include "ui/controls/TxPlButton.h"

namespace {

const QString noChoice = QStringLiteral("選択なし");

struct DataTypeEntry { int dataType; int codeType; };
// Entries 1-6 follow DataTypeNames; entry 0 is "選択なし".
constexpr DataTypeEntry allEntries[] = {{0, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 1}, {2, 3}, {2, 4}};

// With ZezuroruBlind the medical entries (4 and 5 of the full list) are left out.
bool blind()
{
    return AppInfo().ZezuroruBlind == 1;
}

// Turns a position in the shown list into an index of allEntries. With the two medical entries
// left out, positions 0 to 3 agree and position 4 is the full list's 6, hence the 2 added.
int fullIndexOfEntry(int entry)
{
    return blind() && entry >= 4 ? entry + 2 : entry;
}

} // namespace

TDataListKensakuBox::TDataListKensakuBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("DataListKensakuBox"));
    setWindowTitle(QStringLiteral("検索条件の設定"));
    CheckOtherWindows = SizeSaving = ProcessHistory = CompanyReload = false;

    // Qt's default tab order follows creation, so moving these blocks changes the order in which
    // Tab visits the fields.
    txtCode = new TxEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setMaxLength(8);
    txtCode->SetImeDisabled(true);
    cmbDataKbn = new TxComboBox(this);
    cmbDataKbn->setObjectName(QStringLiteral("cmbDataKbn"));
    txtListName = new TxEdit(this);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setMaxLength(40);
    cmbTanto = new TxComboBox(this);
    cmbTanto->setObjectName(QStringLiteral("cmbTanto"));
    cmbDataVer = new TxComboBox(this);
    cmbDataVer->setObjectName(QStringLiteral("cmbDataVer"));
    cboxYukou = new TxCheckBox(QStringLiteral("この検索条件を毎回有効にする"), this);
    cboxYukou->setObjectName(QStringLiteral("cboxYukou"));
    btnOK = MakeDialogButton(QStringLiteral("OK"), QStringLiteral("btnOK"), 1, this, 90);
    btnCancel = MakeDialogButton(QStringLiteral("キャンセル"), QStringLiteral("btnCancel"), 2, this, 90);
    btnCancel->SetCancel(true);
    HintArea = new QLabel(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setWordWrap(true);
    HintArea->setMinimumHeight(36);
    StatusLabel = HintArea;

    auto* grid = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"コード:", txtCode}, {"データ区分:", cmbDataKbn}, {"データリスト名:", txtListName},
        {"担当者:", cmbTanto}, {"データバージョン:", cmbDataVer}};
    int r = 0;
    for (const auto& [label, control] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        grid->addWidget(control, r++, 1);
    }
    grid->addWidget(cboxYukou, r, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(HintArea);
    resize(420, 300);

    cmbDataKbn->addItem(noChoice);
    // i is the full entry number while DataTypeNames starts at 0; skipping 4 and 5 here has to
    // agree with fullIndexOfEntry and EntryOfTypes.
    for (int i = 1; i < 7; ++i)
        if (!(blind() && (i == 4 || i == 5)))
            cmbDataKbn->addItem(DataTypeNames[i - 1]);

    // The list works in the transaction of m_table, which is declared before m_userList and so is
    // destroyed after it.
    m_userList = std::make_unique<TUserList>();
    m_userList->SetTransaction(&m_table.Transaction(), 0);
    m_userList->GroupId = SystemDef().GROUPID;
    m_userList->TopCaption = noChoice;
    m_userList->Execute();
    cmbTanto->addItems(m_userList->Lines);

    m_versionList = std::make_unique<TSeihinVersionList>();
    m_versionList->TopCaption = noChoice;
    m_versionList->LoadList(true);
    cmbDataVer->addItems(m_versionList->Captions);

    connect(btnOK, &TxPlButton::clicked, this, &TDataListKensakuBox::btnOKClick);
    Ready = true;
}

// Defined here because the unique_ptr members need the complete list classes, which the header
// only declares.
TDataListKensakuBox::~TDataListKensakuBox() = default;

// A position outside the list, such as the -1 of a combo with nothing selected, gives the pair 0,
// 0, which is no choice.
void TDataListKensakuBox::EntryTypes(int entry, int& dataType, int& codeType)
{
    const int full = fullIndexOfEntry(entry);
    const DataTypeEntry e = full >= 0 && full < 7 ? allEntries[full] : allEntries[0];
    dataType = e.dataType;
    codeType = e.codeType;
}

// The way back from EntryTypes: data type 2 with code type 3 gives entry 5, and 2 with 2 gives 3.
// The code type counts only for data type 2; a pair that fits no entry gives 0.
int TDataListKensakuBox::EntryOfTypes(int dataType, int codeType)
{
    int entry = 0;
    if (dataType == 1)
        entry = 1;
    else if (dataType == 3)
        entry = 4;
    else if (dataType == 2 && codeType >= 1 && codeType <= 4)
        entry = codeType == 3 ? 5 : codeType == 4 ? 6 : codeType + 1;
    if (blind() && (entry == 4 || entry == 5))
        return 0; // not offered
    // Closes the gap of the two entries left out: full entry 6 is shown at position 4.
    return blind() && entry == 6 ? 4 : entry;
}

void TDataListKensakuBox::loadHints()
{
    txtCode->setToolTip(QStringLiteral("入力したコードを前方一致（先頭一致）で抽出して表示します。|入力したコード前方一致（先頭一致）で抽出して表示します。"));
    cmbDataKbn->setToolTip(QStringLiteral("選択した区分に該当するデータを抽出して表示します。|選択した区分に該当するデータを抽出して表示します。"));
    txtListName->setToolTip(QStringLiteral("入力した文字を含むデータを抽出して表示します。|入力した文字を含むデータを抽出して表示します。"));
    cmbTanto->setToolTip(QStringLiteral("選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。|選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。"));
    cmbDataVer->setToolTip(QStringLiteral("選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。| 選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。"));
    cboxYukou->setToolTip(QStringLiteral("ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。| ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。"));
    btnOK->setToolTip(QStringLiteral("設定した条件に該当するデータを表示します。| 設定した条件に該当するデータを表示します。"));
    btnCancel->setToolTip(QStringLiteral("データの検索を中止します。| データの検索を中止します。"));
}

void TDataListKensakuBox::Setup(int mode)
{
    (void)mode; // one kind of set-up serves every owner
    loadHints();
    cmbDataKbn->setCurrentIndex(EntryOfTypes(Rec.DATATYPE, Rec.CODETYPE));
    txtCode->setText(Rec.DATACODE);
    txtListName->setText(Rec.DATANAME);
    const int tanto = m_userList->IndexOfOpCode(Rec.TANTO);
    // An operator not found in the list, like 0 for any, falls back to the top entry.
    cmbTanto->setCurrentIndex(Rec.TANTO != 0 && tanto > 0 ? tanto : 0);
    const int version = m_versionList->IndexOfName(Rec.SEIHINNAME);
    cmbDataVer->setCurrentIndex(version > 0 ? version : 0);
    cboxYukou->setChecked(Rec.JYOKENUSE != 0);
}

void TDataListKensakuBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!Ready) {
        ShowMessageBox(QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()),
                       TMsgDlgType::mtError);
        reject();
        return;
    }
    txtCode->setFocus();
}

// Writes Rec only; storing it through Table() is left to the owner. The operator number, list type
// and sort fields keep the owner's values.
void TDataListKensakuBox::btnOKClick()
{
    EntryTypes(cmbDataKbn->currentIndex(), Rec.DATATYPE, Rec.CODETYPE);
    Rec.DATACODE = txtCode->text();
    Rec.DATANAME = txtListName->text();
    Rec.TANTO = m_userList->GetOpCode(cmbTanto->currentIndex());
    const int version = cmbDataVer->currentIndex();
    Rec.DATAVER = m_versionList->GetVersionText(version);
    // The dialog offers no second version and no comparison mode, so these go back to empty and to
    // an equal match.
    Rec.DATAVER2.clear();
    Rec.VERMODE = 0;
    Rec.SEIHINNAME = m_versionList->GetName(version);
    Rec.JYOKENUSE = cboxYukou->isChecked() ? 1 : 0;
}
