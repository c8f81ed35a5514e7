/*
 * Shows the details of one data set and lets the operator rename it in the list, lock it against
 * updates, clear a stuck status or start a rebuild. The owner fills fields such as DataFolder,
 * ListRow, ListName and ServerMode, then calls Setup, which reads the data's information record,
 * decides what is allowed and fills the controls. Pressing OK only copies the choices into
 * ListName, ClearStatus and UpdateLock and closes with 1; acting on them is up to the owner.
 * ReadOnly, ClearVisible and RebuildAllowed steer which controls respond.
 */
#include "selection/TDataSyosaiInfoBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <QVBoxLayout>

#include "core/AdminOperator.h"
#include "core/AppGlobals.h"
#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TDataListRec.h"
#include "core/TSystemDef.h"
#include "selection/ConfirmBox.h"
#include "selection/RoutedDialog.h"
#include "ui/controls/TxEdit.h"
#include "selection/DialogButton.h"
#include "ui/controls/TxPlButton.h"

namespace {

const QString kNotSet = QStringLiteral("設定なし");

struct DataKind { int dataType; int codeType; const char* text; };
// A kind is the pair of both numbers, since dataType 2 alone covers four sorts of sole proprietor.
constexpr DataKind kDataKinds[] = {
    {1, 1, "法人"}, {2, 1, "個人(一般)"}, {2, 2, "個人(不動産)"}, {3, 1, "医療法人"},
    {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"},
};

QString orNotSet(const QString& text)
{
    return text.isEmpty() ? kNotSet : text;
}

} // namespace

TDataSyosaiInfoBox::TDataSyosaiInfoBox(QWidget* parent)
    : TBSDI(parent, bsDialog)
{
    CheckOtherWindows = ProcessHistory = SizeSaving = CompanyReload = false;
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データの詳細情報"));
    // The mode is copied once, at construction, while Setup uses ConnectMode itself for the file
    // test; the two must not drift apart.
    m_info.Mode = ConnectMode;
    TDataInfomation::ClearDataInfo(m_infoRec);
    buildControls();
    Ready = true;
}

TDataSyosaiInfoBox::~TDataSyosaiInfoBox() = default;

void TDataSyosaiInfoBox::buildControls()
{
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lblStatus = label("lblStatus");
    cboxStatusClear = new QCheckBox(QStringLiteral("データの状態をクリアする"), this);
    cboxStatusClear->setObjectName(QStringLiteral("cboxStatusClear"));
    cboxStatusClear->setStyleSheet(QStringLiteral("color: red"));
    txtDataPath = new QPlainTextEdit(this);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setReadOnly(true);
    txtDataPath->setFixedHeight(44);
    cboxDataUpdateLock = new QCheckBox(QStringLiteral("禁止する"), this);
    cboxDataUpdateLock->setObjectName(QStringLiteral("cboxDataUpdateLock"));
    Image1 = label("Image1");
    Image1->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxInformation).scaled(16, 16));
    lblDataSeigenMessage = label("lblDataSeigenMessage");
    lblDataSeigenMessage->setText(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"));
    lblDataSeigenMessage->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
    lblCode = label("lblCode");
    lblDataKbn = label("lblDataKbn");
    lblName = label("lblName");
    lblKana = label("lblKana");
    txtListName = new TxEdit(this);
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setMaxLength(40);
    txtListName->SetImeDisabled(false);
    // The filter lets eventFilter see input-method events, which decide whether F7 is free for the
    // rebuild.
    txtListName->installEventFilter(this);
    lblNendo = label("lblNendo");
    lblKikan = label("lblKikan");
    lblTanto = label("lblTanto");
    lblBumonKanri = label("lblBumonKanri");
    lblSitenKanri = label("lblSitenKanri");
    lblSiwakeKensu = label("lblSiwakeKensu");
    btnOK = MakeDialogButton(QStringLiteral("OK"), QStringLiteral("btnOK"), 0, this);
    btnCancel = MakeDialogButton(QStringLiteral("キャンセル"), QStringLiteral("btnCancel"), 2, this);
    btnCancel->SetCancel(true);
    HintArea = label("HintArea");
    HintArea->setWordWrap(true);
    HintArea->setMinimumHeight(40);
    // Both pointers refer to the same label.
    StatusLabel = HintArea;

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("データの状態:"), this), 0, 0);
    top->addWidget(lblStatus, 0, 1);
    top->addWidget(cboxStatusClear, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("データフォルダ:"), this), 1, 0);
    top->addWidget(txtDataPath, 1, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("データの更新:"), this), 2, 0);
    top->addWidget(cboxDataUpdateLock, 2, 1);
    auto* seigen = new QHBoxLayout;
    seigen->addWidget(Image1);
    seigen->addWidget(lblDataSeigenMessage, 1);

    auto* group = new QGroupBox(QStringLiteral("基本情報"), this);
    auto* basic = new QGridLayout(group);
    // The order here is the order on screen. The fields were created as children of the dialog;
    // adding them to the group's layout makes them children of the group.
    const std::pair<const char*, QWidget*> rows[] = {
        {"コード:", lblCode}, {"データ区分:", lblDataKbn}, {"会社名:", lblName}, {"フリガナ:", lblKana},
        {"データリスト名:", txtListName}, {"会計年度:", lblNendo}, {"会計期間:", lblKikan},
        {"担当者コード:", lblTanto}, {"部門管理:", lblBumonKanri}, {"本支店管理:", lblSitenKanri},
        {"仕訳件数:", lblSiwakeKensu}};
    int r = 0;
    for (const auto& [caption, control] : rows) {
        basic->addWidget(new QLabel(QString::fromUtf8(caption), group), r, 0);
        // The row number moves on only here, after the caption has used it, so caption and field
        // share a row.
        basic->addWidget(control, r++, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* keys = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
        m_keys[i] = new QPushButton(this);
        m_keys[i]->setObjectName(QStringLiteral("F%1").arg(i + 1));
        // Without focus of their own, the key buttons leave the cursor in the list name when they
        // are clicked.
        m_keys[i]->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(m_keys[i]);
        // The array counts from 0 and the keys from 1, so m_keys[6] is F7.
        connect(m_keys[i], &QPushButton::clicked, this, [this, i] { fKeyClick(i + 1); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(seigen);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(HintArea);
    layout->addLayout(keys);
    resize(560, 560);

    connect(btnOK, &TxPlButton::clicked, this, &TDataSyosaiInfoBox::btnOKClick);
}

// Both numbers must match: 2 and 3 give the clinic entry, while 1 and 2 match no entry and give
// 設定なし.
QString TDataSyosaiInfoBox::DataKindText(int dataType, int codeType)
{
    for (const DataKind& k : kDataKinds)
        if (k.dataType == dataType && k.codeType == codeType)
            return QString::fromUtf8(k.text);
    return kNotSet;
}

// Must run after the owner has set its fields and before the dialog is shown. If the database file
// does not exist, the record stays cleared with STATUS 0, which makes the dialog read-only and
// hides OK.
void TDataSyosaiInfoBox::Setup(int flag)
{
    (void)flag; // one kind of set-up serves every owner
    TDataInfomation::ClearDataInfo(m_infoRec);
    m_infoRec.STATUS = 0;
    if (dm().FExist(JoinPath(DataFolder, DataDbFileName), ConnectMode))
        m_info.ReadDataInfo(DataFolder, m_infoRec);
    const bool named = ListRow && !ListRow->SHOUGOU.isEmpty();
    // ReadOnly is only ever raised here. An owner that wants an editable dialog must set it to 0
    // beforehand, and a dialog that is used again keeps the old 1 otherwise.
    if (m_infoRec.STATUS == 0 || m_infoRec.STATUS == 3 || !named)
        ReadOnly = 1;
    ClearStatus = 0;
    Rebuilt = 0;
    RebuildAllowed = 0;
    if (named) {
        const bool local = ServerMode == 0;
        // A rebuild needs the data to be in this computer's hands: a local set that is not locked,
        // or a shared set that is taken out. A shared set not taken out (NETDRIVE 1, KYOYULOCK 0)
        // is left out. In server mode the share status must be 1.
        if ((local && ListRow->KYOYULOCK == 0 && ListRow->NETDRIVE == 0)
            || (local && ListRow->KYOYULOCK == 1 && ListRow->NETDRIVE == 1)
            || (ServerMode == 1 && m_infoRec.SHARE_STATUS == 1))
            RebuildAllowed = 1;
    }
    showData();
}

void TDataSyosaiInfoBox::showData()
{
    const TSystemDef& sd = SystemDef();
    const TDataInfomationRec& info = m_infoRec;
    QString statusText;
    fnGetDataStatusText(info.STATUS, statusText);
    lblStatus->setText(statusText);

    const QString dataName = QStringLiteral("[%1のデータ]").arg(AppInfo().AppTitle);
    // Paths of this host keep their case, so the data root is looked for as it is written.
    QString shown = DataFolder;
    // An empty search text would match between all characters and scatter the name through the
    // path, hence the test. With root /srv/a, the folder /srv/a/0001 is shown as the bracketed
    // name followed by /0001; the tooltip keeps the full path.
    if (!sd.DATAROOT.isEmpty())
        shown.replace(sd.DATAROOT, dataName, Qt::CaseSensitive);
    txtDataPath->setPlainText(shown);
    txtDataPath->setToolTip(DataFolder + QStringLiteral("|データの場所です。\r\n\r\n") + dataName
                            + QStringLiteral("は、\"") + sd.DATAROOT + QStringLiteral("\"です。"));

    const bool server = IsServerConnectMode();
    // Status 2 counts as normal only in server mode; elsewhere it can be cleared like other
    // abnormal states.
    const bool normal = info.STATUS == 1 || (server && info.STATUS == 2);
    const bool holder = LoginCodeOfOpNo(info.OPCODE, sd.GROUPID) == LoginCodeOfOpNo(sd.OPNO, sd.GROUPID);
    // Clearing is offered for an abnormal status, and only to an administrator or to the operator
    // recorded in the data. The operators are compared by login code, not by number.
    ClearVisible = !normal && (fnIsAdminOperator() || holder) ? 1 : 0;
    cboxStatusClear->setChecked(false);
    cboxStatusClear->setVisible(ClearVisible != 0);
    cboxDataUpdateLock->setChecked(UpdateLock == 1);
    const bool restricted = sd.ShowDataSentaku == 1;
    Image1->setVisible(restricted);
    lblDataSeigenMessage->setVisible(restricted);

    // With STATUS 3 several fields show a dash, which keeps them apart from 設定なし and from a true
    // count of 0.
    const bool locked = info.STATUS == 3;
    lblCode->setText(orNotSet(info.CODE));
    lblDataKbn->setText(DataKindText(info.DATAKBN, info.CODEKBN));
    lblName->setText(orNotSet(info.SHOUGOU));
    lblKana->setText(locked ? QStringLiteral("-") : orNotSet(info.KANA));
    // Without a list name of its own, the data set is listed under the company name.
    txtListName->setText(ListName.isEmpty() ? info.SHOUGOU : ListName);
    lblNendo->setText(info.NENDO > 0 ? QStringLiteral("%1期").arg(info.NENDO) : kNotSet);
    const QDate kishu = fnStrToDateDef(info.KISHU), kimatu = fnStrToDateDef(info.KIMATU);
    // Both dates must be valid; a single one gives 設定なし, not half a period.
    lblKikan->setText(kishu.isValid() && kimatu.isValid() ? fnDateToWareki(kishu, kimatu) : kNotSet);
    lblTanto->setText(info.TANTO != 0 ? QString::number(info.TANTO) : kNotSet);
    QString bumon = kNotSet;
    if (info.BUMON == 1)
        bumon = QStringLiteral("損益のみに%1部門設定").arg(info.BUMONCNT);
    else if (info.BUMON == 2)
        bumon = QStringLiteral("全科目に%1部門設定").arg(info.BUMONCNT);
    lblBumonKanri->setText(locked ? QStringLiteral("-") : bumon);
    lblSitenKanri->setText(locked ? QStringLiteral("-")
                                  : info.SITEN == 1 ? QStringLiteral("%1支店設定").arg(info.SITENCNT) : kNotSet);
    lblSiwakeKensu->setText(locked ? QStringLiteral("-件") : QStringLiteral("%1件").arg(info.SIWAKE));

    const bool editable = ReadOnly == 0;
    cboxDataUpdateLock->setEnabled(editable);
    txtListName->setReadOnly(!editable);
    txtListName->setFrame(editable);
    txtListName->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    txtListName->setAutoFillBackground(!editable);
    txtListName->setBackgroundRole(editable ? QPalette::Base : QPalette::Window);

    // OK appears only if there is something to save. A read-only set with STATUS 3 still gets it
    // when the status may be cleared; STATUS 0 and 10 never do.
    btnOK->setVisible((editable || ClearVisible) && info.STATUS != 0 && info.STATUS != 10);
    // ClearVisible may still be 1 here, but the box was unchecked above and is now hidden.
    if (info.STATUS == 10)
        cboxStatusClear->hide();
    // Comes after ReadOnly is settled, because the hint for the list name depends on it.
    loadHints();
    refreshKeyCaptions();
}

void TDataSyosaiInfoBox::loadHints()
{
    cboxStatusClear->setToolTip(QStringLiteral("データ状態をクリアします。|「データ処理中にアプリケーションが異常終了した」等でデータが「使用中」になってしまった場合に、この項目にチェックを入れて［OK］を押すと次回よりデータの選択が可能となります。"));
    cboxDataUpdateLock->setToolTip(QStringLiteral("データ更新の許可／禁止を設定します。|この項目にチェックを入れると、「データ選択」画面から古いバージョンのデータ（更新が必要なデータ）の選択を不可にします。\r\n※選択不可データはグレー表示されます。"));
    txtListName->setToolTip(ReadOnly == 0
        ? QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更できます。|「データ選択」画面におけるﾃﾞｰﾀの表示名を変更できます。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。")
        : QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。|「データ選択」画面におけるﾃﾞｰﾀの表示名です。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。"));
    btnOK->setToolTip(QStringLiteral("内容を保存して画面を閉じます。|内容を保存して画面を閉じます。"));
    btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
}

void TDataSyosaiInfoBox::refreshKeyCaptions()
{
    for (int i = 0; i < 7; ++i)
        m_keys[i]->setText(FuncKeyCaptions[i + 1]);
    // The F7 caption doubles as the switch for the rebuild, since fKeyClick compares it with the
    // standard text. During input-method composition F7 commonly converts the text to katakana, so
    // the rebuild caption is withdrawn until the composition ends.
    if (RebuildAllowed && !m_composing)
        m_keys[6]->setText(QStringLiteral("F7:再構築"));
}

int TDataSyosaiInfoBox::ShowModal()
{
    return RunRoutedDialog(*this);
}

void TDataSyosaiInfoBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    // A read-only name field accepts no focus, so Cancel takes it instead.
    if (ReadOnly == 0)
        txtListName->setFocus();
    else
        btnCancel->setFocus();
}

bool TDataSyosaiInfoBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtListName && event->type() == QEvent::InputMethod) {
        // A non-empty preedit string means text is still being composed; committing or cancelling
        // empties it. The event is only watched and goes on to the edit through the base class.
        const bool composing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (composing != m_composing) {
            m_composing = composing;
            refreshKeyCaptions();
        }
    }
    return TBSDI::eventFilter(watched, event);
}

void TDataSyosaiInfoBox::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The Qt codes for the function keys are consecutive, so F7 gives 7. The action comes on
    // release, not on press.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F7) {
        event->accept();
        fKeyClick(key - Qt::Key_F1 + 1);
        return;
    }
    // F8 and F12 are swallowed here and do not reach the base class.
    if (key == Qt::Key_F8 || key == Qt::Key_F12) {
        event->accept();
        return;
    }
    TBSDI::keyReleaseEvent(event);
}

void TDataSyosaiInfoBox::fKeyClick(int key)
{
    // The rebuild starts only while the caption differs from the standard one, so a key press and
    // a click on the button follow the same rule.
    if (key == 7 && m_keys[6]->text() != FuncKeyCaptions[7])
        rebuild();
}

void TDataSyosaiInfoBox::btnOKClick()
{
    if (fnAllTrim(txtListName->text()).isEmpty()) {
        // Whatever the answer, the dialog stays open: a company name that was filled in can still
        // be edited, and OK has to be pressed again.
        if (ConfirmBox({QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？")}))
            txtListName->setText(m_infoRec.SHOUGOU);
        return;
    }
    // The name is stored as typed; trimming serves only the test for empty input.
    ListName = txtListName->text();
    ClearStatus = ClearVisible && cboxStatusClear->isChecked() ? 1 : 0;
    UpdateLock = cboxDataUpdateLock->isChecked() ? 1 : 0;
    // Comes last, so that the owner finds all three results set when ShowModal returns.
    done(1);
}
