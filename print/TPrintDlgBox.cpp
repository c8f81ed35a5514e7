/*
 * Runs the print dialog on a record owned by the caller. The caller fills the public fields and
 * calls Setup, which sets captions, shows the wanted controls, reads the operator's stored row
 * into the record and restores the last choices from its text. OK, preview and copy share
 * btnOKClick, which puts the controls into the record, packs the choices into its text and closes.
 * Closing goes through done, which writes colours and text back to the row, after Cancel too.
 * Without a record the dialog still runs but reads and stores nothing.
 */
#include "print/TPrintDlgBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/NumberUtil.h"
#include "core/StyleColorRows.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbTransaction.h"
#include "print/DialogButton.h"
#include "print/ModalRoute.h"
#include "print/TPagivent.h"
#include "print/TPrnColorSetBox.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxRadioButton.h"

namespace {

constexpr int kWidth = 400;
constexpr int kPlainHeight = 200;
constexpr int kColorHeight = 250;
// Replaces the colour height rather than adding to it, so it must leave room for the colour group
// together with the page and margin rows.
constexpr int kOptionsHeight = 300;
const QString kContext = QStringLiteral("TPrintDlgBox.GetStyleColorRec");

// A database error to the database error log, another shown; both with the message.
void reportStyleColorError(const std::exception& e, const QString& message)
{
    // The pointer form of dynamic_cast gives null for another exception type instead of throwing,
    // so errors that are not FbError reach the message box.
    if (const auto* fb = dynamic_cast<const FbError*>(&e))
        FbErrorLog(*fb, kContext, message);
    else
        fnShowError(message, ExceptionText(e));
}

// The record's colour when it differs from the operator's environment colour, else -1.
int32_t ownColor(int32_t color, int32_t environment)
{
    // -1 means "no colour of its own" in the stored row: with an environment colour of 255, a
    // record colour of 255 is stored as -1 and one of 128 as 128. GetStyleColorRec skips -1 and
    // leaves the caller's colour standing.
    return color == environment ? -1 : color;
}

} // namespace

void SetPrintColorMode(int32_t colorFlag, TPagivent& pagivent)
{
    if (colorFlag != 0)
        return;
    // These replace whatever the engine holds, so call this after the job's colours are set; a
    // colour setter called later would bring colour back into a black-and-white job.
    pagivent.SetUserColor1(0);
    pagivent.SetUserColor2(0);
    pagivent.SetOcrGreen(0);
    pagivent.SetOcrBlue(0);
    pagivent.SetOcrPink(0);
    pagivent.SetOcrBrown(0);
    pagivent.SetOcrOrange(0);
    pagivent.SetOcrViolet(0);
    pagivent.SetOcrPurple(0);
    // Shading is turned to grey from its present value instead of being set to 0, which would
    // print as solid black areas.
    pagivent.SetNetColor1(fnColorToGray(pagivent.NetColor1()));
    pagivent.SetNetColor2(fnColorToGray(pagivent.NetColor2()));
}

