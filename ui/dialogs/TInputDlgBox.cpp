/*
 * Asks for one value through a text field, a password field, an editable list or an amount field,
 * chosen by Kind. SetupControls loads the public fields such as Kind, Value and MaxLength into the
 * controls, so they must be set before it is called; btnOKClick writes the entry back to Value.
 * The three input panels share one place, and SetupControls shows one of them. The result is 1
 * after an accepted entry, 0 after a refused one and 2 after a cancel. An event filter on txtInput
 * drops the characters that m_keyFilter refuses.
 */
#include "ui/dialogs/TInputDlgBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "ui/controls/TAmbrelEdit.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxComboBox.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxPlButton.h"

namespace {
constexpr int kInputClientWidth = 427;
constexpr int kInputClientHeight = 242;
constexpr int kInputBottomHeight = 128;
constexpr int kInputNoLimit = 32767;

// Zero or a negative length means no limit of the dialog's own; passed on as it is, 0 would let
// nothing be typed.
int limitOf(int32_t maxLength)
{
    return maxLength > 0 ? maxLength : kInputNoLimit;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

TxPlButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(name);
    b->CaptionA().SetCaption(caption);
    b->resize(90, 26);
    return b;
}

QWidget* makePanel(const QString& name, QWidget* parent)
{
    auto* p = new QWidget(parent);
    p->setObjectName(name);
    return p;
}
} // namespace

TInputDlgBox::TInputDlgBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("InputDlgBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CheckOtherWindows = false;
    SizeSaving = false;
    // The fixed size holds until the first showing, when RecordLayout lifts it so that ScaleFonts
    // can resize the form.
    setFixedSize(kInputClientWidth, kInputClientHeight);

    pnlClient = makePanel(QStringLiteral("pnlClient"), this);
    pnlClient->setGeometry(0, 0, kInputClientWidth, kInputClientHeight - kInputBottomHeight);
    lblMain = new QLabel(pnlClient);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setGeometry(16, 16, 393, 49);
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnlText = makePanel(QStringLiteral("pnlText"), pnlClient);
    pnlText->setGeometry(24, 72, 385, 33);
    txtInput = new TxEdit(pnlText);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setGeometry(0, 0, 250, 21);
    txtInput->SetKeyStyles(ksEnter);
    // The password character is "*", whatever the style's own one is.
    txtInput->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    btnFuseji = new TxCheckBox(QStringLiteral("伏字にせず入力"), pnlText);
    btnFuseji->setObjectName(QStringLiteral("btnFuseji"));
    btnFuseji->setGeometry(256, 2, 121, 17);
    btnFuseji->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    btnFuseji->SetKeyStyles(ksEnter);
    connect(btnFuseji, &QCheckBox::clicked, this, &TInputDlgBox::btnFusejiClick);

    pnlCombo = makePanel(QStringLiteral("pnlCombo"), pnlClient);
    pnlCombo->hide();
    cmbInput = new TxComboBox(pnlCombo);
    cmbInput->setObjectName(QStringLiteral("cmbInput"));
    cmbInput->setEditable(true);
    cmbInput->setInsertPolicy(QComboBox::NoInsert);
    cmbInput->setGeometry(0, 0, 265, 21);
    cmbInput->setMaxVisibleItems(16);
    cmbInput->setAttribute(Qt::WA_InputMethodEnabled, false);
    cmbInput->SetKeyTerm(QStringLiteral(":"));

    pnlKingaku = makePanel(QStringLiteral("pnlKingaku"), pnlClient);
    pnlKingaku->hide();
    txtKingaku = new TAmbrelEdit(pnlKingaku);
    txtKingaku->setObjectName(QStringLiteral("txtKingaku"));
    txtKingaku->setGeometry(0, 0, 120, 21);
    txtKingaku->SetImeDisabled(true);
    txtKingaku->SetMaxLength(11);
    txtKingaku->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtKingaku->SetEditStyle(TAmbrelEdit::esNumericMinus);
    txtKingaku->SetKeyStyles(ksEnter | ksUp);
    txtKingaku->SetOutputFormat(QStringLiteral("#,##0"));
    txtKingaku->SetComma(true);
    txtKingaku->SetZero3Key(TAmbrelEdit::zkDot);
    txtKingaku->SetAutoNextCtls({});
    lblKingakuTani = new QLabel(QStringLiteral("円"), pnlKingaku);
    lblKingakuTani->setObjectName(QStringLiteral("lblKingakuTani"));
    lblKingakuTani->setGeometry(126, 0, 24, 21);

    pnlBottom = makePanel(QStringLiteral("pnlBottom"), this);
    pnlBottom->setGeometry(0, kInputClientHeight - kInputBottomHeight, kInputClientWidth, kInputBottomHeight);
    PanelHint = makePanel(QStringLiteral("PanelHint"), pnlBottom);
    PanelHint->setGeometry(0, 0, kInputClientWidth, 81);
    PanelHint->setAttribute(Qt::WA_TransparentForMouseEvents); // a disabled panel: shows, never takes input
    HintArea = new QPlainTextEdit(PanelHint);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setGeometry(16, 8, 394, 65);
    HintArea->setReadOnly(true);
    HintArea->setFrameShape(QFrame::Box);
    HintArea->setFocusPolicy(Qt::NoFocus);
    F1 = new QPushButton(QStringLiteral("F1:ヘルプ"), pnlBottom);
    F1->setObjectName(QStringLiteral("F1"));
    F1->hide();
    btnOK = makeButton(QStringLiteral("btnOK"), QStringLiteral("OK"), pnlBottom);
    btnOK->move(217, 88);
    connect(btnOK, &TxPlButton::clicked, this, &TInputDlgBox::btnOKClick);
    btnCancel = makeButton(QStringLiteral("btnCancel"), QStringLiteral("キャンセル"), pnlBottom);
    btnCancel->move(321, 88);
    btnCancel->SetModalResult(2);

    // The base form writes the focused control's hint here, using the part after the "|" in the
    // tool tips set by SetupControls.
    StatusLabel = HintArea;
    PromptColor = palette().color(QPalette::WindowText);
    txtInput->installEventFilter(this);
    // Set last, so that showEvent can tell a finished construction through ConfirmReady().
    Ready = true;
}

