/*
 * Shows a fixed-size modal message and hands back the result of the button pressed. SetupControls
 * copies the public fields into the widgets, picks the buttons and height they call for and ends
 * in placeControls, so a text or colour changed later is not displayed until the next
 * SetupControls. ShowModal then describes the dialog in a TMessage and leaves the running of it to
 * RouteMessage. ShowMessageBox goes through the whole sequence from a record, and places the box
 * after SetupControls because centring needs the final size.
 */
#include "ui/dialogs/TMessageBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringList>
#include <QStyle>

#include "core/MessageHook.h"
#include "platform/grid/BgrColor.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxPlButton.h"

namespace {
constexpr int kMessageClientWidth = 492;
constexpr int kMessageClientHeight = 267;
constexpr int kMessageBottomHeight = 41;
// Equals the height placeControls gives MessageArea at the design size: 267 - 41 leaves a client
// panel of 226, and 226 - 72 - 24 = 130. Change it together with those figures, or a box without
// detail lines gets the wrong height.
constexpr int kMemoHeight = 130;
// Distances kept to the client panel's right and bottom edges (anchors).
constexpr int kMemoRight = 23;
constexpr int kMemoBottom = 24;
constexpr int kAgreeBottom = 18;
constexpr int kOkRight = 127;
constexpr int kCancelRight = 23;

TxPlButton* makeButton(const QString& name, const QString& caption, int modalResult, QWidget* parent)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(name);
    b->CaptionA().SetCaption(caption);
    b->SetModalResult(modalResult);
    b->SetGradEndColor(BgrToColor(0xB6B6B6));
    b->resize(90, 26);
    return b;
}
} // namespace

TMessageBox::TMessageBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("MessageBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    lblMain = new QLabel(pnlClient);
    lblMain->setObjectName(QStringLiteral("lblMain"));
    lblMain->setGeometry(24, 16, 445, 49);
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageArea = new QPlainTextEdit(pnlClient);
    MessageArea->setObjectName(QStringLiteral("MessageArea"));
    MessageArea->setReadOnly(true);
    MessageArea->setFrameShape(QFrame::Box);
    MessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageArea->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    cboxAgree = new TxCheckBox(pnlClient);
    cboxAgree->setObjectName(QStringLiteral("cboxAgree"));
    cboxAgree->resize(441, 17);
    // clicked is not emitted by setChecked, so SetupControls has to set the first state of btnOK
    // itself.
    connect(cboxAgree, &QCheckBox::clicked, this, [this] {
        if (Kind == 2) // cboxAgreeClick
            btnOK->setEnabled(cboxAgree->isChecked());
    });
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnOK = makeButton(QStringLiteral("btnOK"), QStringLiteral("OK"), 1, pnlBottom);
    btnCancel = makeButton(QStringLiteral("btnCancel"), QStringLiteral("キャンセル"), 2, pnlBottom);
    setFixedSize(kMessageClientWidth, kMessageClientHeight);
    DesignWidth = width();
    DesignHeight = height();
    MessageColor = palette().color(QPalette::WindowText);
    placeControls();
    Ready = true;
}

// Derives every position from the current size, so the size must be fixed first. At 492 by 267
// btnOK lands at x = 492 - 127 - 90 = 275 and btnCancel at 379; the agree box sits at y = 226 - 18
// = 208, or at 78 when the detail lines are left out.
void TMessageBox::placeControls()
{
    const int w = width();
    const int clientHeight = height() - kMessageBottomHeight;
    pnlBottom->setGeometry(0, clientHeight, w, kMessageBottomHeight);
    pnlClient->setGeometry(0, 0, w, clientHeight);
    MessageArea->setGeometry(24, 72, w - 24 - kMemoRight, clientHeight - 72 - kMemoBottom);
    cboxAgree->move(24, clientHeight - kAgreeBottom);
    btnOK->move(w - kOkRight - btnOK->width(), 6);
    btnCancel->move(w - kCancelRight - btnCancel->width(), 6);
}

void TMessageBox::resizeEvent(QResizeEvent* event)
{
    TBSDI::resizeEvent(event);
    placeControls();
}