TPrintDlgBox::TPrintDlgBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("PrintDlgBox"));
    setWindowTitle(QStringLiteral("科目情報の印刷"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CheckOtherWindows = false;
    SizeSaving = false;

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);

    pnlOptions = new QWidget(this);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    auto* options = new QVBoxLayout(pnlOptions);
    options->setContentsMargins(0, 0, 0, 0);
    grpColor = new QGroupBox(QStringLiteral("色指定:"), pnlOptions);
    grpColor->setObjectName(QStringLiteral("grpColor"));
    auto* colorRow = new QHBoxLayout(grpColor);
    btnMono = new TxRadioButton(QStringLiteral("白黒印刷"), grpColor);
    btnMono->setObjectName(QStringLiteral("btnMono"));
    // Black and white is the starting choice: unless FUKUGEN or the operator picks colour,
    // btnOKClick stores a ColorFlag of 0.
    btnMono->setChecked(true);
    btnColor = new TxRadioButton(QStringLiteral("カラー印刷"), grpColor);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColorSelect = MakeDialogButton(QStringLiteral("btnColorSelect"), QStringLiteral("色選択"), grpColor);
    connect(btnColorSelect, &TxPlButton::clicked, this, &TPrintDlgBox::btnColorSelectClick);
    colorRow->addWidget(btnMono);
    colorRow->addWidget(btnColor);
    colorRow->addStretch();
    colorRow->addWidget(btnColorSelect);
    options->addWidget(grpColor);

    pnlStartPage = new QWidget(pnlOptions);
    pnlStartPage->setObjectName(QStringLiteral("pnlStartPage"));
    auto* startRow = new QHBoxLayout(pnlStartPage);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->addWidget(new QLabel(QStringLiteral("開始ﾍﾟｰｼﾞ:"), pnlStartPage));
    txtStartPage = new TxEdit(pnlStartPage);
    txtStartPage->setObjectName(QStringLiteral("txtStartPage"));
    txtStartPage->setText(QStringLiteral("1"));
    txtStartPage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtStartPage->setFixedWidth(60);
    startRow->addWidget(txtStartPage);
    startRow->addStretch();
    options->addWidget(pnlStartPage);
    chkBothSides = new TxCheckBox(QStringLiteral("両面印刷用に余白を調整する"), pnlOptions);
    chkBothSides->setObjectName(QStringLiteral("chkBothSides"));
    options->addWidget(chkBothSides);

    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    // The hint area only displays text, so it is kept out of the tab order and cannot take the
    // focus from the control it describes.
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setFixedHeight(56);

    auto* buttons = new QHBoxLayout;
    btnPreview = MakeDialogButton(QStringLiteral("btnPreview"), QStringLiteral("プレビュー"), this);
    btnCopy = MakeDialogButton(QStringLiteral("btnCopy"), QStringLiteral("コピー"), this);
    btnOK = MakeDialogButton(QStringLiteral("btnOK"), QStringLiteral("OK"), this);
    btnCancel = MakeDialogButton(QStringLiteral("btnCancel"), QStringLiteral("キャンセル"), this);
    // Cancel closes by its modal result and has no click handler here, so the record's choices are
    // not touched and Result keeps the prCancel set by InitControls.
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    // The three buttons differ only in the choice they pass. btnOKClick is virtual, so a derived
    // dialog's override is reached through these lambdas too.
    connect(btnOK, &TxPlButton::clicked, this, [this] { btnOKClick(prPrint); });
    connect(btnPreview, &TxPlButton::clicked, this, [this] { btnOKClick(prPreview); });
    connect(btnCopy, &TxPlButton::clicked, this, [this] { btnOKClick(prCopy); });
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnCopy);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(lblMessage);
    layout->addWidget(pnlOptions);
    layout->addStretch();
    layout->addWidget(HintArea);
    layout->addLayout(buttons);
    setFixedSize(kWidth, kPlainHeight);

    StatusLabel = HintArea;
    // Taken from the palette as a default, so a caller that sets no MessageColor gets the normal
    // text colour.
    MessageColor = palette().color(QPalette::WindowText);
    Ready = true;
}

// Mode is stored first so that overrides of LoadCaptions and InitControls can read it.
// FirstLayoutPending is cleared last because InitControls tests it to decide whether to size the
// window. A derived dialog with another KeyPrefix must set it before this call, as the stored row
// is read in here.
void TPrintDlgBox::Setup(uint8_t mode)
{
    Mode = mode;
    LoadCaptions();
    InitControls();
    FirstLayoutPending = false;
}

void TPrintDlgBox::InitControls()
{
    // Reset first, so a dialog left in any way other than btnOKClick reports prCancel, also when
    // it is set up again.
    Result = prCancel;
    setWindowTitle(Caption);
    lblMessage->setText(Message);
    QPalette pal = lblMessage->palette();
    pal.setColor(QPalette::WindowText, MessageColor);
    lblMessage->setPalette(pal);
    setToolTip(HintText);
    ShowControlHint(this, HintArea);
    grpColor->setVisible(ShowColor);
    pnlStartPage->setVisible(ShowStartPage);
    chkBothSides->setVisible(ShowBothSides);
    btnPreview->setVisible(ShowPreview);
    btnCopy->setVisible(ShowCopy);
    // The later test wins: no options give 200, colour alone 250, and a start page or two-sided
    // box 300, with or without colour.
    if (FirstLayoutPending) {
        int height = kPlainHeight;
        if (ShowColor)
            height = kColorHeight;
        if (ShowStartPage || ShowBothSides)
            height = kOptionsHeight;
        setFixedSize(kWidth, height);
    }
    // Must run before the restore: a stored row replaces rec.Text, and FUKUGEN reads the choices
    // out of that text. The other way round, the operator's stored choices would be loaded but not
    // shown.
    GetStyleColorRec();
    HozonFukugen(QStringLiteral("Fukugen"));
}