void TInputDlgBox::SetInputFilter(int32_t filter)
{
    m_keyFilter = filter;
}

void TInputDlgBox::SetupControls(bool setup)
{
    Q_UNUSED(setup) // always passed true
    setWindowTitle(CaptionText);
    lblMain->setText(Prompt);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, PromptColor);
    lblMain->setPalette(pal);

    // Any Kind other than 2 and 3 uses the text field; 1 adds the password handling below.
    pnlText->setVisible(Kind != 2 && Kind != 3);
    pnlCombo->setVisible(Kind == 2);
    pnlKingaku->setVisible(Kind == 3);
    if (Kind == 2) {
        pnlCombo->setGeometry(pnlText->geometry());
        cmbInput->clear();
        cmbInput->addItems(ListItems);
        // indexOf gives -1 for a Value outside the list, which selects nothing. setEditText must
        // follow, because changing the index replaces the edit text.
        cmbInput->setCurrentIndex(int(ListItems.indexOf(Value)));
        cmbInput->setEditText(Value);
        cmbInput->setToolTip(Hint);
        // setMaxLength also cuts text already present, so a longer Value is shortened here; the
        // text field below behaves the same way.
        cmbInput->lineEdit()->setMaxLength(limitOf(MaxLength));
        cmbInput->setAttribute(Qt::WA_InputMethodEnabled, ImeMode != imDisable);
        cmbInput->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, ImeMode != imDisable);
    } else if (Kind == 3) {
        pnlKingaku->setGeometry(pnlText->geometry());
        txtKingaku->SetMaxLength(MaxLength);
        txtKingaku->setText(Value);
        txtKingaku->setToolTip(Hint);
        txtKingaku->SetImeDisabled(true);
    } else {
        txtInput->setText(Value);
        txtInput->setToolTip(Hint);
        txtInput->setMaxLength(limitOf(MaxLength));
        txtInput->SetImeDisabled(ImeMode == imDisable);
        txtInput->setEchoMode(QLineEdit::Normal);
        btnFuseji->hide();
        if (Kind == 1) {
            // A password must not be blank, whatever Required was. btnFusejiClick is called by
            // hand because no click has set the echo mode yet.
            Required = true;
            btnFuseji->show();
            btnFusejiClick();
        }
    }
    btnFuseji->setToolTip(QStringLiteral("パスワードを伏字にせず入力します。|チェックを入れるとパスワードを伏字にしないで入力が行えます。"));
    btnOK->setToolTip(QStringLiteral("内容を確定します。|内容を確定します。"));
    btnCancel->setToolTip(QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // From here on SetFormPosition leaves the form alone when it already lies on the work area.
    FirstLayoutPending = false;
}