void TMessageBox::SetupControls(bool setup)
{
    m_setup = setup;
    AgreeVisible = Kind == 2 || Kind == 3;
    // Starts from the creation height, not the current one: an instance last set up without detail
    // lines is 137 high and must return to 267 when it gets some.
    int height = DesignHeight;
    // Layout.
    btnOK->setVisible(true);
    btnOK->CaptionA().SetCaption(QStringLiteral("OK"));
    btnOK->SetModalResult(1);
    btnCancel->setVisible(true);
    btnCancel->CaptionA().SetCaption(QStringLiteral("キャンセル"));
    btnCancel->SetModalResult(2);
    // The right-hand button stays and takes over as OK with result 1. The captions and results are
    // set anew above because an earlier setup of the same instance may have been of this kind.
    if (Kind == 1) {
        btnOK->setVisible(false);
        btnCancel->CaptionA().SetCaption(QStringLiteral("OK"));
        btnCancel->SetModalResult(1);
    }
    setWindowTitle(CaptionText);
    // Works on a copy, so Message itself keeps its carriage returns for ShowModal.
    lblMain->setText(QString(Message).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, MessageColor);
    lblMain->setPalette(pal);
    MessageArea->setPlainText(MemoLines.join(QLatin1Char('\n')));
    MessageArea->setVisible(!MemoLines.isEmpty());
    if (MemoLines.isEmpty())
        height -= kMemoHeight; // the agree box keeps its distance to the bottom edge
    cboxAgree->setVisible(AgreeVisible);
    cboxAgree->setText(AgreeCaption);
    cboxAgree->setChecked(AgreeTicked);
    // Undoes the disabled state that an earlier setup of kind 2 may have left.
    btnOK->setEnabled(true);
    if (Kind == 2)
        btnOK->setEnabled(!AgreeVisible || cboxAgree->isChecked());
    setFixedSize(DesignWidth, height);
    placeControls();
    FirstLayoutPending = false;
}

void TMessageBox::showEvent(QShowEvent* event)
{
    TBSDI::showEvent(event);
    if (!ConfirmReady())
        return;
    // The right-hand button takes the first focus, so that Enter on a two-button
    // dialog does not confirm by default.
    (FocusButton == 2 ? btnOK : btnCancel)->setFocus(Qt::OtherFocusReason);
}

// QDialog::reject would end with 0, while callers expect 2, as from キャンセル. This holds for kind 1
// too, where no visible button gives 2.
void TMessageBox::reject()
{
    done(2);
}

void TMessageBox::placeByPosition(TFormPosition position)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect area;
    switch (position) {
    case poScreenCenter:
    case poDesktopCenter: area = screen; break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        const QWidget* over = position == poMainFormCenter ? ApplicationMainForm() : parentWidget();
        // A main or owner form that is absent or still hidden gives no place to centre on, so the
        // screen is used instead.
        area = over && over->isVisible() ? over->frameGeometry() : screen;
        break;
    }
    default: return; // the window system places it
    }
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), area).topLeft());
}

int TMessageBox::ShowMessageBox(TMessageBoxRec& rec)
{
    TMessageBox box(ApplicationMainForm());
    box.Kind = rec.Kind;
    box.CaptionText = rec.Caption;
    box.Message = rec.Message;
    box.MessageColor = BgrToColor(rec.MessageColor);
    box.SetMemoLines(rec.MemoLines);
    box.AgreeCaption = rec.AgreeCaption;
    box.SetupControls(true);
    box.placeByPosition(rec.Position);
    return box.ShowModal();
}

int TMessageBox::ShowModal()
{
    TMessage message;
    message.type = TMsgDlgType::mtInformation;
    // The route gets one text: the main message first, then the detail lines, parted by carriage
    // returns.
    message.text = (QStringList{Message} + MemoLines).join(QLatin1Char('\r'));
    message.results = Kind == 1 ? std::vector<int>{mrOk} : std::vector<int>{mrOk, mrCancel};
    message.dialog = this;
    return RouteMessage(message);
}