void TPrintDlgBox::LoadCaptions()
{
    // Each of these texts has two parts separated by "|"; keep both parts when changing one.
    btnMono->setToolTip(QStringLiteral("白黒で印刷します。|帳票を白黒で印刷します。"));
    btnColor->setToolTip(QStringLiteral("カラーで印刷します。|帳票をカラーで印刷します。"));
    btnColorSelect->setToolTip(QStringLiteral("帳票の色を選択します。|帳票の枠線・縦横線・見出し行・合計行の色を選択します。"));
    txtStartPage->setToolTip(QStringLiteral("開始ページを入力します。|帳票に印字する最初のページ番号を入力します。"));
    chkBothSides->setToolTip(QStringLiteral("両面印刷用に余白を調整します。|両面印刷で綴じられるように左右の余白を調整します。"));
    btnPreview->setToolTip(QStringLiteral("印刷イメージを表示します。|帳票の印刷イメージを画面に表示します。"));
    btnCopy->setToolTip(QStringLiteral("帳票の内容をコピーします。|帳票の内容をクリップボードにコピーします。"));
    btnOK->setToolTip(QStringLiteral("帳票を印刷します。|帳票を印刷します。"));
    btnCancel->setToolTip(QStringLiteral("印刷を取り止めます。|印刷を取り止めます。"));
}