void TInputDlgBox::btnFusejiClick()
{
    txtInput->setEchoMode(btnFuseji->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

// The result starts at 0 and becomes 1 only when the entry is taken, so a refusal can be told from
// both success and the 2 of a cancel. Blanks are trimmed only for the test; Value keeps the text
// as typed.
void TInputDlgBox::btnOKClick()
{
    setResult(0);
    if (Kind == 2) {
        if (Required && fnAllTrim(cmbInput->currentText()).isEmpty()) {
            ShowMessageBox(QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。"), TMsgDlgType::mtInformation);
            cmbInput->setFocus();
            return;
        }
        Value = cmbInput->currentText();
    } else if (Kind == 3) {
        // A blank amount counts as 0, so this kind refuses nothing and does not look at Required.
        if (fnAllTrim(txtKingaku->text()).isEmpty())
            txtKingaku->setText(QStringLiteral("0"));
        Value = txtKingaku->text();
    } else {
        if (Required && fnAllTrim(txtInput->text()).isEmpty()) {
            ShowMessageBox(QStringLiteral("入力してから[OK]ボタンを押して下さい。"), TMsgDlgType::mtInformation);
            txtInput->setFocus();
            return;
        }
        Value = txtInput->text();
    }
    setResult(1);
}

// Uses 2 instead of QDialog's own Rejected, which is 0 and already stands for a refused OK. Esc,
// the close box and the queued call in ConfirmReady arrive here, because reject() is virtual.
void TInputDlgBox::reject()
{
    done(2);
}

void TInputDlgBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    QWidget* first = Kind == 2 ? static_cast<QWidget*>(cmbInput)
                   : Kind == 3 ? static_cast<QWidget*>(txtKingaku)
                               : static_cast<QWidget*>(txtInput);
    first->setFocus(Qt::OtherFocusReason);
}

bool TInputDlgBox::filterAccepts(char16_t c) const
{
    if (c == 13)
        return true; // Enter always passes
    // Code 8 is Backspace, which the digit and letter filters must let through so that typing can
    // be corrected. Characters are judged one by one, so filter 10 takes "-12.5" but also "1-2".
    // Filter 40 refuses only the listed signs, and a number without a case refuses nothing.
    switch (m_keyFilter) {
    case 10: return isDigit(c) || c == u'-' || c == u'.' || c == 8;
    case 20: return isLetter(c) || c == 8;
    case 30: return isDigit(c) || isLetter(c) || c == 8;
    case 40: return !QStringLiteral("\"*,/:;<>?\\|").contains(QChar(c));
    default: return true;
    }
}

// txtInput's key filter (txtInputKeyPress): a refused character is dropped, also
// one that an input method composes.
bool TInputDlgBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != txtInput || m_keyFilter == 0)
        return TBSDI::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        // Tab and Esc can carry control characters that filters 10 to 30 would refuse, so they are
        // let through by key; keys for which KeyCharOf gives 0 pass as well.
        const bool dialogKey = k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape;
        const char16_t c = KeyCharOf(key);
        if (!dialogKey && c != 0 && !filterAccepts(c))
            return true;
    } else if (event->type() == QEvent::InputMethod) {
        auto* im = static_cast<QInputMethodEvent*>(event);
        QString kept;
        // Filter 10 turns a composed "12ab" into "12". The event is changed only when something
        // was dropped, and the replaced range stays as the input method gave it.
        for (const QChar c : im->commitString())
            if (filterAccepts(c.unicode()))
                kept += c;
        if (kept != im->commitString())
            im->setCommitString(kept, im->replacementStart(), im->replacementLength());
    }
    return TBSDI::eventFilter(watched, event);
}