QString TPrintDlgBox::savedValue(const QString& name) const
{
    // The "=" belongs to the prefix, so a name that merely begins another does not match: "C01"
    // does not find "C010=1". The first matching line wins, and an entry with nothing after "="
    // looks the same as a missing one.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : SavedChoices)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

void TPrintDlgBox::HozonFukugen(const QString& what)
{
    if (!PrintJyoken)
        return;
    TPrintJyokenRec& rec = *PrintJyoken;
    // Upper-casing lets "Hozon" and "HOZON" mean the same; any other word does nothing.
    const QString action = what.toUpper();
    if (action == u"HOZON") {
        // The list is rebuilt from nothing and holds only choices that are switched on and whose
        // control is shown. Colour with two-sided gives "C010=1\r\nC020=1\r\n", and neither gives
        // an empty text. Colour is taken from the record but two-sided from the check box, so the
        // record must have its ColorFlag before this runs.
        SavedChoices.clear();
        if (ShowColor && rec.ColorFlag == 1)
            SavedChoices << QStringLiteral("C010=1");
        if (ShowBothSides && chkBothSides->isChecked())
            SavedChoices << QStringLiteral("C020=1");
        rec.Text = SavedChoices.isEmpty() ? QString() : SavedChoices.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    } else if (action == u"FUKUGEN") {
        SavedChoices = rec.Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        // Restoring only switches things on: a missing entry leaves the record and the control as
        // they were.
        if (ShowColor && savedValue(QStringLiteral("C010")) == u"1") {
            rec.ColorFlag = 1;
            btnColor->setChecked(true);
        }
        if (ShowBothSides && savedValue(QStringLiteral("C020")) == u"1") {
            rec.BothSides = true;
            chkBothSides->setChecked(true);
        }
    }
}

void TPrintDlgBox::btnOKClick(int32_t choice)
{
    if (PrintJyoken) {
        TPrintJyokenRec& rec = *PrintJyoken;
        rec.ColorFlag = btnColor->isChecked() ? 1 : 0;
        bool ok = false;
        const int start = txtStartPage->text().trimmed().toInt(&ok);
        // Empty or non-numeric text and 0 all become page 1, while " 5 " is trimmed and gives 5.
        rec.StartPage = ok && start != 0 ? start : 1;
        rec.BothSides = chkBothSides->isChecked();
    }
    // Sits between two steps that depend on it: it reads the ColorFlag stored above, and done
    // below writes the text it builds to the row.
    HozonFukugen(QStringLiteral("Hozon"));
    Result = choice;
    done(mrOk);
}

void TPrintDlgBox::GetStyleColorRec()
{
    // The row is found by operator and report name, so without a name there is nothing to look up;
    // the caller's colours then stay as given.
    if (!UseStyleColor || !PrintJyoken || PrintJyoken->Name.isEmpty())
        return;
    TPrintJyokenRec& rec = *PrintJyoken;
    StyleName = StyleColorName(KeyPrefix, rec.Name);
    try {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        StyleColors colors;
        // Starts from the record's own text and is copied back only when a row was found, so an
        // operator without a row keeps what the caller supplied.
        QString text = rec.Text;
        if (readStyleColorRow(tr, SystemDef().OPNO, StyleName, colors, text)) {
            if (colors.LineColor1 != -1)
                rec.LineColor1 = colors.LineColor1;
            if (colors.LineColor2 != -1)
                rec.LineColor2 = colors.LineColor2;
            if (colors.NetColor1 != -1)
                rec.NetColor1 = colors.NetColor1;
            if (colors.NetColor2 != -1)
                rec.NetColor2 = colors.NetColor2;
            rec.Text = text;
        }
        tr.Commit();
    } catch (const std::exception& e) {
        reportStyleColorError(e, QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。"));
    }
}

void TPrintDlgBox::PutStyleColorRec()
{
    // The same conditions as for reading, so a dialog that does not load a row does not write one
    // either.
    if (!UseStyleColor || !PrintJyoken || PrintJyoken->Name.isEmpty())
        return;
    const TPrintJyokenRec& rec = *PrintJyoken;
    const TSystemDef& sd = SystemDef();
    StyleName = StyleColorName(KeyPrefix, rec.Name);
    StyleColors colors;
    colors.LineColor1 = ownColor(rec.LineColor1, sd.PLineColor1);
    colors.LineColor2 = ownColor(rec.LineColor2, sd.PLineColor2);
    colors.NetColor1 = ownColor(rec.NetColor1, sd.NetColor1);
    colors.NetColor2 = ownColor(rec.NetColor2, sd.NetColor2);
    try {
        FbTransactionGuard tr(dm().IBTransactionDEF);
        // Colours and choices go into the row together, so a call made right after the colour
        // selection stores the choices text as it stands then, before OK has renewed it.
        writeStyleColorRow(tr, sd.OPNO, StyleName, colors, rec.Text);
        tr.Commit();
    } catch (const std::exception& e) {
        reportStyleColorError(e, QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。"));
    }
}

void TPrintDlgBox::btnColorSelectClick()
{
    if (!PrintJyoken)
        return;
    TPrintJyokenRec& rec = *PrintJyoken;
    TPrnColorSetBox box(this);
    // Mode 1 offers the way back to the environment colours and leaves storing to this dialog. In
    // mode 0 the box itself saves the new colours as the environment's.
    box.Mode = UseStyleColor ? 1 : 0;
    box.SetColor(TPrnColorSetBox::kFrameLine, rec.LineColor1);
    box.SetColor(TPrnColorSetBox::kRules, rec.LineColor2);
    box.SetColor(TPrnColorSetBox::kHeading, rec.NetColor1);
    box.SetColor(TPrnColorSetBox::kTotal, rec.NetColor2);
    box.SetFormPosition(0, 0, 0, 0, 2);
    // Comes after Mode and the colours, since it shows the reset link according to Mode and loads
    // the custom colours the picker will offer.
    box.Refresh();
    if (box.ShowModal() != mrOk)
        return;
    rec.LineColor1 = box.Color(TPrnColorSetBox::kFrameLine);
    rec.LineColor2 = box.Color(TPrnColorSetBox::kRules);
    rec.NetColor1 = box.Color(TPrnColorSetBox::kHeading);
    rec.NetColor2 = box.Color(TPrnColorSetBox::kTotal);
    // Stored at once, so the chosen colours remain even if the operator then cancels the print
    // dialog.
    PutStyleColorRec();
}

int TPrintDlgBox::ShowModal()
{
    // Print, preview and copy all end in mrOk; the caller reads Result to tell them apart.
    return RouteModal(this, Message, {mrOk, mrCancel});
}

void TPrintDlgBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    ConfirmReady();
}

void TPrintDlgBox::done(int result)
{
    // Keeps the closing write to one per dialog object. The flag is set before the write, so
    // another done arriving while an error message is open does not write again.
    if (!m_rowWritten) {
        m_rowWritten = true;
        PutStyleColorRec();
    }
    TBSDI::done(result);
}
